/*
 * Writes the sounding part of a patch as one fixed text and hashes it. PutPatch and the helpers it
 * calls are templates over a sink, so the readable text and the hash come from the same calls and
 * cannot drift apart. Cables are turned to one direction and sorted before they are written, which
 * takes the file's cable order out of the result. A patch that needs converting is read from its
 * converted text, so that both forms give one number. Changing a byte written here changes the
 * fingerprints, and ones stored earlier then no longer match.
 */
#include "core/SoundFingerprint.h"

#include "core/PatchConversion.h"
#include "core/PatchInfoReading.h"
#include "core/PatchVersion.h"
#include "support/TextLines.h"
#include "support/Utf8Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace kestrum {

namespace {

// Where the text goes: into a string, or straight into its hash, so that a
// fingerprint costs no text of its own.
class TextOut {
public:
    void Put(char c) { text_ += c; }
    void Put(std::string_view piece) { text_ += piece; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// 64-bit FNV-1a: simple, fixed for good (fingerprints are kept in the index),
// and with few enough collisions for millions of patches.
class HashOut {
public:
    void Put(char c) {
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 0x100000001b3ULL;
    }
    void Put(std::string_view piece) {
        // Hashing goes byte by byte, so how the text is cut into pieces makes no difference: "m "
        // in one call equals 'm' and ' ' in two.
        for (char c : piece)
            Put(c);
    }
    std::uint64_t Hash() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

template <class Out> void PutNumber(Out& out, int number) {
    std::array<char, 16> digits{};
    // to_chars writes no terminator and follows no locale; the length comes from the returned end.
    // The longest 32-bit int, "-2147483648", takes 11 of the 16 places.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.Put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// A cable as numbers, in the order cables are sorted: destination, source
// (each module, kind, connector), colour. Writers disagree on which end of a
// cable that joins two inputs comes first: the lower input is taken as its source.
using CableNumbers = std::array<int, 7>;

CableNumbers NormalCable(const PatchCable& cable) {
    CableEnd from = cable.source;
    CableEnd to = cable.destination;
    // Both ends are inputs here, so the kind can stay out of the comparison. With source (5, 2)
    // and destination (3, 1) the ends are swapped, and module 3 becomes the source. Other cables
    // keep their direction.
    if (cable.JoinsInputs() &&
        std::pair(to.module, to.connector) < std::pair(from.module, from.connector))
        std::swap(from, to);
    const auto kind = [](const CableEnd& end) { return end.kind == ConnectorKind::Output ? 1 : 0; };
    // This order is both the sort key and what PutArea relies on when it picks elements by number;
    // change the two together.
    return {to.module,  kind(to),       to.connector, from.module,
            kind(from), from.connector, cable.colour};
}

template <class Out> void PutEnd(Out& out, int module, int kind, int connector) {
    out.Put(' ');
    PutNumber(out, module);
    out.Put(kind == 1 ? 'o' : 'i');
    PutNumber(out, connector);
}

template <class Out> void PutArea(Out& out, const PatchArea& area, int areaId) {
    out.Put("area ");
    PutNumber(out, areaId);
    out.Put('\n');
    // Modules go out in the order the area holds them, unlike the cables, so equal patches need
    // their modules read in the same order. Type 7 at index 3 with values 64, none and 0 gives "m
    // 3 7: 64 - 0": the dash keeps the later values in place and tells a missing value from 0.
    for (const PatchModule& module : area.modules) {
        out.Put("m ");
        PutNumber(out, module.index);
        out.Put(' ');
        PutNumber(out, module.type);
        out.Put(':');
        for (const std::optional<int>& value : module.parameters) {
            out.Put(' ');
            if (value)
                PutNumber(out, *value);
            else
                out.Put('-');
        }
        out.Put('\n');
    }
    std::vector<CableNumbers> cables;
    cables.reserve(area.cables.size());
    for (const PatchCable& cable : area.cables)
        cables.push_back(NormalCable(cable));
    std::sort(cables.begin(), cables.end());
    // The numbers {3, 0, 1, 5, 1, 0, 2} become "c 2 5o0 3i1": colour, source, destination.
    for (const CableNumbers& c : cables) {
        out.Put("c ");
        PutNumber(out, c[6]);
        PutEnd(out, c[3], c[4], c[5]);
        PutEnd(out, c[0], c[1], c[2]);
        out.Put('\n');
    }
}

template <class Out> void PutPatch(Out& out, const PatchInfo& info) {
    PutArea(out, info.poly, patch_info::kPolyAreaId);
    PutArea(out, info.common, patch_info::kCommonAreaId);
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

} // namespace

std::string SoundFingerprint::Hex() const {
    std::string hex(16, '0');
    // Place i takes the four bits at 4 * (15 - i), so the last place gets the lowest ones. Leading
    // zeros stay, as FromHex insists on 16 digits.
    for (int i = 15; i >= 0; --i)
        hex[static_cast<std::size_t>(i)] = kHexDigits[(value >> (4 * (15 - i))) & 0xF];
    return hex;
}

std::optional<SoundFingerprint> SoundFingerprint::FromHex(std::string_view hex) {
    if (hex.size() != 16)
        return std::nullopt;
    SoundFingerprint fingerprint;
    for (char c : hex) {
        const std::size_t digit = kHexDigits.find(c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c);
        if (digit == std::string_view::npos)
            return std::nullopt;
        // Sixteen digits of four bits fill the 64 bits exactly, so none is shifted out.
        fingerprint.value = fingerprint.value << 4 | digit;
    }
    return fingerprint;
}

std::string SoundFingerprintText(const PatchInfo& info) {
    TextOut text;
    PutPatch(text, info);
    return text.Take();
}

std::optional<SoundFingerprint> FingerprintOfReading(const PatchInfo& info) {
    // Without this, all patches without modules and cables would share the hash of the two area
    // lines and count as duplicates of each other.
    if (info.poly.modules.empty() && info.common.modules.empty())
        return std::nullopt;
    HashOut hash;
    PutPatch(hash, info);
    return SoundFingerprint{hash.Hash()};
}

std::optional<SoundFingerprint> SoundFingerprintOf(std::string_view text, const PatchInfo& info) {
    if (!info.needsConverting)
        return FingerprintOfReading(info);
    std::string converted;
    // Without a rewritten version line the conversion's output is not used, and the patch is
    // fingerprinted as it was read. ReadPatchSound makes the same choice, so both give the same
    // fingerprint.
    if (!ConvertPatchText(text, converted).versionRewritten)
        return FingerprintOfReading(info);
    return FingerprintOfReading(ReadPatchInfo(converted));
}

SoundReading ReadPatchSound(std::string_view text) {
    std::string converted;
    if (!PatchTextNeedsConversion(text) || !ConvertPatchText(text, converted).versionRewritten) {
        SoundReading sound{ReadPatchInfo(text), std::nullopt};
        sound.fingerprint = FingerprintOfReading(sound.info);
        return sound;
    }
    SoundReading sound{ReadPatchInfo(converted), std::nullopt};
    sound.fingerprint = FingerprintOfReading(sound.info);
    // The conversion rewrote the version line: the version is the one the text holds.
    IniLookup version = PatchVersionLookup();
    ForEachLine(WithoutByteOrderMark(text),
                [&version](std::string_view line) { return version.Line(line); });
    // Value() leaves a missing version empty, where PatchVersionFound would put the display text
    // kInvalidVersion into the info.
    sound.info.version = version.Value();
    sound.info.needsConverting = true;
    return sound;
}

} // namespace kestrum
