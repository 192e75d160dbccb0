/*
 * Derives path strings from the running executable, the environment and the user database; nothing
 * here creates a file or folder. The per-user folders share one chain: the XDG variable, then the
 * home folder, then an empty string that callers have to test for. SettingsFileToRead builds on
 * that chain to choose between the file beside the executable and the user's own.
 */
#include "platform/ProgramPaths.h"

#include "platform/FileAccess.h"
#include "platform/RegularFile.h"
#include "support/AsciiText.h"
#include "support/IoErrors.h"
#include "support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

// Without a dot, find gives npos and the whole name is kept; a name that starts with a dot gives
// an empty string.
std::string BeforeFirstDot(const std::string& name) {
    return name.substr(0, name.find('.'));
}

std::string ReadLink(const char* link) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = ::readlink(link, target.data(), target.size());
        if (length < 0)
            ThrowIoError(IoOperation::OpenFile, errno);
        // readlink cuts a long target silently and adds no terminator, so a result that fills the
        // buffer may be incomplete: 256 bytes in the first buffer lead to another try with 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// lstat looks at the name itself, so a dangling link exists; a failure of any kind counts as
// absent.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string AbsolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

std::string IniPathForExecutable(const std::string& executablePath) {
    const std::string file = LastPart(executablePath);
    return executablePath.substr(0, executablePath.size() - file.size()) + BeforeFirstDot(file) +
           ".INI";
}

std::string ProgramTitleForExecutable(const std::string& executablePath) {
    std::string title = BeforeFirstDot(LastPart(executablePath));
    // Starting at 1 keeps the first character's case: "KESTRUM.EXE" becomes "Kestrum". An empty
    // title skips the loop.
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = AsciiLower(title[i]);
    return title;
}

bool IsSystemProgramFolder(const std::string& folder) {
    for (std::string_view root : {"/usr", "/bin", "/sbin"}) {
        // The character after the root must end the path component: "/usr/lib" matches,
        // "/usrlocal" does not. The test is textual, so links and ".." are not resolved.
        if (folder.starts_with(root) &&
            (folder.size() == root.size() || folder[root.size()] == '/'))
            return true;
    }
    return false;
}

std::string CurrentExecutablePath() {
    std::string path = ReadLink("/proc/self/exe");
    // An executable replaced while it runs (an update, a rebuild) is reported
    // with this mark; its settings still belong beside the file of that name.
    constexpr std::string_view kDeleted = " (deleted)";
    // A file really named with this ending still exists and keeps its full name.
    if (path.ends_with(kDeleted) && !Exists(path))
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string HomeFolder() {
    std::string home = AbsolutePathFromEnvironment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid());
            user && user->pw_dir && user->pw_dir[0] == '/')
            home = user->pw_dir;
    }
    return home;
}

namespace {

// $`variable` when it holds an absolute path (relative paths in these
// variables are to be ignored), else `inHome` in the home folder; empty when
// the user has no home.
std::string XdgFolder(const char* variable, const char* inHome) {
    if (std::string folder = AbsolutePathFromEnvironment(variable); !folder.empty())
        return folder;
    const std::string home = HomeFolder();
    if (home.empty())
        return home;
    // A home of "/" gives "/.config", without a doubled slash.
    return home.back() == '/' ? home + inHome : home + "/" + inHome;
}

} // namespace

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string UserCacheFolder() {
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string UserSettingsFile() {
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "/kestrum/Kestrum.INI";
}

std::string SettingsFileToRead(const std::string& beside) {
    if (IsRegularFile(beside) && CanReplaceFile(beside))
        return beside;
    const std::string user = UserSettingsFile();
    // `beside` is also the answer when neither file exists, so the caller must be ready for a
    // missing file.
    return IsRegularFile(user) ? user : beside;
}

} // namespace kestrum
