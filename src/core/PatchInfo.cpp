/*
 * Turns the text of a patch into a PatchInfo, along with a list of sentences on what is wrong with
 * it. ReadPatchInfo takes the version verdict, settles which of two forms the text has and hands
 * it to the reader of that form. The functions in patch_info are the steps of such reading:
 * parsing numbers, looking up types, checking the header and finishing an area. Order matters
 * within an area: FinishArea sorts the modules by index and drops repeats, and both FindModule and
 * ModulePlaces count on that order. A fault found on the way goes to ReadingProblems and does not
 * stop the reading.
 */
#include "core/PatchInfo.h"

#include "core/PatchConversion.h"
#include "core/PatchInfoReading.h"
#include "support/IniText.h"
#include "support/TextLines.h"
#include "support/Utf8Text.h"

#include <algorithm>

namespace kestrum {

namespace patch_info {

namespace {

constexpr std::size_t kMostProblemsListed = 20;
constexpr std::size_t kLongestQuote = 24;
// A sentence that names a section of the file quotes the name whole; a name
// may be megabytes long.
constexpr std::size_t kLongestProblem = 240;

} // namespace

// Past the limit a problem is only counted, so a file with thousands of faults costs the memory of
// 20 sentences.
void ReadingProblems::Add(std::string problem) {
    if (problems_.size() >= kMostProblemsListed) {
        ++unlisted_;
        return;
    }
    if (problem.size() > kLongestProblem)
        problem.replace(kLongestProblem, std::string::npos, "...");
    problems_.push_back(std::move(problem));
}

// The closing sentence comes on top of the limit: 25 calls of Add give 20 problems and "5 more
// problems are not listed", 21 entries in all. The list is moved out, so this belongs after the
// last Add.
std::vector<std::string> ReadingProblems::Take() {
    if (unlisted_ > 0)
        problems_.push_back(std::to_string(unlisted_) + " more problems are not listed");
    unlisted_ = 0;
    return std::move(problems_);
}

// Returns none when the whole line was numbers, otherwise the first word that is not one, as a
// view into the line. Numbers ahead of that word stay appended: "12 7x 5" adds 12 and returns
// "7x", and the 5 is not reached. A blank line adds nothing and counts as read.
std::optional<std::string_view> AppendNumbers(std::string_view line, std::vector<int>& numbers) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        while (p < end && IsIniBlank(*p))
            ++p;
        if (p == end)
            return std::nullopt;
        const char* const start = p;
        int number = 0;
        p = ScanNumber(start, end, number);
        // A number has to end at a blank or at the end of the line. ScanNumber may have given null
        // or stopped inside the word, so the word is measured again from its start to be returned
        // whole.
        if (p == nullptr || (p < end && !IsIniBlank(*p))) {
            p = start;
            while (p < end && !IsIniBlank(*p))
                ++p;
            return std::string_view(start, static_cast<std::size_t>(p - start));
        }
        numbers.push_back(number);
    }
}

std::string Quoted(std::string_view text) {
    if (text.size() > kLongestQuote)
        return '"' + std::string(text.substr(0, kLongestQuote)) + "...\"";
    return '"' + std::string(text) + '"';
}

std::string_view AreaName(int areaId) {
    return areaId == kPolyAreaId ? "poly area" : "common area";
}

// "Module 3" gives 3. A bare "Module" fails the length test, and "ModuleDump" gives none because
// "Dump" does not parse as a number.
std::optional<int> ModuleSectionIndex(std::string_view sectionName) {
    constexpr std::string_view kModule = "Module";
    if (sectionName.size() <= kModule.size() ||
        !SameIniName(sectionName.substr(0, kModule.size()), kModule))
        return std::nullopt;
    int index = 0;
    if (!ParseNumber(TrimIni(sectionName.substr(kModule.size())), index))
        return std::nullopt;
    return index;
}

