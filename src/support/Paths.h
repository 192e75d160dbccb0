#pragma once
// Paths as text: joining a folder and a name, and taking a path apart at its
// last "/". Nothing here looks at the disk.

#include <string>

namespace kestrum {

// `directory` and `name` with one "/" between them; a bare `name` when
// `directory` is empty.
std::string JoinPath(const std::string& directory, const std::string& name);

// What follows the last "/": the name of a file or folder; the whole path when
// it has no "/", and "" for a path that ends in one ("/").
std::string LastPart(const std::string& path);

// The folder a path is in: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

} // namespace kestrum
