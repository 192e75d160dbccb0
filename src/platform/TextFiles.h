#pragma once
// Reading a text file line by line, and the messages the user sees when a
// file cannot be read or its text cannot be replaced.

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "support/Error.h"

#include <functional>
#include <string>
#include <string_view>

namespace kestrum {

// Visits the file's lines in order (support/TextLines.h), reading only as far
// as `line` wants: it returns false once it has what it needs. Throws
// FileReadFailure (Read).
void ReadLines(const RegularFile& file, const std::function<bool(std::string_view line)>& line);

// The messages of a failure to read a file and to replace one: "Cannot open
// file <name>" (it cannot be opened or is not a regular file), "Stream read
// error" (reading failed part way); "Cannot create file <name>" (it may not be
// created or written), "Stream write error" (writing or making it durable
// failed); a file that changed while it was read is "<name> changed while it
// was being converted".
std::string ReadFailureMessage(const std::string& fileName, const FileReadFailure& failure);
std::string WriteFailureMessage(const std::string& fileName, const FileReplaceFailure& failure);
// The reason of a failure as the system gave it ("Permission denied"), or as
// we found it ("not a regular file", "changed while it was being converted"),
// without the file's name; a failure part way names the recovery copy.
std::string ReadFailureReason(const FileReadFailure& failure);
std::string WriteFailureReason(const FileReplaceFailure& failure);
// The failure as the error that is raised: its message, and its reason apart.
FileError ReadFailureError(const std::string& fileName, const FileReadFailure& failure);
FileError WriteFailureError(const std::string& fileName, const FileReplaceFailure& failure);
// The message with the place of the recovery copy behind it, when one was kept.
std::string WithRecoveryNote(const std::string& message, const FileReplaceFailure& failure);

} // namespace kestrum