// The module keeps the stored number, and the problem quotes it; only the lookup uses the table
// number. An old patch's 60 can thus be looked up as 71 while module.type stays 60. The index must
// be set beforehand, as the problem names the module by it.
void SetModuleType(PatchModule& module, int storedNumber, int tableNumber, int areaId,
                   ReadingProblems& problems) {
    module.type = storedNumber;
    if (const ModuleType* type = FindModuleType(tableNumber)) {
        module.typeName = type->name;
        module.height = type->height;
        return;
    }
    module.typeName = {};
    module.height = kUnknownModuleHeight;
    problems.Add("Module " + std::to_string(module.index) + " of the " +
                 std::string(AreaName(areaId)) + " is of a type this program does not know (" +
                 std::to_string(storedNumber) + ")");
}

// With no header at all, one problem is enough: the missing version and voices follow from it.
void NoteHeaderGaps(bool headerSeen, const PatchInfo& info, ReadingProblems& problems) {
    if (!headerSeen) {
        problems.Add("The patch has no [Header]: its version and voices are unknown");
        return;
    }
    if (!info.version)
        problems.Add("[Header] names no version");
    if (!info.voices)
        problems.Add("[Header] gives no number of voices");
    else if (*info.voices < kFewestVoices || *info.voices > kMostVoices)
        problems.Add("[Header] asks for " + std::to_string(*info.voices) +
                     " voices; a patch asks for " + std::to_string(kFewestVoices) + " to " +
                     std::to_string(kMostVoices));
}

namespace {

void OrderModules(PatchArea& area, int areaId, ReadingProblems& problems) {
    auto byIndex = [](const PatchModule& a, const PatchModule& b) { return a.index < b.index; };
    // The sort must be stable: among modules of the same index the one read first has to stay in
    // front, since the loop below keeps the front one.
    if (!std::is_sorted(area.modules.begin(), area.modules.end(), byIndex))
        std::stable_sort(area.modules.begin(), area.modules.end(), byIndex);
    // In order, a repeated index follows its first module.
    std::vector<PatchModule>& modules = area.modules;
    // Counts the modules kept and is also the slot for the next one. With indices 1, 2, 2, 3 the
    // second 2 is passed over, 3 moves from slot 3 to slot 2, and the list is cut to 3 modules.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (kept > 0 && modules[kept - 1].index == modules[i].index) {
            problems.Add("Module " + std::to_string(modules[i].index) + " of the " +
                         std::string(AreaName(areaId)) + " is given twice; the first is kept");
            continue;
        }
        // Without a repeat so far the module is already in its slot, and moving it onto itself
        // could empty its members.
        if (kept != i)
            modules[kept] = std::move(modules[i]);
        ++kept;
    }
    modules.resize(kept);
}

// Such modules are only reported. They stay in the area, so cables that end at them are kept.
void NoteOffGrid(const PatchArea& area, int areaId, ReadingProblems& problems) {
    for (const PatchModule& module : area.modules) {
        if (module.OnGrid())
            continue;
        problems.Add("Module " + std::to_string(module.index) + " of the " +
                     std::string(AreaName(areaId)) + " stands at column " +
                     std::to_string(module.column) + ", row " + std::to_string(module.row) +
                     ", off the grid; the map leaves it out");
    }
}

// Reports at most one problem for an end; a negative connector is named first, even when the
// module is missing too.
bool EndsAtModule(const ModulePlaces& places, const CableEnd& end, int areaId,
                  ReadingProblems& problems) {
    if (places.Find(end.module) && end.connector >= 0)
        return true;
    if (end.connector < 0)
        problems.Add("A cable of the " + std::string(AreaName(areaId)) +
                     " ends at a connector below 0; it is left out");
    else
        problems.Add("A cable of the " + std::string(AreaName(areaId)) + " ends at module " +
                     std::to_string(end.module) + ", which the area does not have; it is left out");
    return false;
}

// Indices up to this many times the number of modules are looked up in a table.
constexpr long long kDenseIndexFactor = 4;
// Gives small areas a table as well: with 10 modules, indices up to 4 * 10 + 256 = 296 still get
// one.
constexpr long long kDenseIndexSlack = 256;

} // namespace

