#pragma once
// Letter case as the file formats and the file systems we meet know it: only
// the letters a to z have another case; every other byte (UTF-8 and 8-bit code
// pages included) stands for itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

constexpr bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// The value of a hexadecimal digit in either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Orders names without regard to case (a to z only; other bytes by their
// unsigned value), ties by their exact bytes, so that the order is total.
bool NameLessNoCase(std::string_view a, std::string_view b);
void SortNamesNoCase(std::vector<std::string>& names);

} // namespace kestrum
