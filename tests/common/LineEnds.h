#pragma once
// What a load and save through LineList must make of a text.

#include <string>

namespace kestrum::test {

// The text with every line end (CR LF, LF or a lone CR) made CR LF, and a CR LF
// after the last line.
inline std::string WithCrLfEnds(const std::string& text) {
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        expected +=
            (text[i] == '\r' || text[i] == '\n') ? std::string("\r\n") : std::string(1, text[i]);
    }
    if (!expected.empty() && !expected.ends_with("\r\n"))
        expected += "\r\n";
    return expected;
}

} // namespace kestrum::test
