#pragma once
// The temporaries a run that was killed left beside the files it was
// converting (named as FileReplace.h names them): the next run that converts
// in their folder removes them. Only a file that is surely ours goes: a
// regular file with our temporary's name, of one link, owned by the user
// running, and untouched for longer than any run keeps one waiting. A user's
// file, or another running program's temporary, is never taken.

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace kestrum {

// How long a temporary of a living run can stand untouched, at most.
inline constexpr std::chrono::seconds kStaleTemporaryAge{600};

// Removes the stale temporaries in `folder`, as of `now`; returns their paths.
// Never throws: one that cannot be removed is tried again by the next run.
std::vector<std::string> RemoveStaleTemporaries(const std::string& folder,
                                                std::time_t now = std::time(nullptr)) noexcept;

} // namespace kestrum
