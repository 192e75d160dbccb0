#pragma once
// The rules of INI-style text, by section and key, with defaults: which line
// opens a section, which holds a key and its value, how names compare, how a
// value is found, read as text or as a number, and put in its place. Held in
// memory here; platform/IniFile.h brings the same operations to a file, and
// code that reads such a text (the old form of a patch) reads it by these rules
// too, so as to see it as IniFile sees it. The rules for single lines are
// inline: readers apply them to every line of large texts.
//
// Section and key names are compared without regard to case (the letters a to
// z only); blanks around a name or a value are not part of it; one pair of
// double or single quotes around a value is taken off; the first occurrence of
// a section or key counts; a value is read up to 2047 characters.

#include "support/AsciiText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

constexpr bool IsIniBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text without the blanks around it.
constexpr std::string_view TrimIni(std::string_view text) {
    while (!text.empty() && IsIniBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsIniBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Section and key names compare without regard to case, for the letters a to z only.
constexpr bool SameIniName(std::string_view a, std::string_view b) {
    return EqualIgnoringAsciiCase(a, b);
}

// The name of a section line: "[name]" with blanks allowed around the line and
// the name; what follows the closing bracket is ignored. None for other lines.
constexpr std::optional<std::string_view> IniSectionName(std::string_view line) {
    while (!line.empty() && IsIniBlank(line.front()))
        line.remove_prefix(1);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return TrimIni(line.substr(1, close - 1));
}

// A key line: the text before its first "=" and the text after it, each without
// the blanks around it. None for a line without "=".
struct IniKeyLine {
    std::string_view name;
    std::string_view value;
};

constexpr std::optional<IniKeyLine> ParseIniKeyLine(std::string_view line) {
    // Key lines are short: a plain loop finds the "=" sooner than a library search.
    std::size_t equals = 0;
    while (equals < line.size() && line[equals] != '=')
        ++equals;
    if (equals == line.size())
        return std::nullopt;
    return IniKeyLine{TrimIni(line.substr(0, equals)), TrimIni(line.substr(equals + 1))};
}

// A value is read with one pair of quotes taken off, and at most this long.
inline constexpr std::size_t kMaxIniValueLength = 2047;

constexpr std::string_view StripIniQuotes(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

// What IniFile::ReadText returns for the value of a key line.
constexpr std::string_view IniValueText(std::string_view value) {
    return StripIniQuotes(value).substr(0, kMaxIniValueLength);
}

// Finds one key in lines given one at a time, so that a file can be read only
// as far as the answer needs: the lookup is over at the key, or at the end of
// the first section of that name.
class IniLookup {
public:
    IniLookup(std::string_view section, std::string_view key) : section_(section), key_(key) {}
    // Takes the next line (without its line end); false once the answer is known.
    bool Line(std::string_view line);
    // The value found, if any.
    const std::optional<std::string>& Value() const { return value_; }

private:
    std::string section_;
    std::string key_;
    bool inSection_ = false;
    bool over_ = false;
    bool first_ = true;
    std::optional<std::string> value_;
};

// What a read gives when the key is missing: the default without blanks at its end.
std::string IniDefaultText(std::string_view defaultValue);

// A value read as a number: "0x" or "0X" in front becomes "$"; then the forms of
// ParseIniNumber, or `defaultValue` when the text is none of them.
std::int32_t IniNumberOrDefault(std::string text, std::int32_t defaultValue);

// The number forms of ReadNumber: decimal with an optional sign, or hexadecimal
// behind "$", "x", "X", "0x" or "0X". Returns false when the text is not one of them.
bool ParseIniNumber(const std::string& text, std::int32_t& value);

// An INI text in memory with the four operations of an INI file.
class IniText {
public:
    IniText() = default;
    // A byte-order mark at the start is passed over, and not written back.
    explicit IniText(std::string content);

    const std::string& Content() const { return content_; }

    std::string ReadText(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
    std::int32_t ReadNumber(std::string_view section, std::string_view key,
                            std::int32_t defaultValue) const;
    // Puts `key=value` in place of the key's first line, or after the last key
    // line of the section, or in a new section at the end; every other byte
    // stays as it was. A value that a read would change (outer blanks, quotes)
    // is stored in double quotes. Throws an Error naming the key when the
    // section, key or value holds CR or LF, and then changes nothing.
    void WriteText(std::string_view section, std::string_view key, std::string_view value);
    void WriteNumber(std::string_view section, std::string_view key, std::int32_t value);

private:
    std::string content_;
};

} // namespace kestrum
