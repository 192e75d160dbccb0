#pragma once
// How the lines of an INI text are read: which line opens a section, which
// holds a key and its value, and how names compare. IniFile reads its files by
// these rules; code that reads such a text held in memory (the old form of a
// patch) reads it by them too, so as to see it as IniFile sees it. They are
// inline: readers apply them to every line of large texts.

#include <optional>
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
    if (a.size() != b.size())
        return false;
    const auto upper = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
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

} // namespace kestrum
