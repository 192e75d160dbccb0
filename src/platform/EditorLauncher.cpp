/*
 * Works out the command that opens a patch and hands it to the process launcher. StartEditor asks
 * EditorInvocationFor for a program, its arguments and extra environment, and passes these on
 * unchanged. What the choice needs to know of the system comes from an EditorHost, so running the
 * editor directly or through Wine can be decided on made-up answers too. For Wine the prefix is
 * settled first, because the drive letters in the patch's path are those of that prefix.
 */
#include "platform/EditorLauncher.h"

#include "platform/PosixProcessLauncher.h"
#include "platform/RegularFile.h"
#include "platform/WinePath.h"
#include "platform/WinePrefix.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

std::string SearchPath() {
    if (const char* path = std::getenv("PATH"))
        return path;
    return "/usr/local/bin:/usr/bin:/bin";
}

// A Windows program that this system cannot run by itself goes to Wine.
bool NeedsWine(const std::string& modularExe, const EditorHost& host) {
    // The name is tested first, so other programs cost no look at the disk. A missing .exe fails
    // the second test and is left to be started directly.
    return HasWindowsProgramSuffix(modularExe) && host.IsRegularFile(modularExe) &&
           !host.RunsNatively(modularExe);
}

// The innermost folder above the program that is a Wine prefix, or "".
std::string WinePrefixAbove(const std::string& program, const EditorHost& host) {
    std::string folder = program;
    for (;;) {
        const std::size_t slash = folder.find_last_of('/');
        // For /home/u/w/drive_c/e.exe this tries /home/u/w/drive_c, then /home/u/w, and so on up
        // to /home. A slash at position 0 ends the climb, so the root itself is never tried.
        if (slash == std::string::npos || slash == 0)
            return {};
        folder.erase(slash);
        if (host.IsWinePrefix(folder))
            return folder;
    }
}

// The prefix Wine takes when it is given none.
std::string DefaultWinePrefix(const EditorHost& host) {
    const std::string chosen = host.Environment("WINEPREFIX");
    if (!chosen.empty())
        return chosen;
    const std::string home = host.Environment("HOME");
    return home.empty() ? std::string() : home + "/.wine";
}

EditorInvocation WineInvocation(const std::string& wine, const std::string& modularExe,
                                const std::string& patchPath, const EditorHost& host) {
    const std::string currentDirectory = host.CurrentDirectory();
    EditorInvocation invocation{wine, {modularExe}, {}};
    std::string prefix =
        WinePrefixAbove(NormalisedAbsolutePath(modularExe, currentDirectory), host);
    // Only a prefix found above the editor is put in the environment. Otherwise Wine picks its
    // prefix from the variables it inherits, and the default is worked out here merely to read its
    // drives.
    if (!prefix.empty())
        invocation.environment.emplace_back("WINEPREFIX", prefix);
    else
        prefix = DefaultWinePrefix(host);
    // A prefix that is not there yet gets Wine's default drives when Wine creates it.
    const std::vector<WineDrive> drives = !prefix.empty() && host.IsWinePrefix(prefix)
                                              ? host.WineDrives(prefix)
                                              : DefaultWineDrives();
    invocation.arguments.push_back(WineDosPath(patchPath, currentDirectory, drives));
    return invocation;
}

} // namespace

ProcessLauncher& ProcessLauncher::Real() {
    static PosixProcessLauncher real;
    return real;
}

std::string EditorHost::FindProgram(const std::string& name) const {
    return FindProgramOnPath(name, SearchPath());
}

bool EditorHost::IsRegularFile(const std::string& path) const {
    // Unqualified, the name would find this member and call itself without end; the same holds for
    // RunsNatively and IsWinePrefix below.
    return kestrum::IsRegularFile(path);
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

bool EditorHost::IsWinePrefix(const std::string& folder) const {
    return kestrum::IsWinePrefix(folder);
}

std::vector<WineDrive> EditorHost::WineDrives(const std::string& prefix) const {
    return ReadWineDrives(prefix);
}

std::string EditorHost::Environment(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

const EditorHost& SystemEditorHost() {
    static const EditorHost host{};
    return host;
}

EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath,
                                     const EditorHost& host) {
    // Without wine on PATH the editor is still given as the program itself, and the result of
    // Start tells whether that worked.
    if (NeedsWine(modularExe, host)) {
        const std::string wine = host.FindProgram("wine");
        if (!wine.empty())
            return WineInvocation(wine, modularExe, patchPath, host);
    }
    return {modularExe, {patchPath}, {}};
}

EditorInvocation EditorInvocationFor(const std::string& modularExe, const std::string& patchPath) {
    return EditorInvocationFor(modularExe, patchPath, SystemEditorHost());
}

bool StartEditor(const std::string& modularExe, const std::string& patchPath) {
    const EditorInvocation invocation = EditorInvocationFor(modularExe, patchPath);
    return ProcessLauncher::Current().Start(invocation.program, invocation.arguments,
                                            invocation.environment);
}

} // namespace kestrum
