#pragma once
// JSON for kestrum-info's lines, written by hand: the keys keep the order of
// the table's columns (a Qt JSON object would sort them), and a line holds no
// byte that could act on a terminal.

#include <string>
#include <string_view>

namespace kestrum {

// The text, which must be UTF-8, as a JSON string: quotes and backslashes
// escaped, every control character (C0, DEL and C1) as \uXXXX or its short
// form, and U+2028 and U+2029 escaped as JavaScript needs them.
std::string JsonString(std::string_view utf8);

} // namespace kestrum
