/*
 * Compares names in upper case byte by byte; a name that begins another sorts first.
 */
#include "support/AsciiText.h"

#include <algorithm>

namespace kestrum {

bool NameLessNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Plain char may be signed, which would sort UTF-8 bytes before the letters. Folding
        // upwards puts "_" (95) after "Z" (90).
        const auto fa = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto fb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void SortNamesNoCase(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameLessNoCase(a, b); });
}

} // namespace kestrum
