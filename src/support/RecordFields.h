#pragma once
// The fields of the program's own state files (the notes an interrupted
// rewrite leaves, the undo journal): one record per line, its fields split by
// tabs. A path may hold any byte but NUL, so a field is written with the bytes
// that would break a line or a field, and "%" itself, as "%XX"; every other
// byte stands for itself, so that the files stay readable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

std::string EscapeField(std::string_view text);
// None when a "%" is not followed by two hex digits.
std::optional<std::string> UnescapeField(std::string_view field);

// The fields of one record line (without its line end), split at tabs and unescaped;
// none when a field is not well formed.
std::optional<std::vector<std::string>> SplitRecord(std::string_view line);
// The record line of `fields`, escaped and joined by tabs, with its "\n".
std::string JoinRecord(const std::vector<std::string>& fields);

} // namespace kestrum
