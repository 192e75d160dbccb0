#pragma once
// Turning a failed system call into the I/O error the user sees. errno values are
// not the codes of the message table, so the message is chosen by meaning, and the
// meaning can depend on what was being done.

#include "support/Error.h"

#include <string>

namespace kestrum {

enum class IoOperation {
    EnterDirectory, // chdir/opendir of a directory the user browses to
    CreateFile,     // creating or replacing a file (ENOENT: a missing directory)
    OpenFile,       // opening an existing file
    Other,
};

// "File not found", "Invalid filename", "Too many open files", "File access denied",
// "Read beyond end of file", "Disk full", "Invalid numeric input", or "I/O error <n>".
std::string IoErrorMessage(IoOperation operation, int error);
IoError MakeIoError(IoOperation operation, int error);

// The reason the system gives for the error, as strerror(3) words it: "No such
// file or directory", "Permission denied", ...
std::string SystemReason(int error);
[[noreturn]] void ThrowIoError(IoOperation operation, int error);

} // namespace kestrum
