#include "cli/JsonText.h"

#include "support/Utf8Text.h"

#include <cstdio>

namespace kestrum {

namespace {

std::string UnicodeEscape(char32_t codePoint) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
    return escape;
}

// The short escape JSON has for the character, if any.
const char* ShortEscape(char32_t c) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

} // namespace

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    json.reserve(utf8.size() + 2);
    for (std::size_t at = 0; at < utf8.size();) {
        const TextCharacter character = CharacterAt(utf8, at);
        at += character.bytes.size();
        // The short form is tried first, so a line break becomes \n although it is a control
        // character too.
        if (const char* escape = ShortEscape(character.codePoint); character.utf8 && escape)
            json += escape;
        else if (character.control || !character.utf8)
            json += UnicodeEscape(character.codePoint);
        else
            json.append(character.bytes);
    }
    json += '"';
    return json;
}

} // namespace kestrum
