#pragma once
// A number for what makes a patch sound as it does, so that the same patch
// saved again under another name, in another folder, with other labels or
// notes, in the old form or converted, is found as one. It is the hash of a
// text that holds, area by area, each module's index, type and parameter
// values, and each cable's colour and ends; nothing else of the patch enters
// it (README, "Patches that sound the same", tells the rules and why).

#include "core/PatchInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

struct SoundFingerprint {
    std::uint64_t value = 0;

    // 16 lower-case hexadecimal digits.
    std::string Hex() const;
    // The fingerprint those 16 digits name; none for any other text.
    static std::optional<SoundFingerprint> FromHex(std::string_view hex);

    bool operator==(const SoundFingerprint&) const = default;
};

// The text the fingerprint is the hash of, for a patch read as `info`: a line
// per area, then a line per module by index and a line per cable in a fixed
// order, numbers only.
std::string SoundFingerprintText(const PatchInfo& info);

// The fingerprint of the patch read as `info`, taken as it is (no conversion);
// none for a patch without modules, which has no sound to compare.
std::optional<SoundFingerprint> FingerprintOfReading(const PatchInfo& info);

// The fingerprint of a patch's text, `info` being ReadPatchInfo(text). A patch
// that needs converting is taken as the conversion would write it, so that it
// has the fingerprint of its converted self.
std::optional<SoundFingerprint> SoundFingerprintOf(std::string_view text, const PatchInfo& info);

// A patch and its fingerprint from one reading of its text. A patch that needs
// converting is read as the conversion writes it, keeping its own version and
// need of converting: its modules are then those of its converted self (type
// numbers as ModuleTypeNumber gives them, the parameters the conversion adds),
// and its name, notes, voices, labels and counts are what reading it as it is
// gives. Any other patch is read as it is.
struct SoundReading {
    PatchInfo info;
    std::optional<SoundFingerprint> fingerprint;
};
SoundReading ReadPatchSound(std::string_view text);

} // namespace kestrum
