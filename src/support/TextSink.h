#pragma once
// Where text goes when it is made piece by piece: a file being written, or a
// string in memory. The pieces are written in order, each of any size.

#include <string>
#include <string_view>

namespace kestrum {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Write(std::string_view piece) = 0;
};

// Collects the pieces in a string.
class StringSink : public TextSink {
public:
    void Write(std::string_view piece) override { text.append(piece); }
    std::string text;
};

} // namespace kestrum
