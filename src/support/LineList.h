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

    // The same rules for code that works on the text of a file without holding
    // its lines one by one (converting thousands of files): the whole file with
    // LoadFromTextFile's failures, a file replaced by text with SaveToTextFile's
    // failures, and each line of a text, cut as SetText cuts it.
    static std::string ReadTextFile(const std::string& fileName);
    static void WriteTextFile(const std::string& fileName, std::string_view text);
    template <class Visit> static void ForEachLine(std::string_view text, Visit&& visit);

    int LineCount() const { return static_cast<int>(lines_.size()); }
    // Each throws Error("List index out of bounds (<index>)") for an index outside
    // 0..count-1 (InsertLine: 0..count) and leaves the list unchanged.
    const std::string& LineAt(int index) const;
    void ReplaceLine(int index, std::string line);
    void InsertLine(int index, std::string line);

private:
    std::vector<std::string> lines_;
};

// A line ends at CR, at LF, or at CR LF. Behind the end one CR and then one LF
// are passed over, so LF CR ends two lines with an empty one between them. A
// line end at the very end of the text adds no empty line. Lines of a patch are
// short, so a plain loop beats a library search set up for every line.
template <class Visit> void LineList::ForEachLine(std::string_view text, Visit&& visit) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        visit(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        p = lineEnd;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
}

} // namespace kestrum
