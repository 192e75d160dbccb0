#include "support/LineList.h"

#include <cstring>

#include "support/Error.h"
#include "support/SafeFile.h"

namespace kestrum {

namespace {

[[noreturn]] void ThrowIndexError(int index) {
    throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

// Finds line ends in one pass. LF is looked for with memchr over long runs and
// remembered, so that a text with CR line ends alone is not scanned again for
// every line; a CR can then only stand before the next LF.
class LineBreakFinder {
public:
    LineBreakFinder(const char* begin, const char* end) : end_(end), nextLf_(begin), known_(false) {}

    // The first CR or LF in [from, end), or end.
    const char* Next(const char* from) {
        if (!known_ || (nextLf_ != end_ && nextLf_ < from)) {
            known_ = true;
            auto lf = std::memchr(from, '\n', static_cast<std::size_t>(end_ - from));
            nextLf_ = lf ? static_cast<const char*>(lf) : end_;
        }
        auto cr = std::memchr(from, '\r', static_cast<std::size_t>(nextLf_ - from));
        return cr ? static_cast<const char*>(cr) : nextLf_;
    }

private:
    const char* end_;
    const char* nextLf_;
    bool known_;
};

// How many lines the text will give, near enough to size the list once: growing
// a list of millions of lines step by step costs more than this quick count.
std::size_t EstimatedLineCount(std::string_view text) {
    auto count = [text](char end) {
        std::size_t n = 0;
        const char* p = text.data();
        const char* stop = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, end, static_cast<std::size_t>(stop - p))))) {
            ++n;
            ++p;
        }
        return n;
    };
    std::size_t lineFeeds = count('\n');
    return (lineFeeds > 0 ? lineFeeds : count('\r')) + 1;
}

} // namespace

void LineList::LoadFromTextFile(const std::string& fileName) {
    std::string content;
    try {
        content = ReadFileContents(fileName);
    } catch (const FileReadFailure& failure) {
        if (failure.stage == FileReadFailure::Stage::Read) throw Error("Stream read error");
        throw Error("Cannot open file " + fileName);
    }
    SetText(content);
}

void LineList::SaveToTextFile(const std::string& fileName) const {
    try {
        ReplaceFileContents(fileName, Text());
    } catch (const FileReplaceFailure& failure) {
        switch (failure.stage) {
        case FileReplaceFailure::Stage::CheckTarget:
        case FileReplaceFailure::Stage::Create:
            throw Error("Cannot create file " + fileName);
        case FileReplaceFailure::Stage::Write:
        case FileReplaceFailure::Stage::Commit:
            break;
        }
        throw Error("Stream write error");
    }
}

// A line ends at CR, at LF, or at CR LF. Behind the end one CR and then one LF
// are passed over, so LF CR ends two lines with an empty one between them. A
// line end at the very end of the text adds no empty line.
void LineList::SetText(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(EstimatedLineCount(text));
    const char* p = text.data();
    const char* end = p + text.size();
    LineBreakFinder finder(p, end);
    while (p < end) {
        const char* lineEnd = finder.Next(p);
        lines.emplace_back(p, lineEnd);
        p = lineEnd;
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
    }
    lines_ = std::move(lines);
}

std::string LineList::Text() const {
    std::size_t size = 0;
    for (const std::string& line : lines_) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

const std::string& LineList::LineAt(int index) const {
    if (index < 0 || index >= LineCount()) ThrowIndexError(index);
    return lines_[static_cast<std::size_t>(index)];
}

void LineList::ReplaceLine(int index, std::string line) {
    if (index < 0 || index >= LineCount()) ThrowIndexError(index);
    lines_[static_cast<std::size_t>(index)] = std::move(line);
}

void LineList::InsertLine(int index, std::string line) {
    if (index < 0 || index > LineCount()) ThrowIndexError(index);
    lines_.insert(lines_.begin() + index, std::move(line));
}

} // namespace kestrum
