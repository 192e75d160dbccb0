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

// 64-bit FNV-1a: simple, fixed for good (fingerprints are kept in the index),
// and with few enough collisions for millions of patches.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The text is written through a cursor into room made for its longest form:
// a fingerprint is taken of every patch an archive holds.
constexpr std::size_t kLongestNumber = 11; // "-2147483648"

void PutNumber(char*& out, int number) {
    out = std::to_chars(out, out + kLongestNumber, number).ptr;
}

void Put(char*& out, std::string_view text) {
    out = std::copy(text.begin(), text.end(), out);
}

// A cable as numbers, in the order cables are sorted: destination, source
// (each module, kind, connector), colour. Writers disagree on which end of a
// cable that joins two inputs comes first: the lower input is taken as its source.
using CableNumbers = std::array<int, 7>;

CableNumbers NormalCable(const PatchCable& cable) {
    CableEnd from = cable.source;
    CableEnd to = cable.destination;
    if (cable.JoinsInputs() &&
        std::pair(to.module, to.connector) < std::pair(from.module, from.connector))
        std::swap(from, to);
    const auto kind = [](const CableEnd& end) { return end.kind == ConnectorKind::Output ? 1 : 0; };
    return {to.module,  kind(to),       to.connector, from.module,
            kind(from), from.connector, cable.colour};
}

void PutEnd(char*& out, int module, int kind, int connector) {
    *out++ = ' ';
    PutNumber(out, module);
    *out++ = kind == 1 ? 'o' : 'i';
    PutNumber(out, connector);
}

void PutArea(char*& out, const PatchArea& area, int areaId) {
    Put(out, "area ");
    PutNumber(out, areaId);
    *out++ = '\n';
    for (const PatchModule& module : area.modules) {
        Put(out, "m ");
        PutNumber(out, module.index);
        *out++ = ' ';
        PutNumber(out, module.type);
        *out++ = ':';
        for (const std::optional<int>& value : module.parameters) {
            *out++ = ' ';
            if (value)
                PutNumber(out, *value);
            else
                *out++ = '-';
        }
        *out++ = '\n';
    }
    std::vector<CableNumbers> cables;
    cables.reserve(area.cables.size());
    for (const PatchCable& cable : area.cables)
        cables.push_back(NormalCable(cable));
    std::sort(cables.begin(), cables.end());
    for (const CableNumbers& c : cables) {
        Put(out, "c ");
        PutNumber(out, c[6]);
        PutEnd(out, c[3], c[4], c[5]);
        PutEnd(out, c[0], c[1], c[2]);
        *out++ = '\n';
    }
}

void PutPatch(char*& out, const PatchInfo& info) {
    PutArea(out, info.poly, patch_info::kPolyAreaId);
    PutArea(out, info.common, patch_info::kCommonAreaId);
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

} // namespace

std::string SoundFingerprint::Hex() const {
    std::string hex(16, '0');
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
        fingerprint.value = fingerprint.value << 4 | digit;
    }
    return fingerprint;
}

// The longest text an area can give.
std::size_t LongestText(const PatchArea& area) {
    std::size_t size = 6 + kLongestNumber;         // "area N\n"
    for (const PatchModule& module : area.modules) // "m I T: P ... P\n"
        size += 5 + 2 * kLongestNumber + (1 + kLongestNumber) * module.parameters.size();
    // "c C IoN IiN\n"
    return size + (7 + 5 * kLongestNumber) * area.cables.size();
}

std::string SoundFingerprintText(const PatchInfo& info) {
    std::string text(LongestText(info.poly) + LongestText(info.common), '\0');
    char* out = text.data();
    PutPatch(out, info);
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::optional<SoundFingerprint> FingerprintOfReading(const PatchInfo& info) {
    if (info.poly.modules.empty() && info.common.modules.empty())
        return std::nullopt;
    return SoundFingerprint{Fnv1a(SoundFingerprintText(info))};
}

std::optional<SoundFingerprint> SoundFingerprintOf(std::string_view text, const PatchInfo& info) {
    if (!info.needsConverting)
        return FingerprintOfReading(info);
    std::string converted;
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
    sound.info.version = version.Value();
    sound.info.needsConverting = true;
    return sound;
}

} // namespace kestrum
