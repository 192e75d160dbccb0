#pragma once
// The command line of kestrum-find, read into its options. Kept apart from
// the run (FindCommand.h) so that it can move onto the programs' shared
// reading of options whole.

#include "cli/CommandLine.h"

#include <string>
#include <vector>

namespace kestrum {

struct FindOptions {
    std::vector<std::string> roots;  // --root DIR: added to the index's roots
    std::vector<std::string> forget; // --forget DIR: taken out of them
    bool json = false;               // --json
    bool duplicates = false;         // --duplicates
    bool listRoots = false;          // --roots
    bool refresh = true;             // --no-refresh: search the index as it is
    std::vector<std::string> query;  // the terms, one argument each
};

// Reads the arguments (without the program's name): options may stand
// anywhere before "--", each that takes a folder as "--root DIR" or
// "--root=DIR"; every other argument is a term of the query. --help (-h) and
// --version end the reading; an unknown option, or one without its folder, is
// a usage error.
ParsedCommand<FindOptions> ParseFindArguments(const std::vector<std::string>& arguments);

} // namespace kestrum
