/*
 * Keeps a constant table of module types and finds one by number without a search. kTypes has no
 * gaps, while the numbers do, so kSlots maps each number to a place in kTypes; a lookup goes from
 * number to slot to entry. kSlots is computed from kTypes at compile time, so the two cannot drift
 * apart. Both are static, and the pointers and spans handed out stay valid.
 */
#include "core/ModuleTypes.h"

#include <array>
#include <cstdint>

namespace kestrum {

namespace {

// No description of the types has an entry for the numbers missing here (6, 41,
// 42, 55, 56, 60, 93, 101, 109, 116, 119-126). Patches older than 2.10 use 60
// and 93 for the types numbered 71 and 66 today (the conversion renumbers
// them), and 6 for the old form's morph module, which is no module of a grid.
constexpr std::array<ModuleType, 109> kTypes = {{
    {1, "Keyboard", 2},      {2, "AudioIn", 2},        {3, "4Output", 3},
    {4, "2Output", 3},       {5, "1Output", 3},        {7, "OscA", 6},
    {8, "OscB", 6},          {9, "OscC", 4},           {10, "OscSlvB", 3},
    {11, "OscSlvC", 3},      {12, "OscSlvD", 3},       {13, "OscSlvE", 3},
    {14, "OscSlvA", 4},      {15, "NoteSeqA", 7},      {16, "PortamentoB", 2},
    {17, "EventSeq", 5},     {18, "X-Fade", 3},        {19, "Mixer3", 2},
    {20, "ADSR-Env", 5},     {21, "Compressor", 7},    {22, "PartialGen", 2},
    {23, "Mod-Env", 6},      {24, "LFOA", 5},          {25, "LFOB", 5},
    {26, "LFOC", 4},         {27, "LFOSlvB", 2},       {28, "LFOSlvC", 2},
    {29, "LFOSlvD", 2},      {30, "LFOSlvE", 2},       {31, "Noise", 2},
    {32, "FilterBank", 7},   {33, "ClkRndGen", 2},     {34, "RndStepGen", 2},
    {35, "RndPulsGen", 2},   {36, "PosEdgeDelay", 2},  {37, "LogicDelay", 2},
    {38, "Pulse", 2},        {39, "Smooth", 2},        {40, "Mixer8", 4},
    {43, "Constant", 2},     {44, "GainControl", 2},   {45, "VocalFilter", 5},
    {46, "AHD-Env", 5},      {47, "Pan", 3},           {48, "PortamentoA", 2},
    {49, "FilterD", 5},      {50, "FilterC", 4},       {51, "FilterE", 6},
    {52, "Multi-Env", 7},    {53, "Sample&Hold", 2},   {54, "Quantizer", 2},
    {57, "InvLevShift", 2},  {58, "DrumSynth", 9},     {59, "CompareLev", 2},
    {61, "Clip", 3},         {62, "Overdrive", 3},     {63, "KeyboardPatch", 3},
    {64, "NegEdgeDelay", 2}, {65, "MIDIGlobal", 2},    {66, "ControlMixer", 2},
    {67, "NoteDetect", 2},   {68, "ClkGen", 3},        {69, "ClkDiv", 2},
    {70, "LogicInv", 2},     {71, "EnvFollower", 3},   {72, "NoteScaler", 2},
    {73, "LogicProc", 2},    {74, "WaveWrap", 3},      {75, "NoteQuant", 2},
    {76, "OnOff", 2},        {77, "ClkDivFix", 2},     {78, "Delay", 3},
    {79, "4-1Switch", 3},    {80, "LFOSlvA", 4},       {81, "Amplifier", 2},
    {82, "Diode", 2},        {83, "Shaper", 2},        {84, "AD-Env", 3},
    {85, "OscSlvFM", 3},     {86, "FilterA", 2},       {87, "FilterB", 2},
    {88, "1-4Switch", 3},    {89, "CompareAB", 2},     {90, "NoteSeqB", 9},
    {91, "CtrlSeq", 7},      {92, "FilterF", 6},       {94, "StereoChorus", 3},
    {95, "PercOsc", 4},      {96, "FormantOsc", 4},    {97, "MasterOsc", 3},
    {98, "KeyQuant", 4},     {99, "PatternGen", 4},    {100, "KeybSplit", 3},
    {102, "Phaser", 7},      {103, "EqMid", 4},        {104, "EqShelving", 4},
    {105, "Expander", 7},    {106, "OscSineBank", 10}, {107, "SpectralOsc", 5},
    {108, "Vocoder", 8},     {110, "RandomGen", 2},    {111, "LevMult", 2},
    {112, "LevAdd", 2},      {113, "1to2Fade", 2},     {114, "2to1Fade", 2},
    {115, "NoteVelScal", 4}, {117, "RingMod", 3},      {118, "Digitizer", 3},
    {127, "PolyAreaIn", 2},
}};

// Must be at least the greatest number in kTypes, as it sets the size of kSlots and the range
// FindModuleType accepts. A type with a greater number would index past the end while kSlots is
// computed, which does not compile until this is raised.
constexpr int kHighestNumber = 127;

// The place of each number in kTypes, -1 where it has none.
constexpr std::array<std::int8_t, kHighestNumber + 1> kSlots = [] {
    // A signed byte is enough: the 109 entries have places 0 to 108, and -1 stays free as the mark
    // for none.
    std::array<std::int8_t, kHighestNumber + 1> slots{};
    // Zero would not do as the mark, since it is the place of Keyboard; every missing number would
    // then find that type.
    slots.fill(-1);
    // Writes each entry's place under its number. As 6 is missing, number 7 lands at place 5.
    // Numbers must not repeat: the later entry would win in a lookup while ModuleTypes still
    // listed both.
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        slots[static_cast<std::size_t>(kTypes[i].number)] = static_cast<std::int8_t>(i);
    return slots;
}();

} // namespace

// Returns null for a number outside the table's range and for a gap within it. 7 leads to slot 5
// and so to OscA; 6 passes the range test but has slot -1; 128 and -1 are turned away before they
// can index kSlots.
const ModuleType* FindModuleType(int number) {
    if (number < 0 || number > kHighestNumber)
        return nullptr;
    const int slot = kSlots[static_cast<std::size_t>(number)];
    return slot < 0 ? nullptr : &kTypes[static_cast<std::size_t>(slot)];
}

// The entries come by ascending number with the gaps left out, so a place in the span is not a
// type's number: place 5 holds number 7. To go from a number to its type, use FindModuleType.
std::span<const ModuleType> ModuleTypes() {
    return kTypes;
}

} // namespace kestrum
