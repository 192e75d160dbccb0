#pragma once
// What the readers of the two forms of a patch share (see PatchInfo.h).

#include "core/PatchInfo.h"
#include "support/IniText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::patch_info {

// What could not be read, kept to as many sentences as a user reads: the rest
// are counted in one last sentence.
class ReadingProblems {
public:
    void Add(std::string problem);
    std::vector<std::string> Take();

private:
    std::vector<std::string> problems_;
    int unlisted_ = 0;
};

// A number as patches write it: decimal digits, perhaps behind a minus. Nine
// digits at most, so that no sum of places and heights can overflow.
inline constexpr int kMostDigits = 9;

// The number that starts at `p`: the end of its digits, or none where no
// number starts. Whatever follows the digits is left to the caller. (Inline,
// with ParseNumber: readers call them for most lines.)
inline const char* ScanNumber(const char* p, const char* end, int& value) {
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* const digits = p;
    int number = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < kMostDigits) {
        number = number * 10 + (*p - '0');
        ++p;
    }
    if (p == digits)
        return nullptr;
    value = negative ? -number : number;
    return p;
}

// The whole text is one number.
inline bool ParseNumber(std::string_view text, int& value) {
    if (text.empty())
        return false;
    const char* const end = text.data() + text.size();
    int number = 0;
    if (ScanNumber(text.data(), end, number) != end)
        return false;
    value = number;
    return true;
}

// The blank-separated numbers of a line, appended; returns the first piece of
// text that is no number (the rest of the line is then not read).
std::optional<std::string_view> AppendNumbers(std::string_view line, std::vector<int>& numbers);

// A piece of the patch's text, quoted and shortened for a sentence.
std::string Quoted(std::string_view text);

// "poly area" (1) or "common area" (0), for sentences.
std::string_view AreaName(int areaId);

// No module type has this many parameters; a patch that numbers one so high is
// damaged.
inline constexpr int kMostParameters = 256;

inline constexpr int kPolyAreaId = 1;
inline constexpr int kCommonAreaId = 0;

// The index of a key=value form's "Module N" section name; none for other names.
std::optional<int> ModuleSectionIndex(std::string_view sectionName);

// Sets the type of a module and what the table of types says of it: the number
// as the patch stores it, name and height for `tableNumber`. Notes a type the
// table does not hold.
void SetModuleType(PatchModule& module, int storedNumber, int tableNumber, int areaId,
                   ReadingProblems& problems);

// Notes a header that is missing, or that names no version or voices.
void NoteHeaderGaps(bool headerSeen, const PatchInfo& info, ReadingProblems& problems);

// Where each module of an area stands in its list, found at once: patches
// number their modules 1, 2, 3 ... with few gaps. The area's modules must be in
// order and stay as they are while it is in use.
class ModulePlaces {
public:
    explicit ModulePlaces(const PatchArea& area);
    // The place in area.modules of the module of that index; none when the area has none.
    std::optional<std::size_t> Find(int index) const;

private:
    const PatchArea& area_;
    std::vector<int> placeByIndex_; // -1 where no module has the index; empty for sparse indices
};

// Once a reader has read an area: orders its modules by index and keeps the
// first of each index, notes modules off the grid (they keep their places, for
// the counts), and leaves out cables whose ends name no module of the area.
void FinishArea(PatchArea& area, int areaId, ReadingProblems& problems);

void ReadDumpForm(std::string_view text, PatchInfo& info, ReadingProblems& problems);
void ReadKeyValueForm(std::string_view text, PatchInfo& info, ReadingProblems& problems);

} // namespace kestrum::patch_info
