#pragma once
// Rewriting a Nord Modular patch into the 2.10 form. The scan works on the lines
// of a patch in memory; the file operation loads, scans and writes back only when
// the scan rewrote the version line, so that a patch that is already 2.10 or 3.x
// is never touched.

#include "support/LineList.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

// The text of the version line a converted patch carries, and the value of it.
inline constexpr const char* kConvertedVersionLine = "Version=Nord Modular patch 2.10";
inline constexpr const char* kConvertedVersion = "Nord Modular patch 2.10";

struct PatchScan {
    // The version line was replaced: the lines must be written back.
    bool versionRewritten = false;
    // The value (the text behind the first "=") of the first version line the scan met,
    // in its original letter case; none when the scan met no version line.
    std::optional<std::string> firstVersionValue;
};

// Scans and changes the lines in place; reports what it found.
PatchScan ScanPatchLines(LineList& lines);

// The scan; true when the version line was rewritten.
bool ConvertPatchLines(LineList& lines);

// The same conversion on the whole text of a patch file, cut into lines as a
// LineList cuts it but without holding them one by one. When the version line
// is rewritten, `converted` receives the text to write (CR LF after every line,
// as a LineList saves it); otherwise it is left alone.
PatchScan ConvertPatchText(std::string_view text, std::string& converted);

// Whether the conversion would rewrite the patch: its first version line above
// the line that opens its notes holds neither "3." nor "2.10". The same answer
// as ConvertPatchText's versionRewritten, without building the converted text,
// and reading no further than that version line.
bool PatchTextNeedsConversion(std::string_view text);

// The number a module type of a patch has once the conversion has renumbered
// it (an old patch's 60 is 71 in 2.10); any other number is returned as it is.
int ConvertedModuleType(int type);

struct ConvertResult {
    enum class Outcome { SkippedPatchList, Unchanged, Converted } outcome;
    // The value of the first version line seen, as it stood before the conversion.
    std::optional<std::string> versionValue;
};

// Converts the named patch in place. Names that contain ".pchlist" are skipped
// without being opened. With dryRun nothing is written. onVersionRewritten runs as
// soon as the scan has rewritten the version line, before the file is saved, so a
// caller that shows the new version shows it even when the save then fails.
// Throws Error("Cannot open file ..."), Error("Cannot create file ...") or
// Error("Stream write error"); on any failure the file keeps its old content.
ConvertResult ConvertPatchFile(const std::string& fileName, bool dryRun = false,
                               const std::function<void()>& onVersionRewritten = {});

// True when the name holds ".pchlist" anywhere (case-sensitive, directories included).
bool IsPatchListName(const std::string& fileName);

} // namespace kestrum
