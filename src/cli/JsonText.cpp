#include "cli/JsonText.h"

#include <cstdio>

namespace kestrum {

namespace {

std::string UnicodeEscape(unsigned codePoint) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", codePoint);
    return escape;
}

} // namespace

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    json.reserve(utf8.size() + 2);
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        const auto next = [&](std::size_t i) {
            return at + i < utf8.size() ? static_cast<unsigned char>(utf8[at + i]) : 0;
        };
        switch (byte) {
        case '"':
            json += "\\\"";
            continue;
        case '\\':
            json += "\\\\";
            continue;
        case '\b':
            json += "\\b";
            continue;
        case '\f':
            json += "\\f";
            continue;
        case '\n':
            json += "\\n";
            continue;
        case '\r':
            json += "\\r";
            continue;
        case '\t':
            json += "\\t";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            json += UnicodeEscape(byte);
        } else if (byte == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) { // C1: U+0080..U+009F
            json += UnicodeEscape(next(1));
            ++at;
        } else if (byte == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
            json += UnicodeEscape(0x2000u + next(2) - 0x80u); // U+2028, U+2029
            at += 2;
        } else {
            json += static_cast<char>(byte);
        }
    }
    json += '"';
    return json;
}

} // namespace kestrum
