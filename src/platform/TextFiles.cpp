#include "platform/TextFiles.h"

#include "support/Error.h"
#include "support/TextLines.h"

namespace kestrum {

std::string ReadFailureMessage(const std::string& fileName, const FileReadFailure& failure) {
    if (failure.stage == FileReadFailure::Stage::Read)
        return "Stream read error";
    return "Cannot open file " + fileName;
}

std::string WithRecoveryNote(const std::string& message, const FileReplaceFailure& failure) {
    if (failure.recoveryCopy.empty() || failure.stage == FileReplaceFailure::Stage::Recovery)
        return message;
    return message + "; the original is kept in " + failure.recoveryCopy;
}

std::string WriteFailureMessage(const std::string& fileName, const FileReplaceFailure& failure) {
    switch (failure.stage) {
    case FileReplaceFailure::Stage::CheckTarget:
    case FileReplaceFailure::Stage::Create:
        return "Cannot create file " + fileName;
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

std::string ReadTextFile(const std::string& fileName) {
    try {
        return ReadRegularFile(fileName);
    } catch (const FileReadFailure& failure) {
        throw Error(ReadFailureMessage(fileName, failure));
    }
}

void WriteTextFile(const std::string& fileName, std::string_view text) {
    try {
        ReplaceFileContents(fileName, text);
    } catch (const FileReplaceFailure& failure) {
        throw Error(WriteFailureMessage(fileName, failure));
    }
}

void ReadLines(const RegularFile& file, const std::function<bool(std::string_view line)>& line) {
    LineCutter cutter;
    bool goOn = true;
    file.ReadBlocks([&](std::string_view block) { return goOn = cutter.Feed(block, line); });
    if (goOn)
        cutter.Finish(line);
}

void LoadFromTextFile(LineList& list, const std::string& fileName) {
    list.SetText(ReadTextFile(fileName));
}

void SaveToTextFile(const LineList& list, const std::string& fileName) {
    WriteTextFile(fileName, list.Text());
}

} // namespace kestrum
