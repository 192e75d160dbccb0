#pragma once
// How the command-line programs print what comes from the file system: a path
// or a version may hold bytes that would break the one-line-a-file report,
// drive the terminal (a line break, an escape sequence) or turn the line
// around on the screen (a bidirectional override).

#include "support/Utf8Text.h"

#include <string>
#include <string_view>

namespace kestrum {

// The path as it is, unless it is empty, begins with "$'", or holds a control
// character (TextCharacter::control: C0, DEL, C1, the line and paragraph
// separators and the bidirectional formatting characters) or a byte that is
// not part of UTF-8. Such a path is printed whole in the shell's $'...' form,
// as GNU ls prints it: \a \b \t \n \v \f \r for those characters, every other
// byte of a control character or of bytes that are not UTF-8 as \ooo in octal,
// \\ and \' for the backslash and the quote, every other byte as it is. The
// empty path is $''.
std::string QuotedPath(std::string_view path);

// "PROGRAM: PATH: MESSAGE", for standard error: the path quoted, also where
// the message names it, and no other control character let through.
std::string ErrorLine(std::string_view program, const std::string& path, std::string message);

} // namespace kestrum
