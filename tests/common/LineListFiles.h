#pragma once
// A LineList loaded from a file and saved to one, with the messages the user
// would see (platform/TextFiles.h). No program uses it; the archive sweep
// checks with it that a patch's bytes survive a whole load and save but for
// their line ends.

#include "common/LineList.h"
#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "platform/TextFiles.h"

#include <string>

namespace kestrum {

// Replaces the whole list with the lines of the file; on failure the list is
// unchanged. Throws Error("Cannot open file <name>") when the file cannot be
// opened or is not a regular file, Error("Stream read error") when reading
// fails part way.
inline void LoadFromTextFile(LineList& list, const std::string& fileName) {
    try {
        list.SetText(ReadRegularFile(fileName));
    } catch (const FileReadFailure& failure) {
        throw ReadFailureError(fileName, failure);
    }
}

// Writes every line followed by CR LF, replacing the file durably
// (platform/FileReplace.h). Throws Error("Cannot create file <name>") when the
// file may not be created or written, Error("Stream write error") when writing
// or making it durable fails.
inline void SaveToTextFile(const LineList& list, const std::string& fileName) {
    try {
        ReplaceFileContents(fileName, list.Text());
    } catch (const FileReplaceFailure& failure) {
        throw WriteFailureError(fileName, failure);
    }
}

} // namespace kestrum
