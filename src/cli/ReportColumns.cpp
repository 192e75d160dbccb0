/*
 * Renders named, typed columns as a header, a tab-separated line or a JSON object. TabSeparated
 * builds the first two and takes each field from the function it is given; JsonLine pairs each
 * name with its JsonValue. TableField and JsonValue each choose the form by the kind the variant
 * holds, so a kind added to Value needs a branch in both.
 */
#include "cli/ReportColumns.h"

#include "cli/JsonText.h"
#include "cli/ReportText.h"
#include "support/Utf8Text.h"

#include <algorithm>

namespace kestrum::report {

namespace {

// Gathers several lambdas into one object whose call operators overload each other, so that
// std::visit picks the branch by the type held. The guide below deduces the bases from the lambdas
// given.
template <class... Visits> struct Overloaded : Visits... { using Visits::operator()...; };
template <class... Visits> Overloaded(Visits...) -> Overloaded<Visits...>;

// The items of a list in one field: joined by " | ", a "|" of an item's own
// shown as "?", so that the items can be told apart again.
template <class Item> std::string Joined(const std::vector<std::string>& items, Item&& item) {
    std::string joined;
    for (const std::string& each : items) {
        std::string shown = item(each);
        // Index 1 of the separator is the bar itself, so the items "a|b" and "c" become "a?b | c".
        std::replace(shown.begin(), shown.end(), kListSeparator[1], '?');
        joined += (joined.empty() ? "" : kListSeparator) + shown;
    }
    return joined;
}

// A missing value gives an empty string rather than no field, so that later fields stay under
// their names in the header. For YesNo the optional is tested before its value: one that holds
// false prints "no", an empty one nothing.
std::string TableField(const Value& value) {
    const auto text = [](const std::string& bytes) {
        return WithoutControls(Utf8FromWindows1252(bytes));
    };
    const auto path = [](const std::string& bytes) { return QuotedPath(bytes); };
    return std::visit(
        Overloaded{
            [&](const Path& p) { return path(p.bytes); },
            [&](const Paths& p) {
                // A path keeps its "|": it must still name the file.
                std::string joined;
                for (const std::string& each : p.bytes)
                    joined += (joined.empty() ? "" : kListSeparator) + path(each);
                return joined;
            },
            [&](const Text& t) { return t ? text(*t) : std::string(); },
            [](const YesNo& yes) { return yes ? std::string(*yes ? "yes" : "no") : std::string(); },
            [](const Number& n) { return n ? std::to_string(*n) : std::string(); },
            [&](const TextList& list) { return Joined(list, text); },
        },
        value);
}

// A path that really begins with $' is quoted although it is valid UTF-8, because a reader could
// not otherwise tell it from one quoted for its bytes. A valid path with control characters goes
// to JsonString, which escapes them without loss.
std::string JsonPath(const std::string& path) {
    if (IsValidUtf8(path) && !path.starts_with("$'"))
        return JsonString(path);
    return JsonString(QuotedPath(path));
}

// A size above 1 means that an item already follows the bracket. This holds because each item
// brings at least its quotes, even for an empty string; an empty list gives [].
template <class Item> std::string JsonArray(const std::vector<std::string>& items, Item&& item) {
    std::string array = "[";
    for (const std::string& each : items)
        array += (array.size() > 1 ? "," : "") + item(each);
    return array + "]";
}

std::string JsonValue(const Value& value) {
    const auto text = [](const std::string& bytes) {
        return JsonString(Utf8FromWindows1252(bytes));
    };
    return std::visit(Overloaded{
                          [](const Path& p) { return JsonPath(p.bytes); },
                          [](const Paths& p) { return JsonArray(p.bytes, JsonPath); },
                          [&](const Text& t) { return t ? text(*t) : std::string("null"); },
                          [](const YesNo& yes) {
                              // The first test asks whether there is a value at all; only then may
                              // it be read.
                              return std::string(!yes ? "null" : *yes ? "true" : "false");
                          },
                          [](const Number& n) { return n ? std::to_string(*n) : "null"; },
                          [&](const TextList& list) { return JsonArray(list, text); },
                      },
                      value);
}

// The tab depends on the index and not on whether the line is still empty, so an empty first field
// keeps its tab and the second field stays in its own column.
template <class Field> std::string TabSeparated(const Columns& columns, const Field& field) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += field(columns[i]);
    }
    return line;
}

} // namespace

std::string TableHeader(const Columns& columns) {
    return TabSeparated(columns, [](const Column& column) { return std::string(column.name); });
}

std::string TableLine(const Columns& columns) {
    return TabSeparated(columns, [](const Column& column) { return TableField(column.value); });
}

// Keys come out in the order of the columns, and a name used twice would appear twice. A number
// and a missing value give a line such as {"a":1,"b":null}.
std::string JsonLine(const Columns& columns) {
    std::string line = "{";
    for (const Column& column : columns) {
        if (line.size() > 1)
            line += ',';
        line += JsonString(column.name) + ":" + JsonValue(column.value);
    }
    return line + "}";
}

} // namespace kestrum::report
