#pragma once
// An ordered list of 8-bit text lines, loaded whole from a text file and saved
// back with CR LF after every line. A NUL byte is an ordinary byte of its line.

#include <bit>
#include <cstdint>
#include <cstring>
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
// line end at the very end of the text adds no empty line.
//
// The cursor cuts the lines one at a time, for readers that stop early.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : p_(text.data()), end_(p_ + text.size()) {}

    // The next line, without its line end; false when the text is used up.
    bool Next(std::string_view& line) {
        if (p_ == end_)
            return false;
        const char* lineEnd = FindLineEnd(p_, end_);
        line = std::string_view(p_, static_cast<std::size_t>(lineEnd - p_));
        p_ = lineEnd;
        if (p_ < end_ && *p_ == '\r')
            ++p_;
        if (p_ < end_ && *p_ == '\n')
            ++p_;
        return true;
    }

private:
    // The first CR or LF from p on, or end. Lines of a patch are short, so a
    // library search set up for every line would cost more than it saves;
    // eight bytes are looked at together instead, where a byte of the word
    // that equals CR or LF makes a zero byte in its exclusive or with either.
    static const char* FindLineEnd(const char* p, const char* end) {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kOnes = 0x0101010101010101;
            constexpr std::uint64_t kHighBits = 0x8080808080808080;
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                const std::uint64_t cr = word ^ (kOnes * '\r');
                const std::uint64_t lf = word ^ (kOnes * '\n');
                // The lowest marked byte is the first zero byte of either.
                const std::uint64_t marked =
                    ((cr - kOnes) & ~cr & kHighBits) | ((lf - kOnes) & ~lf & kHighBits);
                if (marked != 0)
                    return p + std::countr_zero(marked) / 8;
                p += 8;
            }
        }
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        return p;
    }

    const char* p_;
    const char* end_;
};

template <class Visit> void LineList::ForEachLine(std::string_view text, Visit&& visit) {
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.Next(line))
        visit(line);
}

} // namespace kestrum
