#include "platform/PosixProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrum {

namespace {

// Everything below the fork runs in a copy of a process that may have other
// threads, so only async-signal-safe calls are made there, and every piece of
// memory it needs is prepared before the fork.
struct SpawnPlan {
    const char* program;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int errorPipe;
};

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool IsSetBy(const char* entry, const EnvironmentSettings& settings) {
    for (const auto& [name, value] : settings) {
        if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
            return true;
    }
    return false;
}

// Our environment with `settings` replacing the variables of the same names.
std::vector<std::string> EnvironmentWith(const EnvironmentSettings& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsSetBy(*entry, settings))
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : settings)
        entries.push_back(name + "=" + value);
    return entries;
}

[[noreturn]] void ReportAndExit(int errorPipe, int error) {
    // A short write cannot happen for 4 bytes on a pipe; nothing more could be done here anyway.
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

void MarkInheritedFilesCloseOnExec() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    rlimit limit{};
    rlim_t highest = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < highest)
        highest = limit.rlim_cur;
    for (rlim_t fd = 3; fd < highest; ++fd)
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

void ResetSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &byDefault,
                    nullptr); // fails harmlessly for SIGKILL, SIGSTOP and unused numbers
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunProgram(const SpawnPlan& plan) {
    ::execve(plan.program, plan.argv.data(), plan.envp.data());
    ReportAndExit(plan.errorPipe, errno);
}

[[noreturn]] void RunIntermediate(const SpawnPlan& plan) {
    ::setsid();
    MarkInheritedFilesCloseOnExec();
    ResetSignals();
    // _Fork runs no fork handlers: the locks they would take may be held by
    // threads that do not exist in this copy of the process.
    const pid_t program = ::_Fork();
    if (program < 0)
        ReportAndExit(plan.errorPipe, errno);
    if (program == 0)
        RunProgram(plan);
    ::_exit(0);
}

// Waits for the intermediate child; only that pid, so other children's statuses stay theirs.
void ReapIntermediate(pid_t intermediate) {
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The error number the program's side reported, or 0 when the pipe closed on a successful exec.
int ReadStartError(int readEnd) {
    int error = 0;
    ssize_t got;
    do {
        got = ::read(readEnd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return 0;
    if (got != static_cast<ssize_t>(sizeof error))
        return EIO;
    return error == 0 ? EIO : error;
}

} // namespace

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool RunsNatively(const std::string& path) {
    if (!IsExecutableFile(path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[4] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return got == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

std::string FindProgramOnPath(const std::string& name, const std::string& searchPath) {
    if (name.empty())
        return {};
    std::size_t pos = 0;
    while (pos <= searchPath.size()) {
        std::size_t end = searchPath.find(':', pos);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string directory = searchPath.substr(pos, end - pos);
        const std::string candidate =
            (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        pos = end + 1;
    }
    return {};
}

bool PosixProcessLauncher::Start(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const EnvironmentSettings& environment) {
    if (!IsExecutableFile(program))
        return false;

    std::vector<std::string> argvText;
    argvText.reserve(arguments.size() + 1);
    argvText.push_back(program);
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envText = EnvironmentWith(environment);

    SpawnPlan plan{program.c_str(), PointersTo(argvText), PointersTo(envText), -1};

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return false;
    plan.errorPipe = errorPipe[1];

    const pid_t intermediate = ::fork();
    if (intermediate == 0)
        RunIntermediate(plan);
    ::close(errorPipe[1]);
    if (intermediate < 0) {
        ::close(errorPipe[0]);
        return false;
    }
    ReapIntermediate(intermediate);
    const int error = ReadStartError(errorPipe[0]);
    ::close(errorPipe[0]);
    return error == 0;
}

} // namespace kestrum
