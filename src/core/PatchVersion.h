#pragma once
// Reading which version of the patch format a file holds, for display.

#include <string>

namespace kestrum {

inline constexpr const char* kInvalidVersion = "-- invalid version --";

// True when the extension of the name's last component (from its last dot on)
// is ".pchlist" in any letter case. The last component follows the last "/",
// "\" or ":".
bool HasPatchListExtension(const std::string& fileName);

// True when a file of that name exists and is not a directory. A relative name is
// taken relative to the current directory.
bool IsExistingPlainFile(const std::string& fileName);

// The value of "Version" in section "Header", or kInvalidVersion when the file,
// the section or the key is missing. Raises nothing.
std::string ReadPatchVersion(const std::string& fileName);

} // namespace kestrum
