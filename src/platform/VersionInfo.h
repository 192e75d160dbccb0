#pragma once
// The executable's own version strings. The build stores them in a section of
// their own in the ELF file (cmake/VersionInfo.cmake writes it), and the About
// box and --version read them back from the file on disk.
//
// The section is a string table: records of a query and its value, each a
// zero-terminated 8-bit text, one after the other. Zero bytes between records
// (alignment padding where two tables were joined) are skipped. A query is the
// prefix "\StringFileInfo\040904E4\" (U.S. English, code page 1252) and a key
// name such as "ProductVersion".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrum {

inline constexpr char kVersionSectionName[] = ".kestrum_version";
inline constexpr char kVersionQueryPrefix[] = "\\StringFileInfo\\040904E4\\";
inline constexpr char kUnknownVersionValue[] = "Unknown";

// The bytes of the named section of an ELF file (32 or 64 bit, either byte
// order). Nothing when the file cannot be read, is no ELF file, is damaged, or
// has no such section with contents in the file.
std::optional<std::string> ReadElfSection(const std::string& path, std::string_view sectionName);

class VersionTable {
public:
    using Entry = std::pair<std::string, std::string>; // query, value

    VersionTable() = default;
    explicit VersionTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // Reads the records of a section's bytes; a last record cut short is dropped.
    static VersionTable Parse(std::string_view bytes);
    // The bytes that Parse reads back as these entries.
    std::string Encode() const;

    // The value of the first record whose query equals `query`, the letters a to
    // z compared without regard to case.
    std::optional<std::string> Query(std::string_view query) const;

    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The value of prefix + key for each key, in order, from the table in the
// executable file at `path`; "Unknown" for each key the file does not give,
// and for all of them when it has no table.
std::vector<std::string> ReadVersionStrings(const std::string& path,
                                            const std::vector<std::string>& keys);

// The running program's --version text (support/Arguments.h VersionText) from
// the version strings of its own executable file, which all of the programs
// carry: one source of the version for the window's About box and for every
// --version.
std::string OwnVersionText(std::string_view program);

} // namespace kestrum
