#pragma once
// Paths as text: joining a folder and a name.

#include <string>

namespace kestrum {

// `directory` and `name` with one "/" between them; a bare `name` when
// `directory` is empty.
std::string JoinPath(const std::string& directory, const std::string& name);

} // namespace kestrum
