#pragma once
// Running one of the built command-line programs as a user runs it: in a child
// process, with its output and errors caught in files, as whom and under which
// limits of the system the test says.

#include "common/TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrum::test {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct Conditions {
    bool unprivileged = false;
    rlim_t fileSizeLimit = RLIM_INFINITY; // as a full disk would stop a write
    rlim_t memoryLimit = RLIM_INFINITY;   // the address space the process may use
    std::string input{};                  // what standard input holds
    // Where standard output goes: caught for the test, to a full disk
    // (/dev/full), or nowhere (closed).
    enum class Output { Caught, Full, Closed } output = Output::Caught;
};

// In a child: becomes the program (a name in KESTRUM_BIN_DIR) under the conditions.
[[noreturn]] inline void ExecProgram(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const Conditions& conditions = {}) {
    // A program that hangs is ended, so that the test fails instead.
    ::alarm(60);
    if (conditions.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{conditions.fileSizeLimit, conditions.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (conditions.memoryLimit != RLIM_INFINITY) {
        const rlimit limit{conditions.memoryLimit, conditions.memoryLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (conditions.unprivileged)
        DropPrivileges();
    std::vector<std::string> argv{std::string(KESTRUM_BIN_DIR) + "/" + program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    std::_Exit(127);
}

// The exit status as a shell shows it: 128 plus the signal's number for a
// program a signal ended.
inline int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const Conditions& conditions = {}) {
    TempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");
    const std::string inPath = capture.File("in");
    WriteFile(inPath, conditions.input);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(inPath.c_str(), O_RDONLY), 0);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        using Output = Conditions::Output;
        if (conditions.output == Output::Closed)
            ::close(1);
        else
            ::dup2(::open(conditions.output == Output::Full ? "/dev/full" : outPath.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0666),
                   1);
        ExecProgram(program, arguments, conditions);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {ExitStatus(status), ReadFile(outPath), ReadFile(errPath)};
}

// A program whose output goes into a pipe that the test reads while it runs;
// its errors go into a file.
struct PipedProgram {
    pid_t pid = -1;
    int output = -1; // the pipe's reading end
};

inline PipedProgram StartPiped(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& errPath) {
    const PipedChild child = ForkWithPipe();
    if (child.pid == 0) {
        ::dup2(child.writeEnd, 1);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        ::close(child.writeEnd);
        ExecProgram(program, arguments);
    }
    return {child.pid, child.readEnd};
}

inline int WaitForExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ExitStatus(status);
}

} // namespace kestrum::test
