#pragma once
// Read and write access to an INI-style text file by section and key, with
// defaults, reading its lines by the rules of IniText.h. Holds nothing but the file name: every
// read reads the file afresh, and every write is in the file when it returns.

#include <cstdint>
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

private:
    std::string fileName_;
};

// The number forms of ReadNumber: decimal with an optional sign, or hexadecimal
// behind "$", "x", "X", "0x" or "0X". Returns false when the text is not one of them.
bool ParseIniNumber(const std::string& text, std::int32_t& value);

} // namespace kestrum
