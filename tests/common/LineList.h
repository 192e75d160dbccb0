#pragma once
// An ordered list of 8-bit text lines: cut from a text by the rule of
// support/TextLines.h and joined again with CR LF after every line. A NUL byte
// is an ordinary byte of its line.
//
// No program uses it: the programs convert a patch as it is read, a block at a
// time. It is here as the plain way of doing the same, whole text in, whole
// list out, so that the fuzzer, the archive sweep and the tests can check the
// streamed conversion against it (common/LineListConversion.h). Loading from and
// saving to a file are in common/LineListFiles.h.

#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

class LineList {
public:
    // Replaces the whole contents with the lines of the text.
    void SetText(std::string_view text);
    // Every line followed by CR LF; empty for an empty list.
    std::string Text() const;

    int LineCount() const { return static_cast<int>(lines_.size()); }
    // Each throws Error("List index out of bounds (<index>)") for an index outside
    // 0..count-1 (InsertLine: 0..count) and leaves the list unchanged.
    const std::string& LineAt(int index) const;
    void ReplaceLine(int index, std::string line);
    void InsertLine(int index, std::string line);

private:
    std::vector<std::string> lines_;
};

} // namespace kestrum
