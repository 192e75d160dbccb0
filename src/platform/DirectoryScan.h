#pragma once
// Reading a directory for the file browser: its plain files that match a mask,
// and its subdirectories, each sorted by name without regard to case. Hidden
// entries (names starting with ".") are left out.

#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// Masks are lists of patterns separated by ";" with "*" and "?" as wildcards,
// compared without regard to case (the archives come from Windows), "*.*"
// matching every name.
bool MatchesMask(std::string_view name, std::string_view mask);

// The plain files (symbolic links to them included) of `directory` whose names
// match `mask`, sorted. Throws the IoError of entering a directory when the
// directory cannot be read.
std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask);

// The subdirectories of `directory`, sorted. Throws like ListFiles.
std::vector<std::string> ListSubdirectories(const std::string& directory);

} // namespace kestrum
