#pragma once
// kestrum-info's line for a patch: the same facts, under the same names, as
// tab-separated values below a header line or as one JSON object.
//
// The columns: path, version, needs_converting, voices, poly_modules,
// common_modules, poly_cables, common_cables, knobs, controllers (the knob and
// controller assignments), problems (what could not be read) and notes (the
// first line of the notes that is not blank).
//
// Text from the patch (version, notes, the quotes in problems) is Windows-1252
// unless it is UTF-8 already, and is printed as UTF-8. In the table a control
// character in it (TextCharacter::control, bidirectional formatting characters
// too) shows as "?", the path is quoted as kestrum-convert quotes it, a fact
// the patch lacks is an empty field, and the problems are joined by " | ",
// which cannot occur in them (a "|" of their own shows as "?"; the problems'
// sentences hold "; " themselves).
// In JSON every string is valid UTF-8 and exact, a missing fact is null, and
// the problems are an array; a path that is not UTF-8, or that begins with $',
// is given in the shell's $'...' form (QuotedPath) with every byte that is not
// UTF-8 as \ooo, so that it still names the file.

#include "core/PatchInfo.h"

#include <string>

namespace kestrum {

// The table's header line, without a line end.
std::string InfoTableHeader();
std::string InfoTableLine(const std::string& path, const PatchInfo& info);
std::string InfoJsonLine(const std::string& path, const PatchInfo& info);

// The first line of the notes that holds more than blanks, without blanks at
// either end; empty when there is none.
std::string_view FirstNotesLine(std::string_view notes);

} // namespace kestrum
