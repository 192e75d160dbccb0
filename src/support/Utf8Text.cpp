/*
 * Checks bytes for well-formed UTF-8, turns other text into it and walks a text character by
 * character. Utf8SequenceLength holds the rules for a valid sequence, and validation, conversion
 * and walking all rest on it. Conversion judges the text as a whole, while CharacterAt judges each
 * position by itself, so WithoutControls can pass through text that mixes valid sequences with
 * stray bytes.
 */
#include "support/Utf8Text.h"

namespace kestrum {

namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; from 0xA0 on it
// agrees with Latin-1, and so with the first 256 code points.
constexpr char32_t kWindows1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// Writes at most three bytes, so `c` must be below 0x10000; the largest value the table above
// yields is 0x2122. For example, 0x20ac becomes E2 82 AC.
void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xc0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        text += static_cast<char>(0xe0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The code point of a valid UTF-8 sequence.
char32_t DecodeUtf8(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 1)
        return byte(0);
    // The lead byte of a sequence of n bytes keeps its low 7 - n bits.
    char32_t c = byte(0) & (0x7fu >> sequence.size());
    // Each further byte adds its low six bits: C3 A9 starts as 3 and ends as 3 * 64 + 0x29 = 0xE9.
    for (std::size_t i = 1; i < sequence.size(); ++i)
        c = (c << 6) | (byte(i) & 0x3f);
    return c;
}

bool IsControl(char32_t c) {
    const bool c0OrDel = c < 0x20 || c == 0x7f;
    const bool c1 = c >= 0x80 && c <= 0x9f;
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool bidirectional = c == 0x061c || c == 0x200e || c == 0x200f ||
                               (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    return c0OrDel || c1 || separator || bidirectional;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // F0 90 starts at U+10000, the first code point that needs four bytes, and F4 8F ends at
        // U+10FFFF.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length is tested first, so that the second byte is read only when the text holds it.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Patch texts are mostly ASCII, which needs no look at its sequences.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// One invalid sequence makes the whole text count as Windows-1252: in C3 A9 FF the first two bytes
// become two characters, not one.
std::string Utf8FromWindows1252(std::string_view text) {
    if (IsValidUtf8(text))
        return std::string(text);
    std::string utf8;
    utf8.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        AppendUtf8(utf8, byte >= 0x80 && byte <= 0x9f ? kWindows1252High[byte - 0x80] : byte);
    }
    return utf8;
}

TextCharacter CharacterAt(std::string_view text, std::size_t at) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // The byte is 0x80 or more here, since ASCII has length 1. Returning one byte, not none,
        // keeps a loop over the text moving.
        return {text.substr(at, 1), false, byte <= 0x9f, byte};
    }
    const std::string_view bytes = text.substr(at, length);
    const char32_t codePoint = DecodeUtf8(bytes);
    return {bytes, true, IsControl(codePoint), codePoint};
}

// A control becomes one "?" however many bytes it has, and tabs and line breaks count as controls.
// Stray bytes from 0xA0 on are copied unchanged, so the result may still not be valid UTF-8.
std::string WithoutControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const TextCharacter character = CharacterAt(text, at);
        if (character.control)
            shown += '?';
        else
            shown.append(character.bytes);
        at += character.bytes.size();
    }
    return shown;
}

} // namespace kestrum
