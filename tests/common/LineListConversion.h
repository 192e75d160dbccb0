#pragma once
// The conversion of a patch held whole as a LineList: the second way of
// converting that the fuzzer, the archive sweep and the tests hold the
// programs' streamed conversion (core/PatchConversion.h, PatchTextConversion)
// to. No program uses it. The rules of the conversion are not written again
// here: the lines go through core's PatchLineConversion. What is done the
// plain way is all around the rules: the whole text cut into lines at once,
// the converted lines kept as a list and joined again at the end, where the
// streamed conversion cuts its lines out of blocks of any size and writes them
// out a block at a time.

#include "common/LineList.h"
#include "core/PatchConversion.h"

namespace kestrum {

// Scans and changes the lines in place; reports what it found.
PatchScan ScanPatchLines(LineList& lines);

// The scan; true when the version line was rewritten.
bool ConvertPatchLines(LineList& lines);

} // namespace kestrum
