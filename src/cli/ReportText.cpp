#include "cli/ReportText.h"

namespace kestrum {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// starts none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    }
    return length;
}

// Visits the text a character at a time: an ASCII byte, a valid UTF-8
// sequence, or a byte that is neither; `control` tells whether it is a control
// character.
template <class Visit> void ForEachCharacter(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = byte < 0x80 ? 1 : Utf8SequenceLength(text, at);
        bool control = false;
        if (byte < 0x80) {
            control = byte < 0x20 || byte == 0x7f;
        } else if (length == 0) {
            length = 1;
            control = byte <= 0x9f;
        } else {
            control =
                length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        }
        visit(text.substr(at, length), control);
        at += length;
    }
}

std::string Escaped(unsigned char byte) {
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                          static_cast<char>('0' + ((byte >> 3) & 7)),
                          static_cast<char>('0' + (byte & 7))};
    return std::string(octal, sizeof octal);
}

} // namespace

std::string QuotedPath(std::string_view path) {
    bool needed = path.starts_with("$'");
    ForEachCharacter(path,
                     [&needed](std::string_view, bool control) { needed = needed || control; });
    if (!needed)
        return std::string(path);
    std::string quoted = "$'";
    ForEachCharacter(path, [&quoted](std::string_view character, bool control) {
        for (char c : character) {
            if (control)
                quoted += Escaped(static_cast<unsigned char>(c));
            else if (c == '\\' || c == '\'')
                quoted += std::string("\\") + c;
            else
                quoted += c;
        }
    });
    quoted += '\'';
    return quoted;
}

std::string WithoutControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    ForEachCharacter(text, [&shown](std::string_view character, bool control) {
        if (control)
            shown += '?';
        else
            shown.append(character);
    });
    return shown;
}

} // namespace kestrum
