/*
 * Turns the events of an undoable run into record lines and reads such lines back into a Journal.
 * The writer functions each build text through JoinRecord and touch no file; Parse checks the
 * heading, splits the rest with SplitRecord and hands each whole line to Apply, which changes the
 * Journal built so far. Order matters: an entry's "kept" record has to come before its other
 * records, and a later record adds to what earlier ones set. Writers and Apply agree on field
 * positions only by convention, so a change to one needs the same change in the other.
 */
#include "platform/JournalRecords.h"

#include "support/RecordFields.h"

#include <charconv>

namespace kestrum::journal_records {

namespace {

// The whole field has to be the number: "12x", an empty field, a leading space or a value too
// large for the type all give nothing, where from_chars alone would accept the 12 of "12x".
template <class Number> std::optional<Number> NumberOf(const std::string& text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::string Text(std::int64_t number) {
    return std::to_string(number);
}

std::optional<LeftIdentity> ParseLeft(const std::vector<std::string>& fields) {
    // Kind, entry number, device, inode, size, then seconds and nanoseconds for each of the two
    // times: nine fields, in the order Left() writes them.
    if (fields.size() != 9)
        return std::nullopt;
    const auto device = NumberOf<std::uint64_t>(fields[2]);
    const auto inode = NumberOf<std::uint64_t>(fields[3]);
    const auto size = NumberOf<std::int64_t>(fields[4]);
    const auto modifiedS = NumberOf<std::int64_t>(fields[5]);
    const auto modifiedNs = NumberOf<long>(fields[6]);
    const auto changedS = NumberOf<std::int64_t>(fields[7]);
    const auto changedNs = NumberOf<long>(fields[8]);
    if (!device || !inode || !size || !modifiedS || !modifiedNs || !changedS || !changedNs)
        return std::nullopt;
    LeftIdentity left;
    left.device = *device;
    left.inode = *inode;
    left.size = *size;
    left.modified = {static_cast<time_t>(*modifiedS), *modifiedNs};
    left.changed = {static_cast<time_t>(*changedS), *changedNs};
    return left;
}

// Applies one record to the journal; false when it cannot be read.
bool Apply(const std::vector<std::string>& fields, Journal& journal) {
    const std::string& kind = fields[0];
    if (kind == "ended" || kind == "undone") {
        // "undone" has two meanings told apart by length: alone it marks the whole run, with a
        // number it marks one entry and is handled at the end.
        if (fields.size() == 1) {
            (kind == "ended" ? journal.ended : journal.undone) = true;
            return true;
        }
    }
    if (kind == "run" && fields.size() == 3) {
        const auto began = NumberOf<std::int64_t>(fields[1]);
        journal.began = began.value_or(0);
        journal.what = fields[2];
        return began.has_value();
    }
    if (kind == "bytes" && fields.size() == 2) {
        journal.bytes = NumberOf<std::uint64_t>(fields[1]);
        return journal.bytes.has_value();
    }
    if (fields.size() < 2)
        return false;
    const auto number = NumberOf<int>(fields[1]);
    if (!number || *number < 1)
        return false;
    // Entries are accepted only in unbroken order, so entry n always sits at index n - 1. After
    // "kept" 1, a "kept" 3 is refused because 2 is due, and a later "left" 3 is refused too, as 3
    // exceeds the one entry held.
    if (kind == "kept" && fields.size() == 3 &&
        *number == static_cast<int>(journal.entries.size()) + 1) {
        journal.entries.push_back({*number, fields[2], std::nullopt, std::nullopt, false, false});
        return true;
    }
    if (*number > static_cast<int>(journal.entries.size()))
        return false;
    Entry& entry = journal.entries[static_cast<std::size_t>(*number - 1)];
    if (kind == "linked" && fields.size() == 4) {
        const auto device = NumberOf<std::uint64_t>(fields[2]);
        const auto inode = NumberOf<std::uint64_t>(fields[3]);
        if (!device || !inode)
            return false;
        entry.linked = KeptInode{*device, *inode};
        return true;
    }
    if (kind == "left") {
        entry.left = ParseLeft(fields);
        return entry.left.has_value();
    }
    if (kind == "dropped" || kind == "undone") {
        (kind == "dropped" ? entry.dropped : entry.undone) = true;
        return fields.size() == 2;
    }
    return false;
}

// The system's timespec has no comparison of its own; LeftIdentity's needs this one. Nanoseconds
// count, so two changes within one second can still differ.
bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// The change time moves on a change of mode or owner as well, so such a change also makes the
// identity differ.
LeftIdentity LeftIdentity::Of(const struct stat& status) {
    LeftIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
    return identity;
}

bool LeftIdentity::operator==(const LeftIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

std::string HeadingAndRun(std::int64_t began, const std::string& what) {
    return std::string(kHeading) + "\n" + JoinRecord({"run", Text(began), what});
}

std::string Kept(int number, const std::string& path) {
    return JoinRecord({"kept", Text(number), path});
}

std::string Linked(int number, const KeptInode& kept) {
    return JoinRecord(
        {"linked", Text(number), std::to_string(kept.device), std::to_string(kept.inode)});
}

std::string Left(int number, const LeftIdentity& identity) {
    return JoinRecord({"left", Text(number), std::to_string(identity.device),
                       std::to_string(identity.inode), Text(identity.size),
                       Text(identity.modified.tv_sec), Text(identity.modified.tv_nsec),
                       Text(identity.changed.tv_sec), Text(identity.changed.tv_nsec)});
}

std::string Dropped(int number) {
    return JoinRecord({"dropped", Text(number)});
}

std::string UndoneEntry(int number) {
    return JoinRecord({"undone", Text(number)});
}

std::string Bytes(std::uint64_t bytes) {
    return JoinRecord({"bytes", std::to_string(bytes)});
}

std::string Ended() {
    return JoinRecord({"ended"});
}

std::string UndoneRun() {
    return JoinRecord({"undone"});
}

std::optional<Journal> Parse(const std::string& text) {
    const std::size_t headingEnd = text.find('\n');
    // The first line has to equal the heading in full; a longer line that merely starts with it is
    // refused.
    if (headingEnd == std::string::npos || text.compare(0, headingEnd, kHeading) != 0)
        return std::nullopt;
    Journal journal;
    for (std::size_t at = headingEnd + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A last line without its newline is dropped even if it looks readable: a byte count of
        // 1234 cut to 12 would otherwise pass as a valid number.
        if (end == std::string::npos)
            break; // cut short while it was written
        const auto fields = SplitRecord(std::string_view(text).substr(at, end - at));
        // Apply reads the first field unchecked, hence the test for empty. Its result is not used,
        // so a refused line does not stop the ones after it.
        if (fields && !fields->empty())
            Apply(*fields, journal);
        at = end + 1;
    }
    return journal;
}

std::string OriginalName(int number) {
    return std::to_string(number) + ".pch";
}

} // namespace kestrum::journal_records
