#pragma once
// JSON for kestrum-info's lines, written by hand: the keys keep the order of
// the table's columns (a Qt JSON object would sort them), and a line holds no
// character that could act on a terminal or turn the line around on screen.

#include <string>
#include <string_view>

namespace kestrum {

// The text, which should be UTF-8, as a JSON string: quotes and backslashes
// escaped, every control character (TextCharacter::control: C0, DEL, C1, the
// line and paragraph separators, the bidirectional formatting characters) as
// \uXXXX or its short form. A byte that is not part of UTF-8 is given as the
// character of its number, so that the line stays valid.
std::string JsonString(std::string_view utf8);

} // namespace kestrum
