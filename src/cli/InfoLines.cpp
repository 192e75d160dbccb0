#include "cli/InfoLines.h"

#include "cli/JsonText.h"
#include "cli/ReportText.h"
#include "support/Utf8Text.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

namespace kestrum {

namespace {

// The values a column holds. Text is the patch's bytes, not yet UTF-8; a fact
// the patch lacks is an empty optional.
struct PathValue {
    std::string bytes;
};
using Text = std::optional<std::string>;
using Number = std::optional<int>;
using TextList = std::vector<std::string>;
using Value = std::variant<PathValue, Text, bool, Number, TextList>;

struct Column {
    const char* name;
    Value value;
};

std::vector<Column> Columns(const std::string& path, const PatchInfo& info) {
    const auto count = [](std::size_t n) { return Number(static_cast<int>(n)); };
    return {
        {"path", PathValue{path}},
        {"version", Text(info.version)},
        {"needs_converting", info.needsConverting},
        {"voices", Number(info.voices)},
        {"poly_modules", count(info.poly.modules.size())},
        {"common_modules", count(info.common.modules.size())},
        {"poly_cables", count(info.poly.cables.size())},
        {"common_cables", count(info.common.cables.size())},
        {"knobs", Number(info.knobAssignments)},
        {"controllers", Number(info.controllerAssignments)},
        {"problems", info.problems},
        {"notes", Text(std::string(FirstNotesLine(info.notes)))},
    };
}

template <class... Visits> struct Overloaded : Visits... { using Visits::operator()...; };
template <class... Visits> Overloaded(Visits...) -> Overloaded<Visits...>;

// The items of a list in one field: joined by " | ", a "|" of an item's own
// shown as "?", so that the items can be told apart again.
template <class Text> std::string JoinedListItems(const TextList& list, const Text& text) {
    std::string joined;
    for (const std::string& item : list) {
        std::string shown = text(item);
        std::replace(shown.begin(), shown.end(), kListSeparator[1], '?');
        joined += (joined.empty() ? "" : kListSeparator) + shown;
    }
    return joined;
}

std::string TableField(const Value& value) {
    const auto text = [](const std::string& bytes) {
        return WithoutControls(Utf8FromWindows1252(bytes));
    };
    return std::visit(Overloaded{
                          [](const PathValue& path) { return QuotedPath(path.bytes); },
                          [&](const Text& t) { return t ? text(*t) : std::string(); },
                          [](bool yes) { return std::string(yes ? "yes" : "no"); },
                          [](const Number& n) { return n ? std::to_string(*n) : std::string(); },
                          [&](const TextList& list) { return JoinedListItems(list, text); },
                      },
                      value);
}

template <class Field>
std::string TabSeparated(const std::vector<Column>& columns, const Field& field) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += field(columns[i]);
    }
    return line;
}

std::string JsonPath(const std::string& path) {
    if (IsValidUtf8(path) && !path.starts_with("$'"))
        return JsonString(path);
    return JsonString(QuotedPath(path));
}

std::string JsonValue(const Value& value) {
    const auto text = [](const std::string& bytes) {
        return JsonString(Utf8FromWindows1252(bytes));
    };
    return std::visit(Overloaded{
                          [](const PathValue& path) { return JsonPath(path.bytes); },
                          [&](const Text& t) { return t ? text(*t) : std::string("null"); },
                          [](bool yes) { return std::string(yes ? "true" : "false"); },
                          [](const Number& n) { return n ? std::to_string(*n) : "null"; },
                          [&](const TextList& list) {
                              std::string array = "[";
                              for (const std::string& item : list)
                                  array += (array.size() > 1 ? "," : "") + text(item);
                              return array + "]";
                          },
                      },
                      value);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimBlanks(std::string_view line) {
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

} // namespace

std::string InfoTableHeader() {
    return TabSeparated(Columns({}, PatchInfo{}),
                        [](const Column& column) { return std::string(column.name); });
}

std::string InfoTableLine(const std::string& path, const PatchInfo& info) {
    return TabSeparated(Columns(path, info),
                        [](const Column& column) { return TableField(column.value); });
}

std::string InfoJsonLine(const std::string& path, const PatchInfo& info) {
    std::string line = "{";
    for (const Column& column : Columns(path, info)) {
        if (line.size() > 1)
            line += ',';
        line += JsonString(column.name) + ":" + JsonValue(column.value);
    }
    return line + "}";
}

std::string_view FirstNotesLine(std::string_view notes) {
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        const std::string_view line = TrimBlanks(notes.substr(0, end));
        if (!line.empty() || end == std::string_view::npos)
            return line;
        notes.remove_prefix(end + 1);
    }
    return notes;
}

} // namespace kestrum
