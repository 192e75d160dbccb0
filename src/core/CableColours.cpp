/*
 * Keeps a constant table of cable colours and finds an entry by its code. The pointers and the
 * span handed out refer to static storage and stay valid.
 */
#include "core/CableColours.h"

#include <array>

namespace kestrum {

namespace {

// Each entry's place must equal its code, because FindCableColour uses the code as the index: code
// 2 gives the third entry, yellow.
constexpr std::array<CableColour, 7> kColours = {{
    {0, "red", "audio", 0xCB4F4F},
    {1, "blue", "control", 0x5A5FB3},
    {2, "yellow", "logic", 0xE5DE45},
    {3, "grey", "slave", 0xA8A8A8},
    {4, "green", "user 1", 0x9AC899},
    {5, "purple", "user 2", 0xBB00D7},
    {6, "white", "loose wire", 0xFFFFFF},
}};

} // namespace

const CableColour* FindCableColour(int code) {
    // Negative codes are turned away before the cast, which would make them huge indexes.
    if (code < 0 || code >= static_cast<int>(kColours.size()))
        return nullptr;
    return &kColours[static_cast<std::size_t>(code)];
}

std::span<const CableColour> CableColours() {
    return kColours;
}

} // namespace kestrum
