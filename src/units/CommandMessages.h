#pragma once
// What the window says once a command on one file has done its work, in the
// strip under the commands: a success is told as plainly as a failure.

#include "platform/PatchFiles.h"

#include <cstddef>
#include <string>

namespace kestrum {

// "Converted Moctave.pch to 2.10", or what was found instead; a file that is
// not a patch is an error of its own and has no message here. Of `path` only
// its last component is named.
std::string ConversionMessage(const std::string& path, ConvertResult::Outcome outcome);

// "Wrote Bass.pchlist: 42 patches".
std::string ListWrittenMessage(const std::string& path, std::size_t patches);

} // namespace kestrum
