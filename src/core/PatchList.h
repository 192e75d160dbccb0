#pragma once
// Patch list files (".pchlist"): a first line "1", then one file name a line,
// every line ended by CR LF.

#include <string>
#include <vector>

namespace kestrum {

// The whole content of a list of these names. Names that contain ".pchlist"
// (case-sensitive) are left out; the others are written byte for byte.
std::string PatchListText(const std::vector<std::string>& names);

// Writes the list to the file, replacing any old one safely: a failed write leaves
// the old list whole. Throws IoError with the message of the failure's meaning.
void WritePatchList(const std::string& fileName, const std::vector<std::string>& names);

} // namespace kestrum
