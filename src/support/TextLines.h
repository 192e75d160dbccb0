#pragma once
// Cutting 8-bit text into lines, the one rule every text file of the program is
// read by. A line ends at CR, at LF, or at CR LF: behind the end one CR and then
// one LF are passed over, so LF CR ends two lines with an empty one between
// them. A line end at the very end of the text adds no empty line, and a NUL is
// an ordinary byte of its line.
//
// A visitor takes each line as a std::string_view, valid only during the call.
// It may return void, or bool: false stops the cutting there.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace kestrum {

namespace text_lines {

template <class Visit> bool CallVisitor(Visit& visit, std::string_view line) {
    if constexpr (std::is_void_v<std::invoke_result_t<Visit&, std::string_view>>) {
        visit(line);
        return true;
    } else {
        return static_cast<bool>(visit(line));
    }
}

// The first CR or LF from p on, or end. Lines of a patch are short, so a
// library search set up for every line would cost more than it saves; eight
// bytes are looked at together instead, where a byte of the word that equals
// CR or LF makes a zero byte in its exclusive or with either.
inline const char* FindLineEnd(const char* p, const char* end) {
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

} // namespace text_lines

// Where the line end that starts at `at` stops (`at` itself when none starts there).
constexpr std::size_t SkipLineEnd(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return at;
}

// The lines of a whole text one at a time, for readers that stop early.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // The next line, without its line end; false when the text is used up.
    bool Next(std::string_view& line) {
        if (at_ == text_.size())
            return false;
        const char* const start = text_.data() + at_;
        const char* const lineEnd = text_lines::FindLineEnd(start, text_.data() + text_.size());
        line = std::string_view(start, static_cast<std::size_t>(lineEnd - start));
        at_ = SkipLineEnd(text_, static_cast<std::size_t>(lineEnd - text_.data()));
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Visits every line of a whole text. Returns false when the visitor stopped it.
template <class Visit> bool ForEachLine(std::string_view text, Visit&& visit) {
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.Next(line)) {
        if (!text_lines::CallVisitor(visit, line))
            return false;
    }
    return true;
}

// The same rule over a text that arrives in pieces (a file read a block at a
// time): pieces may end anywhere, even between the CR and the LF of one line
// end, and the lines come out exactly as ForEachLine gives them for the whole
// text. Only a line that runs over the end of a piece is copied.
class LineCutter {
public:
    // Visits every line that the piece completes. Returns false when the
    // visitor stopped; the cutter must then not be fed again.
    template <class Visit> bool Feed(std::string_view piece, Visit&& visit);
    // Visits the last line when the text did not end with a line end.
    template <class Visit> bool Finish(Visit&& visit);

private:
    std::string partial_;       // the start of a line that the last piece did not end
    bool lineFeedOwed_ = false; // the last piece ended in a CR: a leading LF belongs to it
};

template <class Visit> bool LineCutter::Feed(std::string_view piece, Visit&& visit) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    if (p < end && lineFeedOwed_) {
        lineFeedOwed_ = false;
        if (*p == '\n')
            ++p;
    }
    while (p < end) {
        const char* lineEnd = text_lines::FindLineEnd(p, end);
        if (lineEnd == end) {
            partial_.append(p, end);
            return true;
        }
        bool goOn = true;
        if (partial_.empty()) {
            goOn = text_lines::CallVisitor(
                visit, std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
        } else {
            partial_.append(p, lineEnd);
            goOn = text_lines::CallVisitor(visit, std::string_view(partial_));
            partial_.clear();
        }
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end)
                lineFeedOwed_ = true;
            else if (*p == '\n')
                ++p;
        }
        if (!goOn)
            return false;
    }
    return true;
}

template <class Visit> bool LineCutter::Finish(Visit&& visit) {
    lineFeedOwed_ = false;
    if (partial_.empty())
        return true;
    const bool goOn = text_lines::CallVisitor(visit, std::string_view(partial_));
    partial_.clear();
    return goOn;
}

} // namespace kestrum
