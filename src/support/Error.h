#pragma once
// Errors are raised, not returned, and carry the text that the user sees.

#include <stdexcept>
#include <string>
#include <utility>

namespace kestrum {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The silent error: it unwinds like any other but the error report shows nothing.
class AbortError : public Error {
public:
    AbortError() : Error(std::string()) {}
};

// A failure of the file system, with the system's error number and a message
// chosen by its meaning (see IoErrors.h).
class IoError : public Error {
public:
    IoError(int code, const std::string& message) : Error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A failure of reading or writing a file, with the system's reason apart from
// the message: the window shows the message, which names the file; a command
// line prints "PROGRAM: PATH: REASON", as GNU programs do. Both are built in
// one place (platform/TextFiles.h).
class FileError : public Error {
public:
    FileError(const std::string& message, std::string reason)
        : Error(message), reason_(std::move(reason)) {}
    // "Permission denied", "No such file or directory", ...
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

} // namespace kestrum
