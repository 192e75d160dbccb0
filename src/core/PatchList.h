#pragma once
// Patch list files (".pchlist"): a first line "1", then one file name a line,
// every line ended by CR LF. Writing one to a file is in platform/PatchFiles.h.

#include <string>
#include <vector>

namespace kestrum {

// The whole content of a list of these names. Names that contain ".pchlist"
// (case-sensitive) are left out; the others are written byte for byte.
std::string PatchListText(const std::vector<std::string>& names);

} // namespace kestrum
