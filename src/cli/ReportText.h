#pragma once
// How the command-line programs print what comes from the file system: a path
// or a version may hold bytes that would break the one-line-a-file report or
// drive the terminal (a line break, an escape sequence).

#include <string>
#include <string_view>

namespace kestrum {

// Whether QuotedPath leaves bytes that are not UTF-8 as they are (as a
// terminal shows them) or escapes them too (for output that must be UTF-8).
enum class NonUtf8Bytes { AsTheyAre, Escaped };

// The path as it is, unless it holds a control character (a byte below 0x20,
// DEL, or a C1 control: U+0080 to U+009F in UTF-8, or a byte 0x80 to 0x9F that
// is not part of UTF-8) or begins with "$'". Such a path is printed whole in the
// shell's $'...' form, as GNU ls prints it: \a \b \t \n \v \f \r for those
// characters, any other control byte as \ooo in octal, \\ and \' for the
// backslash and the quote, every other byte as it is. With
// NonUtf8Bytes::Escaped, any byte that is not part of UTF-8 counts as a
// control byte.
std::string QuotedPath(std::string_view path, NonUtf8Bytes nonUtf8 = NonUtf8Bytes::AsTheyAre);

// The text with every control character replaced by "?".
std::string WithoutControls(std::string_view text);

// "PROGRAM: PATH: MESSAGE", for standard error: the path quoted, also where
// the message names it, and no other control character let through.
std::string ErrorLine(std::string_view program, const std::string& path, std::string message);

} // namespace kestrum
