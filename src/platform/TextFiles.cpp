/*
 * Turns the failures of reading and replacing a file into text for the user, and cuts a file's
 * blocks into lines. A failure yields a message and a reason, both chosen by its stage, which
 * ReadFailureError and WriteFailureError join into one FileError. A late write failure passes
 * through WithRecoveryNote in both texts, so either one alone tells where the original is.
 */
#include "platform/TextFiles.h"

#include "support/Error.h"
#include "support/IoErrors.h"
#include "support/TextLines.h"

#include <cerrno>

namespace kestrum {

std::string ReadFailureMessage(const std::string& fileName, const FileReadFailure& failure) {
    if (failure.stage == FileReadFailure::Stage::Read)
        return "Stream read error";
    return "Cannot open file " + fileName;
}

std::string WithRecoveryNote(const std::string& message, const FileReplaceFailure& failure) {
    // At stage Recovery the path names the place where keeping a copy failed, so it must not be
    // announced as a kept original.
    if (failure.recoveryCopy.empty() || failure.stage == FileReplaceFailure::Stage::Recovery)
        return message;
    return message + "; the original is kept in " + failure.recoveryCopy;
}

std::string WriteFailureMessage(const std::string& fileName, const FileReplaceFailure& failure) {
    switch (failure.stage) {
    case FileReplaceFailure::Stage::CheckTarget:
    case FileReplaceFailure::Stage::Create:
        return "Cannot create file " + fileName;
    // The copy's place is named here, not the target, since that is where the failure arose.
    case FileReplaceFailure::Stage::Recovery:
        return "Cannot create file " + failure.recoveryCopy;
    case FileReplaceFailure::Stage::Changed:
        return fileName + " changed while it was being converted";
    case FileReplaceFailure::Stage::Write:
    case FileReplaceFailure::Stage::Commit:
        break;
    }
    return WithRecoveryNote("Stream write error", failure);
}

namespace {

// What a file that may not be read or written is; the system has no words
// of its own for a file that is not regular (we refuse it).
std::string KindReason(int error) {
    return error == EISDIR ? SystemReason(EISDIR) : "not a regular file";
}

} // namespace

std::string ReadFailureReason(const FileReadFailure& failure) {
    if (failure.stage == FileReadFailure::Stage::NotRegular)
        return KindReason(failure.error);
    return SystemReason(failure.error);
}

std::string WriteFailureReason(const FileReplaceFailure& failure) {
    switch (failure.stage) {
    case FileReplaceFailure::Stage::CheckTarget:
        // Only these two codes stand for a kind of file; another, such as EACCES, is explained in
        // the system's words.
        if (failure.error == EISDIR || failure.error == ENODEV)
            return KindReason(failure.error);
        return SystemReason(failure.error);
    case FileReplaceFailure::Stage::Create:
        return SystemReason(failure.error);
    case FileReplaceFailure::Stage::Recovery:
        return "cannot keep a copy of it in " + failure.recoveryCopy + ": " +
               SystemReason(failure.error);
    case FileReplaceFailure::Stage::Changed:
        return "changed while it was being converted";
    case FileReplaceFailure::Stage::Write:
    case FileReplaceFailure::Stage::Commit:
        break;
    }
    return WithRecoveryNote(SystemReason(failure.error), failure);
}

FileError ReadFailureError(const std::string& fileName, const FileReadFailure& failure) {
    return FileError(ReadFailureMessage(fileName, failure), ReadFailureReason(failure));
}

FileError WriteFailureError(const std::string& fileName, const FileReplaceFailure& failure) {
    return FileError(WriteFailureMessage(fileName, failure), WriteFailureReason(failure));
}

void ReadLines(const RegularFile& file, const std::function<bool(std::string_view line)>& line) {
    LineCutter cutter;
    bool goOn = true;
    // The assignment inside the lambda stops the reading and also remembers the stop. Finish is
    // given the same visitor, so it is skipped after a stop: a visitor that has what it needs is
    // not called again. If no block arrives, goOn stays true and Finish still runs.
    file.ReadBlocks([&](std::string_view block) { return goOn = cutter.Feed(block, line); });
    if (goOn)
        cutter.Finish(line);
}

} // namespace kestrum
