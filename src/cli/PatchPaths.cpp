#include "cli/PatchPaths.h"

#include "platform/FileAccess.h"

namespace kestrum {

void VisitPatchPaths(const std::vector<std::string>& paths, PatchWalkOptions options,
                     PatchFinderEvents events) {
    const auto onPatch = events.onPatch;
    const auto stop = events.stop;
    PatchFinder finder(options, std::move(events));
    for (const std::string& path : paths) {
        if (IsFolder(path))
            finder.AddNamedTree(path);
    }
    for (const std::string& path : paths) {
        if (stop && stop())
            return;
        if (IsFolder(path))
            finder.Walk(path);
        else // a missing file fails there, with the message of opening it
            onPatch(path, path, FinalLink::Follow);
    }
}

} // namespace kestrum
