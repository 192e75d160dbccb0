/*
 * Reads the arguments through the shared parser, with a table that ties each long option to a
 * member of FindOptions, and then adds one check of its own: a folder given as an empty string
 * becomes a usage error.
 */
#include "cli/FindOptions.h"

#include <algorithm>

namespace kestrum {

ParsedCommand<FindOptions> ParseFindArguments(const std::vector<std::string>& arguments) {
    using O = FindOptions;
    ParsedCommand<O> parsed = ParseCommand<O>(arguments, {{"duplicates", 0, &O::duplicates},
                                                          {"forget", 0, &O::forget},
                                                          {"json", 0, &O::json},
                                                          {"no-header", 0, &O::noHeader},
                                                          {"no-refresh", 0, &O::noRefresh},
                                                          {"root", 0, &O::roots},
                                                          {"roots", 0, &O::listRoots}});
    // "--root=" names no folder; the current one is "--root=.".
    const auto anyEmpty = [](const std::vector<std::string>& folders) {
        return std::ranges::any_of(folders, &std::string::empty);
    };
    // Only a parse that would lead to a run is checked, so a help or version request, or an
    // earlier error, stays as it is. When both lists hold an empty folder, the message names
    // --root.
    if (parsed.action == CommandAction::Run &&
        (anyEmpty(parsed.options.roots) || anyEmpty(parsed.options.forget))) {
        parsed.action = CommandAction::UsageError;
        parsed.error = anyEmpty(parsed.options.roots) ? "option '--root' requires a folder"
                                                      : "option '--forget' requires a folder";
    }
    return parsed;
}

} // namespace kestrum
