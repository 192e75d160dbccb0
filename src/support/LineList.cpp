#include "support/LineList.h"

#include <cstring>

#include "support/Error.h"
#include "support/SafeFile.h"

namespace kestrum {

namespace {

[[noreturn]] void ThrowIndexError(int index) {
    throw Error("List index out of bounds (" + std::to_string(index) + ")");
}

// The first CR or LF at or after `from`, or `end`. Lines of a patch are short,
// so a plain loop beats a library search that has to be set up for every line.
const char* NextLineBreak(const char* from, const char* end) {
    while (from < end && *from != '\r' && *from != '\n') ++from;
    return from;
}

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
    while (p < end) {
        const char* lineEnd = NextLineBreak(p, end);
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
