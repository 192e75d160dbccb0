#include "support/IoErrors.h"

#include <cerrno>
#include <system_error>

namespace kestrum {

namespace {

// A name that leads nowhere: what it means depends on what was being done. A
// directory the user goes to, or a file being opened, is simply not there; for
// a file being created it is the directory part of its name that is wrong.
std::string MissingPathMessage(IoOperation operation) {
    return operation == IoOperation::CreateFile ? "Invalid filename" : "File not found";
}

} // namespace

std::string IoErrorMessage(IoOperation operation, int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return MissingPathMessage(operation);
    case ENAMETOOLONG:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a file to be written whose name is taken by a directory
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(error);
    }
}

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

IoError MakeIoError(IoOperation operation, int error) {
    return IoError(error, IoErrorMessage(operation, error));
}

void ThrowIoError(IoOperation operation, int error) {
    throw MakeIoError(operation, error);
}

} // namespace kestrum
