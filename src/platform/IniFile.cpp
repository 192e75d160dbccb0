#include "platform/IniFile.h"

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"
#include "platform/TextFiles.h"
#include "support/Error.h"

#include <cerrno>

namespace kestrum {

std::string IniFile::ReadText(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const {
    IniLookup lookup(section, key);
    try {
        ReadLines(RegularFile::Open(fileName_),
                  [&lookup](std::string_view line) { return lookup.Line(line); });
    } catch (const FileReadFailure&) {
        // Reads never fail: a file that is missing, not regular or unreadable has no keys.
        return IniDefaultText(defaultValue);
    }
    return lookup.Value() ? *lookup.Value() : IniDefaultText(defaultValue);
}

IniText IniFile::Text() const {
    try {
        return IniText(ReadRegularFile(fileName_));
    } catch (const FileReadFailure&) {
        return IniText();
    }
}

std::int32_t IniFile::ReadNumber(const std::string& section, const std::string& key,
                                 std::int32_t defaultValue) const {
    return IniNumberOrDefault(ReadText(section, key, std::string()), defaultValue);
}

void IniFile::WriteText(const std::string& section, const std::string& key,
                        const std::string& value) {
    Update([&](IniText& text) { text.WriteText(section, key, value); });
}

void IniFile::WriteNumber(const std::string& section, const std::string& key, std::int32_t value) {
    Update([&](IniText& text) { text.WriteNumber(section, key, value); });
}

void IniFile::Update(const std::function<void(IniText& text)>& edit) {
    const std::string unableToWrite = "Unable to write to " + fileName_;
    std::string content;
    try {
        content = ReadRegularFile(fileName_);
    } catch (const FileReadFailure& failure) {
        // A file that is not there yet is created; one that is there but cannot
        // be read, or is no regular file, cannot be rewritten without losing
        // what it holds.
        if (failure.stage != FileReadFailure::Stage::Open || failure.error != ENOENT)
            throw Error(unableToWrite);
    }
    IniText text(std::move(content));
    edit(text);
    try {
        ReplaceFileContents(fileName_, text.Content());
    } catch (const FileReplaceFailure& failure) {
        throw Error(WithRecoveryNote(unableToWrite, failure));
    }
}

} // namespace kestrum
