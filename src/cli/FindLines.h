#pragma once
// kestrum-find's lines (ReportColumns.h): a patch the index found, and a group
// of patches that sound the same.
//
// A patch: path, version, needs_converting, voices, poly_modules,
// common_modules, poly_cables, common_cables, module_types (the names of the
// module types it uses), name (the key=value form's patch name), fingerprint
// (16 hexadecimal digits; empty for a patch without modules) and unreadable
// (why the file could not be read; then every fact of the patch is empty).
//
// A group, in the table: a line per patch of fingerprint, copies (how many
// patches the group has) and path. In JSON: one object per group, with
// fingerprint, copies and paths (an array).

#include "platform/ArchiveIndex.h"

#include <string>

namespace kestrum {

std::string FoundTableHeader();
std::string FoundTableLine(const IndexedPatch& patch);
std::string FoundJsonLine(const IndexedPatch& patch);

std::string DuplicatesTableHeader();
// The group's lines, each ended by a line end.
std::string DuplicatesTableLines(const DuplicateGroup& group);
std::string DuplicatesJsonLine(const DuplicateGroup& group);

} // namespace kestrum
