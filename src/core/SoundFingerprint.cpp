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

constexpr std::size_t kLongestNumber = 11; // "-2147483648"

// The text, written through a cursor into room made for its longest form, and
// its hash, taken a line at a time as the text is written: the hash is a chain
// of multiplications that the processor works through while it writes the
// next line. A fingerprint is taken of every patch an archive holds.
class FingerprintText {
public:
    explicit FingerprintText(std::size_t longest)
        : text_(longest, '\0'), at_(text_.data()), hashedTo_(at_) {}

    void Put(char c) { *at_++ = c; }
    void Put(std::string_view piece) { at_ = std::copy(piece.begin(), piece.end(), at_); }
    void PutNumber(int number) { at_ = std::to_chars(at_, at_ + kLongestNumber, number).ptr; }
    // 64-bit FNV-1a: simple, fixed for good (fingerprints are kept in the
    // index), and with few enough collisions for millions of patches.
    void EndLine() {
        Put('\n');
        for (; hashedTo_ < at_; ++hashedTo_) {
            hash_ ^= static_cast<unsigned char>(*hashedTo_);
            hash_ *= 0x100000001b3ULL;
        }
    }

    std::uint64_t Hash() const { return hash_; }
    std::string Take() {
        text_.resize(static_cast<std::size_t>(at_ - text_.data()));
        return std::move(text_);
    }

private:
    std::string text_;
    char* at_;
    const char* hashedTo_;
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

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

void PutEnd(FingerprintText& out, int module, int kind, int connector) {
    out.Put(' ');
    out.PutNumber(module);
    out.Put(kind == 1 ? 'o' : 'i');
    out.PutNumber(connector);
}

void PutArea(FingerprintText& out, const PatchArea& area, int areaId) {
    out.Put("area ");
    out.PutNumber(areaId);
    out.EndLine();
    for (const PatchModule& module : area.modules) {
        out.Put("m ");
        out.PutNumber(module.index);
        out.Put(' ');
        out.PutNumber(module.type);
        out.Put(':');
        for (const std::optional<int>& value : module.parameters) {
            out.Put(' ');
            if (value)
                out.PutNumber(*value);
            else
                out.Put('-');
        }
        out.EndLine();
    }
    std::vector<CableNumbers> cables;
    cables.reserve(area.cables.size());
    for (const PatchCable& cable : area.cables)
        cables.push_back(NormalCable(cable));
    std::sort(cables.begin(), cables.end());
    for (const CableNumbers& c : cables) {
        out.Put("c ");
        out.PutNumber(c[6]);
        PutEnd(out, c[3], c[4], c[5]);
        PutEnd(out, c[0], c[1], c[2]);
        out.EndLine();
    }
}

// The longest text an area can give.
std::size_t LongestText(const PatchArea& area) {
    std::size_t size = 6 + kLongestNumber;         // "area N\n"
    for (const PatchModule& module : area.modules) // "m I T: P ... P\n"
        size += 5 + 2 * kLongestNumber + (1 + kLongestNumber) * module.parameters.size();
    // "c C IoN IiN\n"
    return size + (7 + 5 * kLongestNumber) * area.cables.size();
}

FingerprintText PatchText(const PatchInfo& info) {
    FingerprintText text(LongestText(info.poly) + LongestText(info.common));
    PutArea(text, info.poly, patch_info::kPolyAreaId);
    PutArea(text, info.common, patch_info::kCommonAreaId);
    return text;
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
    return PatchText(info).Take();
}

std::optional<SoundFingerprint> FingerprintOfReading(const PatchInfo& info) {
    if (info.poly.modules.empty() && info.common.modules.empty())
        return std::nullopt;
    return SoundFingerprint{PatchText(info).Hash()};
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
