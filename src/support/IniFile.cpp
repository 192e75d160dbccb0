#include "support/IniFile.h"

#include "support/Error.h"
#include "support/IniText.h"
#include "support/SafeFile.h"

#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrum {

namespace {

// One line of the file as it stands, with its own line end, so that a write
// can give back every line it does not change byte for byte.
struct IniLine {
    std::string_view text;    // without the line end
    std::string_view lineEnd; // "\r\n", "\n", "\r" or empty (the last line)
};

// Lines end as the program's text files end them everywhere: at CR LF, LF or a
// lone CR (old patch archives from the Mac have CR alone).
std::vector<IniLine> SplitLines(std::string_view content) {
    std::vector<IniLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t textEnd = content.find_first_of("\r\n", start);
        if (textEnd == std::string_view::npos) {
            lines.push_back({content.substr(start), {}});
            break;
        }
        std::size_t next = textEnd;
        if (content[next] == '\r')
            ++next;
        if (next < content.size() && content[next] == '\n')
            ++next;
        lines.push_back(
            {content.substr(start, textEnd - start), content.substr(textEnd, next - textEnd)});
        start = next;
    }
    return lines;
}

// Where a section and a key stand in the file; indexes into the line list.
struct Location {
    std::optional<std::size_t> section; // the first section line of that name
    std::optional<std::size_t> key;     // the first key line of that name within it
    std::optional<std::size_t> lastKey; // the last key line of that section
};

Location Locate(const std::vector<IniLine>& lines, std::string_view section, std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = IniSectionName(lines[i].text)) {
            if (where.section)
                break;
            if (SameIniName(*name, section))
                where.section = i;
            continue;
        }
        if (!where.section)
            continue;
        if (auto pair = ParseIniKeyLine(lines[i].text)) {
            where.lastKey = i;
            if (!where.key && SameIniName(pair->name, key))
                where.key = i;
        }
    }
    return where;
}

// A read takes the blanks around a value and one pair of quotes off it. A value
// that such a read would change (a folder whose name ends in a blank, say) is
// written inside double quotes, so that it reads back as it was; any other value
// is written as it is.
std::string StoredForm(const std::string& value) {
    if (TrimIni(value).size() == value.size() && StripIniQuotes(value).size() == value.size())
        return value;
    return '"' + value + '"';
}

std::string DefaultText(const std::string& defaultValue) {
    std::string_view text = defaultValue;
    while (!text.empty() && IsIniBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A key line or section line written through here must stay one line: a line
// break would let the text plant further keys (a path, say, that names a
// program to start) which the next read would take as real.
void RefuseLineBreaks(const std::string& section, const std::string& key,
                      const std::string& value) {
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        throw Error("A line break cannot be stored in the setting " + key);
}

// The file's new content with `key=value` put in its place.
std::string WithValue(std::string_view content, const std::string& section, const std::string& key,
                      const std::string& value) {
    const std::vector<IniLine> lines = SplitLines(content);
    const Location where = Locate(lines, section, key);
    const std::string keyLine = key + "=" + StoredForm(value) + "\r\n";

    std::string result;
    result.reserve(content.size() + keyLine.size() + section.size() + 8);
    auto append = [&result](const IniLine& line) {
        result += line.text;
        result += line.lineEnd;
    };
    // A line that gets a line after it needs a line end of its own.
    auto appendEnded = [&result](const IniLine& line) {
        result += line.text;
        result += line.lineEnd.empty() ? std::string_view("\r\n") : line.lineEnd;
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (where.key && i == *where.key) {
            result += keyLine;
        } else if (!where.key && where.section && i == where.lastKey.value_or(*where.section)) {
            appendEnded(lines[i]);
            result += keyLine;
        } else {
            append(lines[i]);
        }
    }
    if (!where.section) {
        if (!lines.empty()) {
            if (lines.back().lineEnd.empty())
                result += "\r\n";
            if (!TrimIni(lines.back().text).empty())
                result += "\r\n";
        }
        result += "[" + section + "]\r\n" + keyLine;
    }
    return result;
}

} // namespace

std::string IniFile::ReadText(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const {
    std::string content;
    try {
        content = ReadFileContents(fileName_);
    } catch (const FileReadFailure&) {
        return DefaultText(defaultValue);
    }
    const std::vector<IniLine> lines = SplitLines(content);
    const Location where = Locate(lines, section, key);
    if (!where.key)
        return DefaultText(defaultValue);
    return std::string(IniValueText(ParseIniKeyLine(lines[*where.key].text)->value));
}

std::int32_t IniFile::ReadNumber(const std::string& section, const std::string& key,
                                 std::int32_t defaultValue) const {
    std::string text = ReadText(section, key, std::string());
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::int32_t value = 0;
    return ParseIniNumber(text, value) ? value : defaultValue;
}

void IniFile::WriteText(const std::string& section, const std::string& key,
                        const std::string& value) {
    RefuseLineBreaks(section, key, value);
    std::string content;
    try {
        content = ReadFileContents(fileName_);
    } catch (const FileReadFailure& failure) {
        // A file that is not there yet is created; one that is there but cannot
        // be read cannot be rewritten without losing what it holds.
        if (failure.stage != FileReadFailure::Stage::Open || failure.error != ENOENT)
            throw Error("Unable to write to " + fileName_);
    }
    try {
        ReplaceFileContents(fileName_, WithValue(content, section, key, value));
    } catch (const FileReplaceFailure&) {
        throw Error("Unable to write to " + fileName_);
    }
}

void IniFile::WriteNumber(const std::string& section, const std::string& key, std::int32_t value) {
    WriteText(section, key, std::to_string(value));
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHex(std::string_view digits, std::int32_t& value) {
    if (digits.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : digits) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        number = number * 16 + static_cast<std::uint64_t>(digit);
        if (number > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
}

bool ParseDecimal(std::string_view text, std::int32_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
        if (number > limit)
            return false;
    }
    value = static_cast<std::int32_t>(negative ? -number : number);
    return true;
}

} // namespace

bool ParseIniNumber(const std::string& text, std::int32_t& value) {
    std::string_view rest = text;
    while (!rest.empty() && IsIniBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        return ParseHex(rest.substr(2), value);
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        return ParseHex(rest.substr(1), value);
    return ParseDecimal(rest, value);
}

} // namespace kestrum
