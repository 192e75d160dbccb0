#pragma once
// The lines the command-line programs print about patches: named columns of a
// few kinds of value, as tab-separated fields below a header line or as one
// JSON object with the columns' names as its keys, in their order.
//
// Text from a patch is Windows-1252 unless it is UTF-8 already, and is
// printed as UTF-8. In the table a control character in it shows as "?", a
// path is quoted as kestrum-convert quotes it, a missing value is an empty
// field, and the items of a list are joined by " | " (a "|" of an item's own
// shown as "?"). In JSON every string is
// valid UTF-8 and exact, a missing value is null, and a list is an array; a
// path that is not UTF-8, or that begins with $', is given in the shell's
// $'...' form with every byte that is not UTF-8 as \ooo, so that it still
// names the file.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrum::report {

// Between the items of a list in the table.
inline constexpr char kListSeparator[] = " | ";

struct Path {
    std::string bytes;
};
struct Paths {
    std::vector<std::string> bytes;
};
using Text = std::optional<std::string>; // bytes from a patch, not yet UTF-8
using YesNo = std::optional<bool>;
using Number = std::optional<long long>;
using TextList = std::vector<std::string>;
using Value = std::variant<Path, Paths, Text, YesNo, Number, TextList>;

struct Column {
    const char* name;
    Value value;
};

using Columns = std::vector<Column>;

// The names, tab-separated, without a line end.
std::string TableHeader(const Columns& columns);
std::string TableLine(const Columns& columns);
std::string JsonLine(const Columns& columns);

} // namespace kestrum::report
