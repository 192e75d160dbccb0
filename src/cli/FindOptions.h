#pragma once
// The command line of kestrum-find, read into its options by the programs'
// shared reader (cli/CommandLine.h), as kestrum-info reads its own.

#include "cli/CommandLine.h"

#include <string>
#include <vector>

namespace kestrum {

struct FindOptions {
    std::vector<std::string> roots;  // --root=DIR: added to the index's roots
    std::vector<std::string> forget; // --forget=DIR: taken out of them
    bool json = false;               // --json
    bool noHeader = false;           // --no-header
    bool duplicates = false;         // --duplicates
    bool listRoots = false;          // --roots
    bool noRefresh = false;          // --no-refresh: search the index as it is
    std::vector<std::string> terms;  // the query's terms, one argument each
};

// Reads the arguments (without the program's name) as every program of ours
// reads them (support/Arguments.h): options anywhere before "--", a long one
// by any beginning that names it alone, "--root DIR" or "--root=DIR"; every
// operand is a term of the query, and there may be none. --help (-h) and
// --version end the reading; an unknown or ambiguous option, or --root
// without its folder, is a usage error.
ParsedCommand<FindOptions> ParseFindArguments(const std::vector<std::string>& arguments);

} // namespace kestrum
