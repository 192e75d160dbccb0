/*
 * Builds the output lines for patches and duplicate groups by first turning each into a list of
 * named columns and then handing that list to the report functions. Table header, table line and
 * JSON object of a patch come from the same list, so their names and order agree. A group has two
 * shapes: one table line per patch, or a single JSON object holding all the paths.
 */
#include "cli/FindLines.h"

#include "cli/ReportColumns.h"

namespace kestrum {

namespace {

// Splits at spaces; a run of spaces gives no empty word. "Osc  Filter" gives "Osc" and "Filter":
// the second space is found at its own start, so nothing is added.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        // After the last word this passes the text's size, which ends the loop.
        at = end + 1;
    }
    return words;
}

report::Columns Columns(const IndexedPatch& patch) {
    using namespace report;
    // The counts are plain numbers, so without this test an unreadable patch would show them as 0
    // rather than as missing.
    const bool read = !patch.unreadable;
    const auto number = [read](long long n) { return read ? Number(n) : Number(); };
    return {
        {"path", Path{patch.path}},
        {"version", Text(patch.version)},
        {"needs_converting", read ? YesNo(patch.needsConverting) : YesNo()},
        {"voices", patch.voices ? Number(*patch.voices) : Number()},
        {"poly_modules", number(patch.polyModules)},
        {"common_modules", number(patch.commonModules)},
        {"poly_cables", number(patch.polyCables)},
        {"common_cables", number(patch.commonCables)},
        {"module_types", Words(patch.moduleNames)},
        {"name", read && !patch.name.empty() ? Text(patch.name) : Text()},
        {"fingerprint", patch.fingerprint ? Text(patch.fingerprint->Hex()) : Text()},
        {"unreadable", Text(patch.unreadable)},
    };
}

// The columns of a group: with `path`, for that patch's line of the table;
// without, for the group's JSON object.
report::Columns GroupColumns(const DuplicateGroup& group, const std::string* path) {
    using namespace report;
    Paths paths;
    // The list of paths is gathered only for JSON; a table line carries its one path.
    if (path == nullptr) {
        for (const IndexedPatch& patch : group.patches)
            paths.bytes.push_back(patch.path);
    }
    return {
        {"fingerprint", Text(group.fingerprint.Hex())},
        {"copies", Number(static_cast<long long>(group.patches.size()))},
        path != nullptr ? Column{"path", Path{*path}} : Column{"paths", std::move(paths)},
    };
}

} // namespace

std::string FoundTableHeader() {
    // An empty patch will do, as the header needs only the column names.
    return report::TableHeader(Columns(IndexedPatch{}));
}

std::string FoundTableLine(const IndexedPatch& patch) {
    return report::TableLine(Columns(patch));
}

std::string FoundJsonLine(const IndexedPatch& patch) {
    return report::JsonLine(Columns(patch));
}

std::string DuplicatesTableHeader() {
    // Any non-null path selects the "path" column of the table in place of JSON's "paths".
    const std::string none;
    return report::TableHeader(GroupColumns(DuplicateGroup{}, &none));
}

std::string DuplicatesTableLines(const DuplicateGroup& group) {
    std::string lines;
    for (const IndexedPatch& patch : group.patches)
        lines += report::TableLine(GroupColumns(group, &patch.path)) + "\n";
    return lines;
}

std::string DuplicatesJsonLine(const DuplicateGroup& group) {
    return report::JsonLine(GroupColumns(group, nullptr));
}

} // namespace kestrum
