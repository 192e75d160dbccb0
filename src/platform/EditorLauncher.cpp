#include "platform/EditorLauncher.h"

#include "platform/PosixProcessLauncher.h"
#include "platform/WinePath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

ProcessLauncher*& InstalledLauncher() {
    static ProcessLauncher* launcher = nullptr;
    return launcher;
}

std::string SearchPath() {
    if (const char* path = std::getenv("PATH"))
        return path;
    return "/usr/local/bin:/usr/bin:/bin";
}

// A Windows program that this system cannot run by itself goes to Wine.
bool NeedsWine(const std::string& modularExe, const EditorHost& host) {
    return HasWindowsProgramSuffix(modularExe) && host.IsRegularFile(modularExe) &&
           !host.RunsNatively(modularExe);
}

} // namespace

std::string EditorCommandLine(const std::string& program, const std::string& argumentText) {
    return "\"" + program + "\" " + argumentText;
}

std::string CurrentSlotArgumentText(const std::string& patchPath) {
    return "\"" + patchPath + "\"";
}

ProcessLauncher& ProcessLauncher::Current() {
    static PosixProcessLauncher real;
    ProcessLauncher* installed = InstalledLauncher();
    return installed ? *installed : real;
}

ProcessLauncher* ProcessLauncher::Install(ProcessLauncher* launcher) {
    ProcessLauncher* previous = InstalledLauncher();
    InstalledLauncher() = launcher;
    return previous;
}

std::string EditorHost::FindProgram(const std::string& name) const {
    return FindProgramOnPath(name, SearchPath());
}

bool EditorHost::IsRegularFile(const std::string& path) const {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EditorHost::RunsNatively(const std::string& path) const {
    return kestrum::RunsNatively(path);
}

std::string EditorHost::CurrentDirectory() const {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    buffer.resize(buffer.find('\0'));
    return buffer;
}

const EditorHost& SystemEditorHost() {
    static const EditorHost host{};
    return host;
}

EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath,
                                     const EditorHost& host) {
    if (NeedsWine(modularExe, host)) {
        const std::string wine = host.FindProgram("wine");
        if (!wine.empty())
            return {wine, {modularExe, WineDosPath(patchPath, host.CurrentDirectory())}};
    }
    return {modularExe, {patchPath}};
}

EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath) {
    return EditorInvocationFor(modularExe, patchPath, SystemEditorHost());
}

bool StartEditor(const std::string& modularExe, const std::string& patchPath) {
    const EditorInvocation invocation = EditorInvocationFor(modularExe, patchPath);
    return ProcessLauncher::Current().Start(invocation.program, invocation.arguments);
}

} // namespace kestrum
