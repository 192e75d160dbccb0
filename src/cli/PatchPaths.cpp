/*
 * Turns a mixed list of files and folders into patch events, walking folders through one
 * PatchFinder and passing anything else straight to onPatch. A first pass names every folder to
 * the finder before the second pass walks or reports the first path.
 */
#include "cli/PatchPaths.h"

#include "cli/CommandLine.h"
#include "platform/FileAccess.h"

namespace kestrum {

void VisitPatchPaths(const std::vector<std::string>& paths, PatchWalkOptions options,
                     PatchFinderEvents events, bool dashIsStandardInput) {
    // Both are copied before events is moved into the finder, as the second loop still calls them.
    const auto onPatch = events.onPatch;
    const auto stop = events.stop;
    PatchFinder finder(options, std::move(events));
    const auto isFolder = [dashIsStandardInput](const std::string& path) {
        return !(dashIsStandardInput && path == kStandardInput) && IsFolder(path);
    };
    for (const std::string& path : paths) {
        if (isFolder(path))
            finder.AddNamedTree(path);
    }
    for (const std::string& path : paths) {
        if (stop && stop())
            return;
        if (isFolder(path))
            finder.Walk(path);
        else // a missing file fails there, with the message of opening it
            onPatch(path, path, FinalLink::Follow);
    }
}

} // namespace kestrum
