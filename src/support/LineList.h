#pragma once
// An ordered list of 8-bit text lines, loaded whole from a text file and saved
// back with CR LF after every line. A NUL byte is an ordinary byte of its line.

#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

class LineList {
public:
    // Replaces the whole contents with the lines of the file.
    // Throws Error("Cannot open file <name>"), or Error("Stream read error") when
    // the file opens but reading it fails part way; the list is then unchanged.
    void LoadFromTextFile(const std::string& fileName);
    // Writes every line followed by CR LF, replacing the file safely (SafeFile.h).
    // Throws Error("Cannot create file <name>") when the file may not be created
    // or written, Error("Stream write error") when writing stops short.
    void SaveToTextFile(const std::string& fileName) const;

    // The same cutting and joining rules in memory.
    void SetText(std::string_view text);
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
