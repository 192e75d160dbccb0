/*
 * Keeps a text as a vector of owned lines. SetText fills a second vector and then swaps it in,
 * while Text measures its result before appending. The index methods check their range before they
 * touch the vector.
 */
#include "common/LineList.h"

#include "support/Error.h"
#include "support/TextLines.h"

#include <cstring>

namespace kestrum {

namespace {

[[noreturn]] void ThrowIndexError(int index) {
    throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

// How many lines the text will give, near enough to size the list once: growing
// a list of millions of lines step by step costs more than this quick count.
std::size_t EstimatedLineCount(std::string_view text) {
    auto count = [text](char end) {
        std::size_t n = 0;
        const char* p = text.data();
        const char* stop = p + text.size();
        while ((p = static_cast<const char*>(
                    std::memchr(p, end, static_cast<std::size_t>(stop - p))))) {
            ++n;
            ++p;
        }
        return n;
    };
    // A CR LF counts once, by its LF; CRs count only in a text without LF. The 1 allows for a last
    // line without an end: "a\r\nb" gives 1 + 1 = 2.
    std::size_t lineFeeds = count('\n');
    return (lineFeeds > 0 ? lineFeeds : count('\r')) + 1;
}

} // namespace

void LineList::SetText(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(EstimatedLineCount(text));
    ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    // Moved in last, so an exception while cutting leaves the old list, and the text may even view
    // one of its lines.
    lines_ = std::move(lines);
}

std::string LineList::Text() const {
    // Two extra bytes per line for CR LF: "ab" and "" give 4 + 2 = 6.
    std::size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

const std::string& LineList::LineAt(int index) const {
    if (index < 0 || index >= LineCount())
        ThrowIndexError(index);
    return lines_[static_cast<std::size_t>(index)];
}

void LineList::ReplaceLine(int index, std::string line) {
    if (index < 0 || index >= LineCount())
        ThrowIndexError(index);
    lines_[static_cast<std::size_t>(index)] = std::move(line);
}

void LineList::InsertLine(int index, std::string line) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > LineCount())
        ThrowIndexError(index);
    lines_.insert(lines_.begin() + index, std::move(line));
}

} // namespace kestrum
