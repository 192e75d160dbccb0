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

// Some editors put a UTF-8 byte-order mark before a text's first line. Our
// readers pass over it; a file rewritten keeps it where it was.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark
               ? text.substr(kUtf8ByteOrderMark.size())
               : text;
}

} // namespace kestrum
