/*
 * Turns one patch's facts into named columns and lets the report functions render them as a table
 * line or a JSON object. Header, table and JSON share the one column list, so a column added there
 * appears in all three. The notes are first cut down to a single line.
 */
#include "cli/InfoLines.h"

#include "cli/ReportColumns.h"

namespace kestrum {

namespace {

report::Columns Columns(const std::string& path, const PatchInfo& info) {
    using namespace report;
    const auto count = [](std::size_t n) { return Number(static_cast<long long>(n)); };
    // A missing value becomes an empty Number, which keeps it apart from a real 0.
    const auto number = [](std::optional<int> n) { return n ? Number(*n) : Number(); };
    return {
        {"path", Path{path}},
        {"version", Text(info.version)},
        {"needs_converting", YesNo(info.needsConverting)},
        {"voices", number(info.voices)},
        {"poly_modules", count(info.poly.modules.size())},
        {"common_modules", count(info.common.modules.size())},
        {"poly_cables", count(info.poly.cables.size())},
        {"common_cables", count(info.common.cables.size())},
        {"knobs", number(info.knobAssignments)},
        {"controllers", number(info.controllerAssignments)},
        {"problems", info.problems},
        {"notes", Text(std::string(FirstNotesLine(info.notes)))},
    };
}

// The carriage return counts as blank, so lines ended by "\r\n" lose it when trimmed.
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
    return report::TableHeader(Columns({}, PatchInfo{}));
}

std::string InfoTableLine(const std::string& path, const PatchInfo& info) {
    return report::TableLine(Columns(path, info));
}

std::string InfoJsonLine(const std::string& path, const PatchInfo& info) {
    return report::JsonLine(Columns(path, info));
}

// Returns a view into the caller's notes, valid only as long as they are. For "\r\n Lead \nBass"
// the first line trims to nothing and is dropped, and the second gives "Lead".
std::string_view FirstNotesLine(std::string_view notes) {
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        const std::string_view line = TrimBlanks(notes.substr(0, end));
        // Without a further line end this is the last line, returned even if empty; going on would
        // add 1 to npos.
        if (!line.empty() || end == std::string_view::npos)
            return line;
        notes.remove_prefix(end + 1);
    }
    return notes;
}

} // namespace kestrum