// Takes the first and last module as the lowest and highest index, so the area must be in order
// already. The area is held by reference and the table stores positions, so the modules must not
// change while this is in use.
ModulePlaces::ModulePlaces(const PatchArea& area) : area_(area) {
    if (area.modules.empty())
        return;
    const int lowest = area.modules.front().index;
    const int highest = area.modules.back().index;
    const auto count = static_cast<long long>(area.modules.size());
    // Leaves the table empty, which sends Find to the search instead. A lone module with index
    // 2000000000 would otherwise ask for a table of two billion entries.
    if (lowest < 0 || highest > kDenseIndexFactor * count + kDenseIndexSlack)
        return;
    // One entry for each index from 0 to the highest; -1 marks an index that no module has.
    placeByIndex_.assign(static_cast<std::size_t>(highest) + 1, -1);
    for (std::size_t place = 0; place < area.modules.size(); ++place)
        placeByIndex_[static_cast<std::size_t>(area.modules[place].index)] =
            static_cast<int>(place);
}

std::optional<std::size_t> ModulePlaces::Find(int index) const {
    if (placeByIndex_.empty()) {
        const PatchModule* module = area_.FindModule(index);
        if (module == nullptr)
            return std::nullopt;
        // The search gives a pointer into the vector; its distance from the start is the place.
        return static_cast<std::size_t>(module - area_.modules.data());
    }
    if (index < 0 || static_cast<std::size_t>(index) >= placeByIndex_.size() ||
        placeByIndex_[static_cast<std::size_t>(index)] < 0)
        return std::nullopt;
    return static_cast<std::size_t>(placeByIndex_[static_cast<std::size_t>(index)]);
}

void FinishArea(PatchArea& area, int areaId, ReadingProblems& problems) {
    OrderModules(area, areaId, problems);
    NoteOffGrid(area, areaId, problems);
    const ModulePlaces places(area);
    // A bad source settles the matter before the destination is looked at, so a cable is reported
    // once even if both ends are bad.
    std::erase_if(area.cables, [&](const PatchCable& cable) {
        return !EndsAtModule(places, cable.source, areaId, problems) ||
               !EndsAtModule(places, cable.destination, areaId, problems);
    });
}

namespace {

// The form follows from the sections: "[/Header]" and "[ModuleDump]" belong to
// the dump form only, "[Module N]" sections and the header's "Info" key to the
// key=value form only. The first of them decides; notes are not looked into.
PatchForm FormBySections(std::string_view text) {
    LineCursor cursor(text);
    std::string_view line;
    bool inHeader = false;
    while (cursor.Next(line)) {
        const std::optional<std::string_view> name = IniSectionName(line);
        if (!name) {
            // The "Info" key counts only inside [Header] and only with this exact value; the same
            // line in another section decides nothing.
            const std::optional<IniKeyLine> key = inHeader ? ParseIniKeyLine(line) : std::nullopt;
            if (key && SameIniName(key->name, "Info") &&
                IniValueText(key->value) == "Clavia Nord Modular patch file")
                return PatchForm::KeyValue;
            continue;
        }
        if (SameIniName(*name, "/Header") || SameIniName(*name, "ModuleDump"))
            return PatchForm::Dump;
        if (ModuleSectionIndex(*name))
            return PatchForm::KeyValue;
        if (SameIniName(*name, "Notes"))
            break;
        inHeader = SameIniName(*name, "Header");
    }
    return PatchForm::None;
}

// A patch cut short after its first lines shows no deciding section; its
// header's version line tells the form then.
PatchForm FormByVersion(std::string_view text) {
    LineCursor cursor(text);
    std::string_view line;
    bool inHeader = false;
    while (cursor.Next(line)) {
        if (const std::optional<std::string_view> name = IniSectionName(line)) {
            // The section after the header ends the search, so a "Version" key further down is not
            // taken for the header's.
            if (inHeader)
                break;
            inHeader = SameIniName(*name, "Header");
            continue;
        }
        const std::optional<IniKeyLine> key = inHeader ? ParseIniKeyLine(line) : std::nullopt;
        if (key && SameIniName(key->name, "Version"))
            return key->value.find("3.") != std::string_view::npos ? PatchForm::Dump
                                                                   : PatchForm::KeyValue;
    }
    return PatchForm::None;
}

} // namespace

} // namespace patch_info

