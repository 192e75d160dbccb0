#include "support/IniText.h"

#include "support/Error.h"
#include "support/TextLines.h"
#include "support/Utf8Text.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrum {

namespace {

// A read takes the blanks around a value and one pair of quotes off it. A value
// that such a read would change (a folder whose name ends in a blank, say) is
// written inside double quotes, so that it reads back as it was; any other value
// is written as it is.
std::string StoredForm(std::string_view value) {
    if (TrimIni(value).size() == value.size() && StripIniQuotes(value).size() == value.size())
        return std::string(value);
    return '"' + std::string(value) + '"';
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A key line or section line written through here must stay one line: a line
// break would let the text plant further keys (a path, say, that names a
// program to start) which the next read would take as real.
void RefuseLineBreaks(std::string_view section, std::string_view key, std::string_view value) {
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        throw Error("A line break cannot be stored in the setting " + std::string(key));
}

// A line of the text as offsets: where it begins, where its text ends, and
// where its line end ends (equal to textEnd for a last line without one).
struct LineSpan {
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
};

// Where a write puts its key line: the places that the lookup rules name.
struct WritePlace {
    std::optional<LineSpan> section; // the first section line of that name
    std::optional<LineSpan> key;     // the first key line of that name within it
    std::optional<LineSpan> lastKey; // the last key line of that section
    std::optional<LineSpan> last;    // the last line of the text
};

WritePlace FindWritePlace(std::string_view content, std::string_view section,
                          std::string_view key) {
    WritePlace place;
    bool sectionOver = false;
    ForEachLine(content, [&](std::string_view line) {
        LineSpan span;
        span.begin = static_cast<std::size_t>(line.data() - content.data());
        span.textEnd = span.begin + line.size();
        span.end = SkipLineEnd(content, span.textEnd);
        place.last = span;
        if (sectionOver)
            return;
        if (auto name = IniSectionName(line)) {
            if (place.section)
                sectionOver = true;
            else if (SameIniName(*name, section))
                place.section = span;
            return;
        }
        if (!place.section)
            return;
        if (auto pair = ParseIniKeyLine(line)) {
            place.lastKey = span;
            if (!place.key && SameIniName(pair->name, key))
                place.key = span;
        }
    });
    return place;
}

// Puts `keyLine` where the lookup rules say, changing the text in place (a
// settings file can be large; it is not copied for every key).
void PutKeyLine(std::string& content, std::string_view section, std::string_view key,
                const std::string& keyLine) {
    const WritePlace place = FindWritePlace(content, section, key);
    if (place.key) {
        content.replace(place.key->begin, place.key->end - place.key->begin, keyLine);
    } else if (place.section) {
        // A line that gets a line after it needs a line end of its own.
        const LineSpan anchor = place.lastKey.value_or(*place.section);
        content.insert(anchor.end, anchor.end == anchor.textEnd ? "\r\n" + keyLine : keyLine);
    } else {
        std::string tail;
        if (place.last) {
            if (place.last->end == place.last->textEnd)
                tail += "\r\n";
            const std::string_view lastText = std::string_view(content).substr(
                place.last->begin, place.last->textEnd - place.last->begin);
            if (!TrimIni(lastText).empty())
                tail += "\r\n";
        }
        tail += "[";
        tail.append(section);
        tail += "]\r\n";
        content += tail + keyLine;
    }
}

} // namespace

bool IniLookup::Line(std::string_view line) {
    if (over_)
        return false;
    if (std::exchange(first_, false) &&
        line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        line.remove_prefix(kUtf8ByteOrderMark.size());
    if (auto name = IniSectionName(line)) {
        if (inSection_)
            over_ = true;
        else if (SameIniName(*name, section_))
            inSection_ = true;
        return !over_;
    }
    if (!inSection_)
        return true;
    if (auto pair = ParseIniKeyLine(line); pair && SameIniName(pair->name, key_)) {
        value_ = std::string(IniValueText(pair->value));
        over_ = true;
    }
    return !over_;
}

IniText::IniText(std::string content) : content_(std::move(content)) {
    content_.erase(0, content_.size() - WithoutByteOrderMark(content_).size());
}

std::string IniDefaultText(std::string_view defaultValue) {
    while (!defaultValue.empty() && IsIniBlank(defaultValue.back()))
        defaultValue.remove_suffix(1);
    return std::string(defaultValue);
}

std::int32_t IniNumberOrDefault(std::string text, std::int32_t defaultValue) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::int32_t value = 0;
    return ParseIniNumber(text, value) ? value : defaultValue;
}

std::string IniText::ReadText(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    IniLookup lookup(section, key);
    ForEachLine(content_, [&lookup](std::string_view line) { return lookup.Line(line); });
    return lookup.Value() ? *lookup.Value() : IniDefaultText(defaultValue);
}

std::int32_t IniText::ReadNumber(std::string_view section, std::string_view key,
                                 std::int32_t defaultValue) const {
    return IniNumberOrDefault(ReadText(section, key, std::string_view()), defaultValue);
}

void IniText::WriteText(std::string_view section, std::string_view key, std::string_view value) {
    RefuseLineBreaks(section, key, value);
    const std::string keyLine = std::string(key) + "=" + StoredForm(value) + "\r\n";
    PutKeyLine(content_, section, key, keyLine);
}

void IniText::WriteNumber(std::string_view section, std::string_view key, std::int32_t value) {
    WriteText(section, key, std::to_string(value));
}

namespace {

bool ParseHex(std::string_view digits, std::int32_t& value) {
    if (digits.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : digits) {
        int digit = HexDigitValue(c);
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
