#pragma once
// The paths of a command line, as the command-line programs take them: a
// folder stands for its patches (PatchFinder.h), with every folder named a
// tree that links may lead into; anything else is one file, opened through a
// link in its place. Paths are taken in the order given.

#include "platform/PatchFinder.h"

#include <string>
#include <vector>

namespace kestrum {

// Reports each patch through events.onPatch, a file named directly as a patch
// found at its own path; events.stop is asked before each path and entry.
// With `dashIsStandardInput` (paths of the command line, not of a list), "-"
// is reported as itself, never walked as a folder of that name.
void VisitPatchPaths(const std::vector<std::string>& paths, PatchWalkOptions options,
                     PatchFinderEvents events, bool dashIsStandardInput = false);

} // namespace kestrum
