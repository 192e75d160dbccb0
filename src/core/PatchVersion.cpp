/*
 * Finds the version a patch declares by passing its lines to an INI lookup, and picks out a name's
 * extension and a version's last word by searching from the end.
 */
#include "core/PatchVersion.h"

#include "core/PatchText.h"
#include "support/TextLines.h"

namespace kestrum {

bool HasPatchListExtension(const std::string& fileName) {
    const std::size_t componentStart = fileName.find_last_of("/\\:");
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last separator belongs to a folder: "a.pchlist/b" has its dot at 1 and its
    // separator at 9, so it has no extension.
    if (dot == std::string::npos || (componentStart != std::string::npos && dot < componentStart))
        return false;
    return EqualsUpper(std::string_view(fileName).substr(dot), ".PCHLIST");
}

IniLookup PatchVersionLookup() {
    return IniLookup("Header", "Version");
}

std::string PatchVersionFound(const IniLookup& lookup) {
    return lookup.Value().value_or(kInvalidVersion);
}

std::string PatchVersionOfText(std::string_view text) {
    IniLookup lookup = PatchVersionLookup();
    ForEachLine(text, [&lookup](std::string_view line) { return lookup.Line(line); });
    return PatchVersionFound(lookup);
}

std::string_view VersionNumber(std::string_view version) {
    const std::size_t end = version.find_last_not_of(" \t");
    if (end == std::string_view::npos)
        return {};
    // For "patch 2.10 " the end is 9 and the blank before it is at 5, which leaves the four
    // characters from 6.
    const std::size_t blank = version.find_last_of(" \t", end);
    const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    return version.substr(start, end + 1 - start);
}

} // namespace kestrum
