#pragma once
// Starting a program detached from this process, without a shell.

#include "platform/EditorLauncher.h"

#include <string>
#include <vector>

namespace kestrum {

// True when `path` names a regular file (after following links) that this
// process may execute.
bool IsExecutableFile(const std::string& path);

// True when `path` is an executable file that the kernel runs by itself: an
// ELF binary or a "#!" script. A Windows program is not one of them.
bool RunsNatively(const std::string& path);

// The full path of the first executable file called `name` in the directories
// of `searchPath` (a colon-separated list as in PATH; an empty entry is the
// current directory), or "" when there is none.
std::string FindProgramOnPath(const std::string& name, const std::string& searchPath);

// Starts programs as grandchildren: an intermediate child forks the program and
// exits at once, so the program is re-parented to init and never becomes our
// zombie, and nothing reaps anybody else's children. The program runs in a
// session of its own, in our current directory, in our environment with the
// given settings on top, with default signal handling and with none of our
// files open beyond standard input, output and error. A failure to execute it
// (not found, not executable, not a format the kernel runs) is reported back
// through a close-on-exec pipe before Start returns.
class PosixProcessLauncher : public ProcessLauncher {
public:
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const EnvironmentSettings& environment) override;
};

} // namespace kestrum