// Needs the modules in ascending order of index. With indices 1, 2, 5, a search for 5 guesses slot
// 4, which is past the end, and the binary search then finds it in slot 2.
const PatchModule* PatchArea::FindModule(int index) const {
    // Modules numbered from 1 without gaps stand at their index less one.
    const auto guess = static_cast<std::size_t>(index) - 1;
    // For an index of 0 or less the guess is meaningless, so the sign is tested before the guess
    // is used.
    if (index > 0 && guess < modules.size() && modules[guess].index == index)
        return &modules[guess];
    const auto at = std::lower_bound(
        modules.begin(), modules.end(), index,
        [](const PatchModule& module, int wanted) { return module.index < wanted; });
    return at != modules.end() && at->index == index ? &*at : nullptr;
}

// The last row a module covers is row + height - 1, so the sum may equal kGridRows.
bool PatchModule::OnGrid() const {
    // Heights are small: row + height cannot overflow.
    return column >= 0 && column < kGridColumns && row >= 0 && row + height <= kGridRows;
}

// Gives counts, not last positions: a module at column 2, row 5 with height 3 needs 3 columns and
// 8 rows. Modules off the grid do not widen it.
GridExtent PatchArea::Extent() const {
    GridExtent extent;
    for (const PatchModule& module : modules) {
        if (!module.OnGrid())
            continue;
        extent.columns = std::max(extent.columns, module.column + 1);
        extent.rows = std::max(extent.rows, module.row + module.height);
    }
    return extent;
}

// Reads needsConverting and form, so both must be set before this is called. A stored 60 then
// counts as 71 in an old key=value patch and stays 60 in any other.
int ModuleTypeNumber(const PatchInfo& info, const PatchModule& module) {
    // Only the old form's type lines are renumbered by the conversion.
    return info.needsConverting && info.form == PatchForm::KeyValue
               ? ConvertedModuleType(module.type)
               : module.type;
}

PatchInfo ReadPatchInfo(std::string_view text) {
    using namespace patch_info;
    // Comes first because a mark left in place would stand before the first line's text and hide a
    // section name there.
    text = WithoutByteOrderMark(text);
    PatchInfo info;
    ReadingProblems problems;
    // None, for a text with no version line above its notes, equals neither verdict below: the
    // patch then needs no converting and is not called a foreign file.
    const std::optional<VersionVerdict> verdict = VersionVerdictOfText(text);
    info.needsConverting = verdict == VersionVerdict::Converts;
    // The conversion leaves such a file alone; say why first.
    const bool notAPatch = verdict == VersionVerdict::NotAPatch;
    if (notAPatch)
        problems.Add(kNotAPatchProblem);
    // The sections outrank the version line, which is asked only when they decide nothing.
    info.form = FormBySections(text);
    if (info.form == PatchForm::None)
        info.form = FormByVersion(text);

    switch (info.form) {
    case PatchForm::Dump:
        ReadDumpForm(text, info, problems);
        break;
    case PatchForm::KeyValue:
        ReadKeyValueForm(text, info, problems);
        break;
    case PatchForm::None:
        // The problem added above already says that the file is no patch.
        if (notAPatch)
            break;
        problems.Add(text.find_first_not_of(" \t\r\n") == std::string_view::npos
                         ? "The file is empty"
                         : "The file is no patch: it has none of a patch's sections");
        break;
    }
    // Taken last, since the readers above add to the same list.
    info.problems = problems.Take();
    return info;
}

} // namespace kestrum
