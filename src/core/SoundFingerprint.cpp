#include "core/SoundFingerprint.h"

#include "core/PatchConversion.h"
#include "core/PatchInfoReading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace kestrum {

namespace {

void AppendNumber(std::string& text, int number) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    text.append(digits.data(), end);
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

void AppendEnd(std::string& text, int module, int kind, int connector) {
    text += ' ';
    AppendNumber(text, module);
    text += kind == 1 ? 'o' : 'i';
    AppendNumber(text, connector);
}

void AppendArea(std::string& text, const PatchArea& area, int areaId) {
    text += "area ";
    AppendNumber(text, areaId);
    text += '\n';
    for (const PatchModule& module : area.modules) {
        text += "m ";
        AppendNumber(text, module.index);
        text += ' ';
        AppendNumber(text, module.type);
        text += ':';
        for (const std::optional<int>& value : module.parameters) {
            text += ' ';
            if (value)
                AppendNumber(text, *value);
            else
                text += '-';
        }
        text += '\n';
    }
    std::vector<CableNumbers> cables;
    cables.reserve(area.cables.size());
    for (const PatchCable& cable : area.cables)
        cables.push_back(NormalCable(cable));
    std::sort(cables.begin(), cables.end());
    for (const CableNumbers& c : cables) {
        text += "c ";
        AppendNumber(text, c[6]);
        AppendEnd(text, c[3], c[4], c[5]);
        AppendEnd(text, c[0], c[1], c[2]);
        text += '\n';
    }
}

// 64-bit FNV-1a: simple, fixed for good (fingerprints are kept in the index),
// and with few enough collisions for millions of patches.
std::uint64_t Fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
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

std::string SoundFingerprintText(const PatchInfo& info) {
    std::string text;
    AppendArea(text, info.poly, patch_info::kPolyAreaId);
    AppendArea(text, info.common, patch_info::kCommonAreaId);
    return text;
}

std::optional<SoundFingerprint> FingerprintOfReading(const PatchInfo& info) {
    if (info.poly.modules.empty() && info.common.modules.empty())
        return std::nullopt;
    return SoundFingerprint{Fnv1a64(SoundFingerprintText(info))};
}

std::optional<SoundFingerprint> SoundFingerprintOf(std::string_view text, const PatchInfo& info) {
    if (!info.needsConverting)
        return FingerprintOfReading(info);
    std::string converted;
    if (!ConvertPatchText(text, converted).versionRewritten)
        return FingerprintOfReading(info);
    return FingerprintOfReading(ReadPatchInfo(converted));
}

} // namespace kestrum
