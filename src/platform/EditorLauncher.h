#pragma once
// Starting the Nord Modular editor with a patch. The editor is started as a
// program plus an argument vector, never through a shell, so that nothing in a
// patch's name can become another argument or another program.

#include "platform/WinePath.h"
#include "support/Seam.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrum {

// Variables given to a started program on top of this program's environment
// (each replaces a variable of the same name): name and value.
using EnvironmentSettings = std::vector<std::pair<std::string, std::string>>;

// Starts a program without waiting for it; the seam that tests replace.
class ProcessLauncher : public Seam<ProcessLauncher> {
public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` with `arguments` (argv[1..]) in the current directory,
    // in this program's environment with `environment` set on top of it.
    // Returns false when the program could not be started.
    virtual bool Start(const std::string& program, const std::vector<std::string>& arguments,
                       const EnvironmentSettings& environment) = 0;

    // Starts programs with fork and exec (platform/PosixProcessLauncher.h).
    static ProcessLauncher& Real();
};

// The program and arguments that open `patchPath` in the editor `modularExe`:
// the editor itself with the path, or wine with the editor and the path in
// Wine's form when the editor is a Windows program that cannot run here directly.
// An editor installed inside a Wine prefix of its own is run in that prefix
// (WINEPREFIX), and the path is written with that prefix's drive letters.
struct EditorInvocation {
    std::string program;
    std::vector<std::string> arguments;
    EnvironmentSettings environment;
};
EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath);

// What choosing the invocation needs to know of this system; tests replace it.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // The full path of the program `name` found on PATH, or "".
    virtual std::string FindProgram(const std::string& name) const;
    // True when `path` names an existing regular file.
    virtual bool IsRegularFile(const std::string& path) const;
    // True when the kernel can execute `path` itself (native binary or script).
    virtual bool RunsNatively(const std::string& path) const;
    virtual std::string CurrentDirectory() const;
    // True when `folder` is a Wine prefix (see platform/WinePrefix.h).
    virtual bool IsWinePrefix(const std::string& folder) const;
    // The drive letters of the Wine prefix `prefix`.
    virtual std::vector<WineDrive> WineDrives(const std::string& prefix) const;
    // The value of an environment variable of this program, "" when unset.
    virtual std::string Environment(const std::string& name) const;
};
// The real system's answers.
const EditorHost& SystemEditorHost();
EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath,
                                     const EditorHost& host);

// Starts the editor through ProcessLauncher::Current(). Returns false on failure.
bool StartEditor(const std::string& modularExe, const std::string& patchPath);

} // namespace kestrum
