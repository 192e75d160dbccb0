/*
 * Writing puts a "1" line before the names, and reading takes the first line off before collecting
 * names, whatever it holds. Names are read unfiltered, so NamesAFileOfTheListsFolder has to be
 * asked before one is looked up.
 */
#include "core/PatchList.h"

#include "core/PatchConversion.h"
#include "support/TextLines.h"

namespace kestrum {

std::string PatchListText(const std::vector<std::string>& names) {
    std::string text = "1\r\n";
    for (const std::string& name : names) {
        if (IsPatchListName(name))
            continue;
        text += name;
        text += "\r\n";
    }
    return text;
}

PatchListContent ReadPatchList(std::string_view text) {
    PatchListContent content;
    LineCursor cursor(text);
    std::string_view line;
    if (cursor.Next(line))
        content.opensWithOne = line == "1";
    while (cursor.Next(line)) {
        if (!line.empty())
            content.names.emplace_back(line);
    }
    return content;
}

bool NamesAFileOfTheListsFolder(std::string_view name) {
    // C file calls end a path at its first NUL, so a name holding one could reach another file.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace kestrum
