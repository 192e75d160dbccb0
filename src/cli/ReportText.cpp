#include "cli/ReportText.h"

#include "support/Utf8Text.h"

namespace kestrum {

namespace {

// Visits the text a character at a time: an ASCII byte, a valid UTF-8
// sequence, or a byte that is neither; `control` tells whether it is a control
// character, `utf8` whether it is ASCII or valid UTF-8.
template <class Visit> void ForEachCharacter(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = Utf8SequenceLength(text, at);
        const bool utf8 = length != 0;
        bool control = false;
        if (byte < 0x80) {
            control = byte < 0x20 || byte == 0x7f;
        } else if (!utf8) {
            length = 1;
            control = byte <= 0x9f;
        } else {
            control =
                length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        }
        visit(text.substr(at, length), control, utf8);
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

std::string QuotedPath(std::string_view path, NonUtf8Bytes nonUtf8) {
    const bool escapeNonUtf8 = nonUtf8 == NonUtf8Bytes::Escaped;
    const auto escaped = [escapeNonUtf8](bool control, bool utf8) {
        return control || (escapeNonUtf8 && !utf8);
    };
    bool needed = path.starts_with("$'");
    ForEachCharacter(path, [&](std::string_view, bool control, bool utf8) {
        needed = needed || escaped(control, utf8);
    });
    if (!needed)
        return std::string(path);
    std::string quoted = "$'";
    ForEachCharacter(path, [&](std::string_view character, bool control, bool utf8) {
        for (char c : character) {
            if (escaped(control, utf8))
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
    ForEachCharacter(text, [&shown](std::string_view character, bool control, bool) {
        if (control)
            shown += '?';
        else
            shown.append(character);
    });
    return shown;
}

std::string ErrorLine(std::string_view program, const std::string& path, std::string message) {
    const std::string quoted = QuotedPath(path);
    if (quoted != path) {
        for (std::size_t at = message.find(path); at != std::string::npos;
             at = message.find(path, at + quoted.size()))
            message.replace(at, path.size(), quoted);
    }
    return std::string(program) + ": " + quoted + ": " + WithoutControls(message);
}

} // namespace kestrum
