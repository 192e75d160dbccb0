#pragma once
// The colours a cable of a patch can have, by the code the patch stores: the
// colour's name, the kind of signal the editor gives it, and the colour the
// editor draws it in. Old patches use only the first four.

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrum {

struct CableColour {
    int code;
    std::string_view name;   // "red"
    std::string_view signal; // "audio"
    std::uint32_t rgb;       // 0xRRGGBB
};

// The colour of that code; none for a code the table does not hold.
const CableColour* FindCableColour(int code);

// Every colour, by ascending code (0 to 6).
std::span<const CableColour> CableColours();

} // namespace kestrum
