#pragma once
// Which version of the patch format a patch holds, for display: the value of the
// key "Version" of its first section "Header", read by the INI lookup rules.
// Reading it from a file, as far as the answer needs, is in platform/PatchFiles.h.

#include "support/IniText.h"

#include <string>
#include <string_view>

namespace kestrum {

inline constexpr const char* kInvalidVersion = "-- invalid version --";

// True when the extension of the name's last component (from its last dot on)
// is ".pchlist" in any letter case. The last component follows the last "/",
// "\" or ":". This is the rule for what the window shows (the version box,
// the details): a file is a list when its name says so, however it is
// written. Conversion passes names by with the older, wider rule
// IsPatchListName (PatchConversion.h); pick one of the two knowingly.
bool HasPatchListExtension(const std::string& fileName);

// The lookup that finds a patch's version among its lines.
IniLookup PatchVersionLookup();

// The version a lookup that has seen the patch's lines found, or kInvalidVersion.
std::string PatchVersionFound(const IniLookup& lookup);

// The version in a patch's whole text, or kInvalidVersion.
std::string PatchVersionOfText(std::string_view text);

// The number a version names: its last word, "2.10" of "Nord Modular patch
// 2.10"; empty when it holds nothing but blanks.
std::string_view VersionNumber(std::string_view version);

} // namespace kestrum
