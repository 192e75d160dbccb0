#pragma once
// Text files as a LineList reads and writes them, with the messages the user
// sees: reading a regular file whole, and replacing a file's text durably.

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "support/Error.h"
#include "support/LineList.h"

#include <functional>
#include <string>
#include <string_view>

namespace kestrum {

// Throws Error("Cannot open file <name>") when the file cannot be opened or is
// not a regular file, Error("Stream read error") when reading fails part way.
std::string ReadTextFile(const std::string& fileName);
// Replaces the file's text (FileReplace.h). Throws Error("Cannot create file
// <name>") when the file may not be created or written, Error("Stream write
// error") when writing or making it durable fails.
void WriteTextFile(const std::string& fileName, std::string_view text);

// Visits the file's lines in order (support/TextLines.h), reading only as far
// as `line` wants: it returns false once it has what it needs. Throws
// FileReadFailure (Read).
void ReadLines(const RegularFile& file, const std::function<bool(std::string_view line)>& line);

// Replaces the whole list with the lines of the file; on failure the list is unchanged.
void LoadFromTextFile(LineList& list, const std::string& fileName);
// Writes every line followed by CR LF, replacing the file.
void SaveToTextFile(const LineList& list, const std::string& fileName);

// The messages of ReadTextFile and WriteTextFile for a failure; a file that
// changed while it was read is "<name> changed while it was being converted".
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
