/*
 * Turns lists of byte strings into tab-separated lines and back. Fields are escaped before they
 * are joined, and lines are cut at tabs before unescaping, so a tab inside a field, written "%09",
 * is not taken for a separator.
 */
#include "support/RecordFields.h"

#include "support/AsciiText.h"

namespace kestrum {

namespace {

// Unsigned, so that bytes from 0x80 up do not compare below 0x20 and pass unescaped.
bool NeedsEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '%';
}

} // namespace

std::string EscapeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!NeedsEscape(byte)) {
            field += c;
            continue;
        }
        field += '%';
        field += kHex[byte >> 4];
        field += kHex[byte & 0xF];
    }
    return field;
}

std::optional<std::string> UnescapeField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '%') {
            text += field[at];
            continue;
        }
        // In "%4", at + 2 equals the size 2: the second digit is missing.
        if (at + 2 >= field.size())
            return std::nullopt;
        const int high = HexDigitValue(field[at + 1]);
        const int low = HexDigitValue(field[at + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the byte "/".
        text += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return text;
}

std::optional<std::vector<std::string>> SplitRecord(std::string_view line) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        // Without a tab, npos takes the whole rest, so an empty line gives one empty field.
        auto field = UnescapeField(line.substr(0, tab));
        if (!field)
            return std::nullopt;
        fields.push_back(std::move(*field));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string JoinRecord(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += EscapeField(fields[i]);
    }
    // Line feeds inside fields are already "%0A", so this one alone ends the record.
    line += '\n';
    return line;
}

} // namespace kestrum
