#pragma once
// Walking directories for patches: every plain file whose name ends in ".pch" in
// any letter case, in order of name without regard to letter case.

#include <functional>
#include <string>
#include <vector>

namespace kestrum {

// True when the name ends in ".pch", compared without regard to letter case.
bool HasPatchExtension(const std::string& name);

// Orders names without regard to letter case; names equal in that sense keep
// an order by their bytes, so that the order never depends on the listing.
bool NameLessIgnoringCase(const std::string& a, const std::string& b);

struct PatchFinderEvents {
    // A patch found, as the directory's path joined with its name.
    std::function<void(const std::string& path)> onPatch;
    // A directory that could not be read, with the system's error number.
    std::function<void(const std::string& directory, int error)> onDirectoryError;
};

// Reports the patches of `directory` in order; with `recursive`, then those of
// each subdirectory in order of name. Links to files count as files; links to
// directories are never followed.
void FindPatches(const std::string& directory, bool recursive, const PatchFinderEvents& events);

} // namespace kestrum
