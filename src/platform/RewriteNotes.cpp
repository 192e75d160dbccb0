/*
 * Turns an Intent into text and back: a heading line, then one record of path, device and inode.
 * Parsing checks the heading, the final newline, the field count and both numbers in turn, and
 * yields nothing at the first mismatch.
 */
#include "platform/RewriteNotes.h"

#include "support/RecordFields.h"

#include <charconv>

namespace kestrum::rewrite_notes {

namespace {

constexpr std::string_view kHeading = "Kestrum rewrite in place 1";

// The number must fill the whole text and fit the type: "12x" stops at the x and is refused, as
// are an empty text and an overflow.
template <class Number> std::optional<Number> NumberOf(const std::string& text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace

std::string FormatIntent(const Intent& intent) {
    return std::string(kHeading) + "\n" +
           JoinRecord({intent.path, std::to_string(intent.device), std::to_string(intent.inode)});
}

std::optional<Intent> ParseIntent(std::string_view text) {
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos || text.substr(0, lineEnd) != kHeading)
        return std::nullopt;
    std::string_view record = text.substr(lineEnd + 1);
    if (record.empty() || record.back() != '\n')
        return std::nullopt; // cut short while it was written
    record.remove_suffix(1);
    const auto fields = SplitRecord(record);
    if (!fields || fields->size() != 3 || (*fields)[0].empty())
        return std::nullopt;
    const auto device = NumberOf<dev_t>((*fields)[1]);
    const auto inode = NumberOf<ino_t>((*fields)[2]);
    if (!device || !inode)
        return std::nullopt;
    return Intent{(*fields)[0], *device, *inode};
}

} // namespace kestrum::rewrite_notes
