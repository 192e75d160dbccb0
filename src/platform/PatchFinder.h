#pragma once
// Walking folders for patches: every regular file whose name ends in ".pch" in
// any letter case, in order of name without regard to letter case; with
// `recursive`, then each subfolder in order of name.
//
// Symbolic links met on the way are where a walk can be led astray: a link that
// someone else put into a folder can point at any file on the system. As
// recursive tools do (find, chown -R), links are not followed by default. A
// link to a regular file is taken only when the file lies inside one of the
// folder trees named for the walk; every other link is reported as skipped,
// with the reason. `followLinks` follows them all.

#include "platform/DirectoryReader.h"
#include "platform/RegularFile.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kestrum {

// True when the name ends in ".pch", compared without regard to letter case.
bool HasPatchExtension(const std::string& name);

struct PatchWalkOptions {
    bool recursive = false;
    bool followLinks = false;
};

struct PatchFinderEvents {
    // A patch found. `path` is where the walk found it (the folder's path joined
    // with its name); `file` is what to open, with `link` telling whether a link
    // there is to be followed: a link found inside the named trees is opened by
    // the path of its target.
    std::function<void(const std::string& path, const std::string& file, FinalLink link)> onPatch;
    // An entry left alone, with the reason.
    std::function<void(const std::string& path, const std::string& reason)> onSkipped;
    // A folder that could not be read, with the system's error number.
    std::function<void(const std::string& folder, int error)> onFolderError;
    // Asked before each entry; true ends the walk there.
    std::function<bool()> stop;
};

class PatchFinder {
public:
    PatchFinder(PatchWalkOptions options, PatchFinderEvents events)
        : options_(options), events_(std::move(events)) {}

    // A folder tree named for the walk: links whose targets lie inside it are
    // followed. Every named folder is added before the first walk.
    void AddNamedTree(const std::string& folder);
    // Reports the patches of `folder` (a named one) and, with `recursive`, of
    // its subfolders.
    void Walk(const std::string& folder);

private:
    struct Entry;
    struct Listing;
    void WalkFolder(const std::string& folder, bool throughLink);
    bool ListFolder(const std::string& folder, bool throughLink, Listing& listing);
    void AddEntry(const DirectoryReader& dir, const std::string& folder, const dirent& found,
                  Listing& listing);
    void AddLink(const DirectoryReader& dir, const std::string& folder, const std::string& name,
                 bool patchName, Listing& listing);
    bool LeadsToAnAncestor(const std::string& path) const;
    bool InsideNamedTree(const std::string& realPath) const;
    bool Stopped() const { return events_.stop && events_.stop(); }

    PatchWalkOptions options_;
    PatchFinderEvents events_;
    std::vector<std::string> namedTrees_;            // real paths
    std::vector<std::pair<dev_t, ino_t>> ancestors_; // the folders being walked, outermost first
};

} // namespace kestrum
