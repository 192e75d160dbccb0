#pragma once
// The comparisons by which the conversion recognises the lines of a patch. Each
// looks at the line as if it were upper-cased, where only the letters a to z
// change, and none trims blanks. The text compared against is given in capitals.

#include "support/AsciiText.h"

#include <string_view>

namespace kestrum {

constexpr bool BeginsWithUpper(std::string_view line, std::string_view upperText) {
    if (line.size() < upperText.size())
        return false;
    for (std::size_t i = 0; i < upperText.size(); ++i) {
        if (AsciiUpper(line[i]) != upperText[i])
            return false;
    }
    return true;
}

constexpr bool EqualsUpper(std::string_view line, std::string_view upperText) {
    return line.size() == upperText.size() && BeginsWithUpper(line, upperText);
}

constexpr bool ContainsUpper(std::string_view line, std::string_view upperText) {
    if (upperText.empty())
        return true;
    for (std::size_t at = 0; at + upperText.size() <= line.size(); ++at) {
        if (BeginsWithUpper(line.substr(at), upperText))
            return true;
    }
    return false;
}

} // namespace kestrum
