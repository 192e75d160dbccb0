#pragma once
// Telling UTF-8 from other bytes, and making text of an older single-byte
// encoding into UTF-8. File names on Linux are bytes that are UTF-8 by
// convention only; the text inside patches is Windows-1252, which the
// editor on Windows writes, unless someone saved it as UTF-8 since.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum {

// The length of the valid UTF-8 sequence that starts at `at` (1 for an ASCII
// byte), or 0 when the byte there starts none: a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// The text as UTF-8: valid UTF-8 as it is, any other text read as Windows-1252
// (its five unassigned bytes as the C1 controls of the same numbers). This is
// how text from inside a patch is shown, in the window and on the command line.
std::string Utf8FromWindows1252(std::string_view text);

// One character of a text that may hold bytes that are not UTF-8.
struct TextCharacter {
    std::string_view bytes; // a valid UTF-8 sequence, or one byte that starts none
    bool utf8 = false;      // ASCII or valid UTF-8
    // It acts on the terminal or on the order of what is shown, instead of
    // showing: a C0 or C1 control (also a byte 0x80 to 0x9F outside UTF-8),
    // DEL, the line and paragraph separators U+2028 and U+2029, or a
    // bidirectional formatting character (U+061C, U+200E, U+200F, U+202A to
    // U+202E, U+2066 to U+2069), which could make a line read otherwise than
    // it is.
    bool control = false;
    char32_t codePoint = 0; // for UTF-8; else the byte's value
};

// The character that starts at `at`, which must lie inside the text.
TextCharacter CharacterAt(std::string_view text, std::size_t at);

// The text with every control character (TextCharacter::control) replaced by "?".
std::string WithoutControls(std::string_view text);

// Some editors put a UTF-8 byte-order mark before a text's first line. Our
// readers pass over it; a file rewritten keeps it where it was.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark
               ? text.substr(kUtf8ByteOrderMark.size())
               : text;
}

} // namespace kestrum
