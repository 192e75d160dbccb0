#pragma once
// What a patch holds, read from its text for showing it: its version and
// whether it needs converting, the voices it asks for, the modules (with their
// parameter values) and cables of its two areas, how many knob and controller assignments it has,
// and its notes. Both forms are read: the key=value form of 1.x and 2.x, and the dump form of 3.x;
// which one a text is follows from its sections, not from its version line.
//
// Reading is tolerant. A damaged or partial patch gives what could be read,
// and `problems` says, one sentence each, what could not; no text makes the
// reader throw.

#include "core/ModuleTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// No patch comes near this size (the largest hold some hundred kilobytes); a
// larger file is refused unread by every reader that shows a patch, the
// window and kestrum-info alike, so that memory and time stay small whatever
// a folder holds.
inline constexpr std::size_t kLargestPatchFile = 8u << 20;
// The limit as the messages name it.
inline constexpr const char* kLargestPatchFileText = "8 MiB";

enum class PatchForm {
    None,     // neither form's sections: not a patch
    KeyValue, // 1.x and 2.x: [Header], [Module N] ... of key=value lines
    Dump,     // 3.x: sections of numbers between [Name] and [/Name]
};

enum class ConnectorKind { Input, Output };

// One end of a cable: a connector of a module in the cable's area.
struct CableEnd {
    int module = 0;    // the module's index
    int connector = 0; // inputs and outputs are numbered separately, each from 0
    ConnectorKind kind = ConnectorKind::Input;

    bool operator==(const CableEnd&) const = default;
};

struct PatchCable {
    // A code of CableColours.h, or whatever other number the patch holds there;
    // kNoCableColour when it holds none.
    int colour = 0;
    // The output the signal comes from. A cable may also join two inputs, one
    // continuing the other's signal: then the source is the input it continues.
    CableEnd source;
    CableEnd destination; // always an input

    bool JoinsInputs() const { return source.kind == ConnectorKind::Input; }
    bool operator==(const PatchCable&) const = default;
};

inline constexpr int kNoCableColour = -1;

struct PatchModule {
    int index = 0; // unique within its area: the patch names the module by it
    int type = 0;  // the number the patch stores
    // From the table of module types, for the type as 2.10 and 3.x number it
    // (an unconverted old patch's 60 is named as 71). Empty, and the height
    // kUnknownModuleHeight, for a type the table does not hold.
    std::string_view typeName;
    int height = kUnknownModuleHeight; // in grid rows; a module is one column wide
    std::string label;                 // as the patch holds it: may be empty or begin with blanks
    int column = 0;                    // the grid place of the module's top, each from 0
    int row = 0;
    // The values of its parameters as the patch stores them, by number from 0:
    // empty for a module the patch gives none, and none for a number that the
    // patch leaves out below a higher one (the old form names each parameter).
    std::vector<std::optional<int>> parameters;

    // Whether the module stands within the grid (kGridColumns by kGridRows):
    // one that does not is told among the problems and left out of the map.
    bool OnGrid() const;

    bool operator==(const PatchModule&) const = default;
};

// The grid a map can show. Real patches reach column 10 and row 91; the
// bounds leave ample room beyond, while a place such as column 999,999,999
// would shrink everything else on a map to nothing.
inline constexpr int kGridColumns = 128;
inline constexpr int kGridRows = 1024;

// The voices a patch may ask for.
inline constexpr int kFewestVoices = 1;
inline constexpr int kMostVoices = 32;

// How many columns and rows the modules of an area that stand on the grid
// reach, from column and row 0.
struct GridExtent {
    int columns = 0;
    int rows = 0;

    bool operator==(const GridExtent&) const = default;
};

struct PatchArea {
    std::vector<PatchModule> modules; // by ascending index
    std::vector<PatchCable> cables;   // in the patch's order

    // The module of that index; none when the area has none of it.
    const PatchModule* FindModule(int index) const;
    GridExtent Extent() const;

    bool operator==(const PatchArea&) const = default;
};

struct PatchInfo {
    PatchForm form = PatchForm::None;
    // The value of Version in [Header], read as the version box reads it
    // (IniFile::ReadText); none when the patch names no version.
    std::optional<std::string> version;
    // The conversion would rewrite the patch (PatchTextNeedsConversion): never
    // for a file that is not a patch.
    bool needsConverting = false;
    // The key=value form's Name in [Header]; the dump form keeps no name.
    std::string name;
    std::optional<int> voices;
    // The voice area (1) and the common area (0). The key=value form has one
    // area, which 3.x puts in the voice area.
    PatchArea poly;
    PatchArea common;
    int knobAssignments = 0;
    int controllerAssignments = 0;
    // The lines of the notes as the patch holds them, joined by LF: bytes, not
    // converted (the editor writes Latin-1).
    std::string notes;
    // What could not be read, one sentence each; empty for a sound patch.
    std::vector<std::string> problems;

    bool operator==(const PatchInfo&) const = default;
};

// The problem a file whose version line is not a patch's is given (see
// VersionVerdict::NotAPatch): the conversion leaves it as it is.
inline constexpr const char* kNotAPatchProblem =
    "Not a patch: the version line names no Nord Modular patch version";

// Reads what the text of a patch file holds. Never throws for the content.
PatchInfo ReadPatchInfo(std::string_view text);

// The number of the module's type as 2.10 and 3.x number it, the number its
// name comes from: in an old patch that needs converting, 60 is 71.
int ModuleTypeNumber(const PatchInfo& info, const PatchModule& module);

} // namespace kestrum
