#pragma once
// Small helpers for tests that work on real files: a private temporary folder,
// whole-file reads and writes, and running a piece of work in a child process,
// optionally as the unprivileged user, so that permission checks bite even when
// the tests run as root.

#include "support/Error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrum::test {

// A folder of its own under the system's temporary folder, removed with
// everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kestrum-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        // Open to everybody, so that a child running as "nobody" can work inside.
        ::chmod(path_.c_str(), 0777);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        ::nftw(
            path_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file of that name here; returns its path.
    std::string Put(const std::string& name, const std::string& content) const;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string TempDir::Put(const std::string& name, const std::string& content) const {
    const std::string path = File(name);
    WriteFile(path, content);
    return path;
}

// The identity of a file's content on disk: a rewrite through a temporary file
// changes the inode, an untouched file keeps it.
inline ino_t InodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

inline nlink_t LinkCountOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_nlink : 0;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Files in `dir` whose names start with "." (the temporary files of a
// replacement that must not be left behind).
inline int HiddenFileCount(const std::string& dir) {
    int count = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name[0] == '.')
                ++count;
        }
        ::closedir(d);
    }
    return count;
}

// The message of the Error that `action` raises, or "(no error)".
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

// Sets an environment variable for the length of a scope (unset when `value` is null).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

inline bool IsRoot() {
    return ::geteuid() == 0;
}

inline constexpr uid_t kUnprivilegedUser = 65534;

// Drops to uid/gid 65534 when running as root; otherwise nothing to drop.
inline void DropPrivileges() {
    if (!IsRoot())
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedUser) != 0 ||
        ::setuid(kUnprivilegedUser) != 0)
        std::_Exit(125);
}

// A child forked with a pipe to its parent: in the child `pid` is 0 and
// `writeEnd` open, in the parent `pid` is the child's and `readEnd` open.
struct PipedChild {
    pid_t pid = -1;
    int readEnd = -1;
    int writeEnd = -1;
};

inline PipedChild ForkWithPipe() {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        return {0, -1, fds[1]};
    }
    ::close(fds[1]);
    return {pid, fds[0], -1};
}

// Reads the descriptor to its end and closes it.
inline std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// Runs `work` in a forked child (first calling `prepare` there) and returns the
// text it produced. The child never returns into the test framework.
inline std::string RunInChild(const std::function<void()>& prepare,
                              const std::function<std::string()>& work) {
    const PipedChild child = ForkWithPipe();
    if (child.pid == 0) {
        prepare();
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = std::string("exception: ") + error.what();
        }
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t written = ::write(child.writeEnd, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        std::_Exit(0);
    }
    const std::string result = ReadToEnd(child.readEnd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with status " + std::to_string(status);
    return result;
}

inline std::string RunAsUnprivileged(const std::function<std::string()>& work) {
    return RunInChild(DropPrivileges, work);
}

// The lines of a text cut at "\n"; an empty text has no lines. For writing the
// cases of a table readably.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

inline std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace kestrum::test
