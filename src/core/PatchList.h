#pragma once
// Patch list files (".pchlist"): a first line "1", then one file name a line,
// every line ended by CR LF. Writing one to a file is in platform/PatchFiles.h.

#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// The whole content of a list of these names. Names that contain ".pchlist"
// (case-sensitive) are left out; the others are written byte for byte.
std::string PatchListText(const std::vector<std::string>& names);

// What the text of a list holds, read the way every text file of the program
// is cut into lines. The names are kept byte for byte; empty lines name
// nothing and are passed over.
struct PatchListContent {
    bool opensWithOne = false; // its first line is "1", as in every list written
    std::vector<std::string> names;
};
PatchListContent ReadPatchList(std::string_view text);

// A list names patches of its own folder by their bare names, as it is written
// from one folder's listing. A name with a folder part, or "." or "..", would
// lead elsewhere: it is never looked up.
bool NamesAFileOfTheListsFolder(std::string_view name);

} // namespace kestrum
