#pragma once
// Errors are raised, not returned, and carry the text that the user sees.

#include <stdexcept>
#include <string>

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

} // namespace kestrum
