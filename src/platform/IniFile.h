#pragma once
// Read and write access to an INI-style file by section and key, with defaults,
// by the rules of support/IniText.h. Holds nothing but the file name: every read
// reads the file afresh, as far as the answer needs, and every write is in the
// file, durably, when it returns. Only a regular file is read or written: any
// other file of that name reads as absent and is never written over.

#include "support/IniText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrum {

class IniFile {
public:
    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    std::string ReadText(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
    std::int32_t ReadNumber(const std::string& section, const std::string& key,
                            std::int32_t defaultValue) const;
    // Throws Error("Unable to write to <file name>") when the file cannot be written,
    // and an Error naming the key when the section, key or value holds CR or LF.
    void WriteText(const std::string& section, const std::string& key, const std::string& value);
    void WriteNumber(const std::string& section, const std::string& key, std::int32_t value);

    // The whole file's text, for many reads from one reading; no keys when the
    // file is missing, not regular or unreadable.
    IniText Text() const;

    // Several writes as one: `edit` makes its changes on the file's present
    // text, and the file is then replaced once. Nothing is written when `edit`
    // throws. Throws like WriteText.
    void Update(const std::function<void(IniText& text)>& edit);

private:
    std::string fileName_;
};

} // namespace kestrum
