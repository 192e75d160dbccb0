#pragma once
// kestrum-find: searches the archive index (platform/ArchiveIndex.h) after
// bringing it up to date, and lists the patches that sound the same. It
// writes only the index, in the user's cache folder; the archive is only read.

#include "cli/FindOptions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kestrum {

std::string FindUsageText();

// Prints the patches found (or the groups of duplicates, or the roots) to
// `out`, after a header line unless options.json; messages to `err`, and a
// progress line there while the index is refreshed when `err` is a terminal.
// Returns 0 when the search ran, 1 when a root could not be added or read or
// the output could not be written, 2 for a query that cannot be read or no
// root to search, and 128 plus the signal's number when a signal ended the run.
int RunFind(const FindOptions& options, std::FILE* out, std::FILE* err);

// The whole program: arguments without the program name; returns the exit status.
int FindMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace kestrum
