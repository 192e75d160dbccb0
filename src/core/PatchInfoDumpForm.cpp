// Reading the dump form of 3.x: sections from "[Name]" to "[/Name]", most of
// them blank-separated numbers read as one stream cut into records of a known
// size, since writers break their lines differently. Each block of the two
// areas names its area first and is filed by that, not by its place.

#include "core/PatchInfoReading.h"
#include "support/IniText.h"
#include "support/TextLines.h"

#include <algorithm>
#include <array>
#include <span>

namespace kestrum::patch_info {

namespace {

// The kinds of section that ReadSection tells apart. A section whose name is not in kSections gets
// no value here: FindSection gives null for it and its body is skipped as foreign.
enum class Section {
    Header,
    Modules,
    Cables,
    Parameters,
    Names,
    Knobs,
    Controllers,
    Notes,
    Unread, // a section of the form that holds nothing shown
};

struct SectionName {
    std::string_view name;
    Section section;
};

// Being listed here also decides where other sections end: inside a section of an unknown name,
// only a bracketed line with one of these names, opening or closing, interrupts. That is why the
// Unread sections are listed although nothing is taken from them. The size is written out, so an
// entry removed without lowering it would leave an element with an empty name and Section::Header.
constexpr std::array<SectionName, 12> kSections = {{
    {"Header", Section::Header},
    {"ModuleDump", Section::Modules},
    {"CurrentNoteDump", Section::Unread},
    {"CableDump", Section::Cables},
    {"ParameterDump", Section::Parameters},
    {"MorphMapDump", Section::Unread},
    {"KeyboardAssignment", Section::Unread},
    {"KnobMapDump", Section::Knobs},
    {"CtrlMapDump", Section::Controllers},
    {"CustomDump", Section::Unread},
    {"NameDump", Section::Names},
    {"Notes", Section::Notes},
}};

const SectionName* FindSection(std::string_view name) {
    for (const SectionName& known : kSections) {
        if (SameIniName(name, known.name))
            return &known;
    }
    return nullptr;
}

// The length is compared first, which also makes front() valid: an empty name can't be one
// character longer than a section. For "/Notes" and "Notes" it is 6 against 5 + 1, then the part
// behind the slash is compared.
bool Closes(std::string_view name, std::string_view section) {
    return name.size() == section.size() + 1 && name.front() == '/' &&
           SameIniName(name.substr(1), section);
}

// The notes end at a line that is "[/Notes]" and nothing else: a note may well
// hold brackets.
bool IsNotesEnd(std::string_view line) {
    // At least two characters are needed before the brackets are cut off: for a lone "[" the size
    // minus 2 would wrap round to a huge length.
    const std::string_view trimmed = TrimIni(line);
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
           Closes(trimmed.substr(1, trimmed.size() - 2), "Notes");
}

constexpr std::size_t kHeaderNumbers = 23;
constexpr std::size_t kVoicesField = 7; // the eighth number of the header
constexpr std::size_t kModuleRecord = 4;
constexpr std::size_t kCableRecord = 7;
constexpr std::size_t kAssignmentRecord = 4;
// The only record of varying length: this head is followed by as many values as its third number
// says, so PutParameters has to walk the records one by one instead of dividing by a size.
constexpr std::size_t kParameterRecordHead = 3; // module index, type, number of values

// The area ids, 0 and 1, serve directly as indices into blocks_, so BlockArea must refuse every
// other id before it indexes.
constexpr std::size_t kAreaCount = 2;

// What was seen of the blocks of one area.
struct AreaBlocks {
    bool modules = false;
    bool cables = false;
    bool parameters = false;
    bool names = false;
    std::vector<int> parameterRecords;                    // the block's numbers behind its area id
    // The labels are views of lines, not copies, so the patch text must outlive the reader.
    // FinishAreas copies each into its module's own string.
    std::vector<std::pair<int, std::string_view>> labels; // module index, label
};

// Reads the text in one pass, then completes the areas. Modules and cables go straight into the
// PatchInfo, while parameters and labels wait in blocks_ because their modules may come later in
// the text. The flags for what was seen are not reset, so a reader is good for one Run.
class DumpReader {
public:
    DumpReader(std::string_view text, PatchInfo& info, ReadingProblems& problems)
        : cursor_(text), info_(info), problems_(problems) {}

    void Run() {
        std::string_view line;
        while (NextLine(line)) {
            const std::optional<std::string_view> name = IniSectionName(line);
            if (!name) {
                if (!TrimIni(line).empty())
                    NoteOnce(strayText_, "Text outside the sections is not read");
                continue;
            }
            // A closing line gets here when nothing is open, or when it interrupted another
            // section. A [CableDump] that meets [/ModuleDump] is thus told twice: once as not
            // closed, and once for the closing line that fits nothing.
            if (name->starts_with('/')) {
                problems_.Add("[" + std::string(*name) + "] closes no open section");
                continue;
            }
            ReadSection(*name);
        }
        // Both steps need the whole text read, as the blocks may come in any order. Missing
        // sections are told first, so their problems stand before those of labels and parameters.
        NoteMissingSections();
        FinishAreas();
    }

private:
    // A line that ended a section early is handed out again before the cursor moves on. One place
    // is enough, because pending_ is filled only with a line just taken from here, when it is
    // empty.
    bool NextLine(std::string_view& line) {
        if (pending_) {
            line = *pending_;
            pending_.reset();
            return true;
        }
        return cursor_.Next(line);
    }

    // The next line of the section's body; false at its end. A section that
    // another section's line interrupts ends there, and that line is read
    // next. A foreign section may hold bracketed lines of its own: only a
    // section of the form interrupts it.
    bool NextBodyLine(std::string_view section, bool foreign, std::string_view& line) {
        if (!NextLine(line)) {
            problems_.Add("[" + std::string(section) +
                          "] is not closed: the patch may be cut short");
            return false;
        }
        const std::optional<std::string_view> name = IniSectionName(line);
        if (!name)
            return true;
        if (Closes(*name, section))
            return false;
        // The slash is taken off before the lookup, so a closing line of a known section
        // interrupts as well. Within an unknown [Foo], a line "[Bar]" stays part of the body, but
        // "[CableDump]" or "[/CableDump]" ends it.
        if (foreign && !FindSection(name->starts_with('/') ? name->substr(1) : *name))
            return true;
        problems_.Add("[" + std::string(section) + "] is not closed");
        // The line is kept for Run, which then opens the section it names. Without this the
        // interrupting section would lose its first line, and its numbers would be told as stray
        // text.
        pending_ = line;
        return false;
    }

    void SkipBody(std::string_view section, bool foreign) {
        std::string_view line;
        while (NextBodyLine(section, foreign, line)) {
        }
    }

    void ReadSection(std::string_view name) {
        // From here on the table's spelling of the name is passed along, so problems name a known
        // section alike however the patch writes it.
        const SectionName* known = FindSection(name);
        if (known == nullptr) {
            SkipBody(name, true);
            return;
        }
        switch (known->section) {
        case Section::Header:
            ReadHeader();
            break;
        case Section::Modules:
        case Section::Cables:
            ReadAreaBlock(*known);
            break;
        case Section::Parameters:
            ReadParameters();
            break;
        case Section::Names:
            ReadNames();
            break;
        case Section::Knobs:
            info_.knobAssignments += CountAssignments(known->name, knobsSeen_);
            break;
        case Section::Controllers:
            info_.controllerAssignments += CountAssignments(known->name, controllersSeen_);
            break;
        case Section::Notes:
            ReadNotes();
            break;
        case Section::Unread:
            SkipBody(known->name, false);
            break;
        }
    }

    // The numbers of a section's body into numbers_; a piece of text that is
    // no number ends them.
    void ReadNumbers(std::string_view section) {
        numbers_.clear();
        bool readable = true;
        std::string_view line;
        while (NextBodyLine(section, false, line)) {
            // The lines after a bad piece are still taken, up to the section's end; stopping here
            // would leave them to Run as text outside the sections. What was gathered before the
            // bad piece stays in numbers_ and is used.
            if (!readable)
                continue;
            if (const std::optional<std::string_view> bad = AppendNumbers(line, numbers_)) {
                problems_.Add("[" + std::string(section) + "] holds " + Quoted(*bad) +
                              " where a number belongs; what follows it is not read");
                readable = false;
            }
        }
    }

    void ReadHeader() {
        // A second header must still be read past, or its lines would count as stray text. The
        // first one's version and voices hold.
        if (headerSeen_) {
            problems_.Add("A second [Header] is not read");
            SkipBody("Header", false);
            return;
        }
        headerSeen_ = true;
        numbers_.clear();
        bool readable = true;
        std::string_view line;
        while (NextBodyLine("Header", false, line)) {
            // Key lines are looked for before the numbers and even after a bad number, so a
            // Version further down is still found. The first Version holds.
            if (const std::optional<IniKeyLine> key = ParseIniKeyLine(line)) {
                if (!info_.version && SameIniName(key->name, "Version"))
                    info_.version = std::string(IniValueText(key->value));
                continue;
            }
            if (!readable)
                continue;
            if (const std::optional<std::string_view> bad = AppendNumbers(line, numbers_)) {
                problems_.Add("[Header] holds " + Quoted(*bad) +
                              " where a number belongs; what follows it is not read");
                readable = false;
            }
        }
        // The voices need only the first eight numbers, so a header cut to ten still gives them,
        // along with the problem about its count.
        if (numbers_.size() > kVoicesField)
            info_.voices = numbers_[kVoicesField];
        // After a bad piece the count is bound to be off and the cause has been told already, so
        // the count is checked only for a header read to its end.
        if (readable && numbers_.size() != kHeaderNumbers)
            problems_.Add("[Header] holds " + std::to_string(numbers_.size()) +
                          " numbers instead of " + std::to_string(kHeaderNumbers));
    }

    // The area of a block, or none (noted) when the block is not to be read.
    std::optional<int> BlockArea(std::string_view section, std::optional<int> areaId,
                                 bool AreaBlocks::*seen) {
        if (!areaId) {
            problems_.Add("A [" + std::string(section) + "] names no area");
            return std::nullopt;
        }
        if (*areaId != kPolyAreaId && *areaId != kCommonAreaId) {
            problems_.Add("A [" + std::string(section) + "] is for area " +
                          std::to_string(*areaId) + ", which patches do not have");
            return std::nullopt;
        }
        // The member pointer picks the flag for this kind of block, so one function serves
        // modules, cables, parameters and names. The flag is set before the records are looked at:
        // a first block that is empty or damaged still makes a later one of its kind and area a
        // second one, which is not read.
        bool& blockSeen = blocks_[static_cast<std::size_t>(*areaId)].*seen;
        if (blockSeen) {
            problems_.Add("A second [" + std::string(section) + "] of the " +
                          std::string(AreaName(*areaId)) + " is not read");
            return std::nullopt;
        }
        blockSeen = true;
        return areaId;
    }

    // The records behind the area id; notes a record cut short.
    std::span<const int> Records(std::string_view section, int areaId, std::size_t recordSize) {
        // Skipping the area id needs at least one number, which holds because BlockArea gives no
        // area for an empty block. The span looks into numbers_ and is valid only until the next
        // section's numbers are read.
        std::span<const int> records = std::span<const int>(numbers_).subspan(1);
        if (records.size() % recordSize != 0) {
            problems_.Add("[" + std::string(section) + "] of the " + std::string(AreaName(areaId)) +
                          " ends within a record");
            // Only whole records are kept. Ten numbers behind the area id of a [ModuleDump] leave
            // 10 % 4 = 2 over, so the first eight are used and give two modules.
            records = records.first(records.size() - records.size() % recordSize);
        }
        return records;
    }

    void ReadAreaBlock(const SectionName& known) {
        // The body is read before the area is judged, since the area is its first number and a
        // refused block has to be consumed as well.
        ReadNumbers(known.name);
        const bool modules = known.section == Section::Modules;
        const std::optional<int> areaId =
            BlockArea(known.name, numbers_.empty() ? std::nullopt : std::optional(numbers_.front()),
                      modules ? &AreaBlocks::modules : &AreaBlocks::cables);
        if (!areaId)
            return;
        const std::span<const int> records =
            Records(known.name, *areaId, modules ? kModuleRecord : kCableRecord);
        if (modules)
            AddModules(records, *areaId);
        else
            AddCables(records, *areaId);
    }

    void AddModules(std::span<const int> records, int areaId) {
        PatchArea& area = Area(areaId);
        area.modules.reserve(area.modules.size() + records.size() / kModuleRecord);
        for (std::size_t at = 0; at < records.size(); at += kModuleRecord) {
            PatchModule& module = area.modules.emplace_back();
            module.index = records[at];
            SetModuleType(module, records[at + 1], records[at + 1], areaId, problems_);
            module.column = records[at + 2];
            module.row = records[at + 3];
        }
    }

    // A record gives its colour, then each end as module, connector and kind
    // (0 input, 1 output). Writers disagree on the order of the ends: the
    // output end is the source wherever it stands.
    void AddCables(std::span<const int> records, int areaId) {
        PatchArea& area = Area(areaId);
        area.cables.reserve(area.cables.size() + records.size() / kCableRecord);
        for (std::size_t at = 0; at < records.size(); at += kCableRecord) {
            const int kindA = records[at + 3];
            const int kindB = records[at + 6];
            // Both kinds are checked before any cable is added, so a bad record leaves no
            // half-filled cable behind. The records have a fixed size, so the next one can still
            // be read.
            if ((kindA != 0 && kindA != 1) || (kindB != 0 && kindB != 1)) {
                problems_.Add("A cable of the " + std::string(AreaName(areaId)) +
                              " has an end that is neither input nor output; it is left out");
                continue;
            }
            if (kindA == 1 && kindB == 1) {
                problems_.Add("A cable of the " + std::string(AreaName(areaId)) +
                              " joins two outputs; it is left out");
                continue;
            }
            const CableEnd endA{records[at + 1], records[at + 2],
                                kindA == 1 ? ConnectorKind::Output : ConnectorKind::Input};
            const CableEnd endB{records[at + 4], records[at + 5],
                                kindB == 1 ? ConnectorKind::Output : ConnectorKind::Input};
            PatchCable& cable = area.cables.emplace_back();
            cable.colour = records[at];
            // The record 0 5 1 0 7 0 1 has input 1 of module 5 first and output 0 of module 7
            // second, so the source is module 7 and the destination module 5. Where both ends are
            // inputs, the second end becomes the source and the first the destination.
            cable.source = kindA == 1 ? endA : endB;
            cable.destination = kindA == 1 ? endB : endA;
        }
    }

    // Records of varying length (module index, type, count, that many values):
    // kept until the modules are in order, whichever block came first.
    void ReadParameters() {
        ReadNumbers("ParameterDump");
        const std::optional<int> areaId = BlockArea(
            "ParameterDump", numbers_.empty() ? std::nullopt : std::optional(numbers_.front()),
            &AreaBlocks::parameters);
        if (areaId)
            blocks_[static_cast<std::size_t>(*areaId)].parameterRecords.assign(numbers_.begin() + 1,
                                                                               numbers_.end());
    }

    // One line per module: its index, one blank, and its label to the end of
    // the line (blanks after the first belong to the label). The area id may
    // share its line with the first module's.
    void ReadNames() {
        // Labels are free text, so this block can't go through ReadNumbers. The area id is taken
        // from the first line that is not blank, and whatever follows it on that line is read as a
        // label line: "1 3 Osc" is area 1 and module 3 with the label "Osc".
        std::optional<int> areaId;
        bool areaLineRead = false;
        bool readable = true;
        std::vector<std::pair<int, std::string_view>> labels;
        std::string_view line;
        while (NextBodyLine("NameDump", false, line)) {
            if (!readable)
                continue;
            std::string_view rest = line;
            if (!areaLineRead) {
                if (TrimIni(rest).empty())
                    continue;
                // The line is known to hold more than blanks, so this stops before rest is empty.
                while (IsIniBlank(rest.front()))
                    rest.remove_prefix(1);
                areaLineRead = true;
                std::size_t end = 0;
                while (end < rest.size() && !IsIniBlank(rest[end]))
                    ++end;
                int id = 0;
                if (!ParseNumber(rest.substr(0, end), id)) {
                    // With no area id the labels can't be filed. areaId stays empty, and BlockArea
                    // tells the problem once the body has been read to its end.
                    readable = false;
                    continue;
                }
                areaId = id;
                rest.remove_prefix(end);
                while (!rest.empty() && IsIniBlank(rest.front()))
                    rest.remove_prefix(1);
            }
            // A bad line stops the reading of labels, but those gathered before it are still filed
            // below.
            readable = ReadLabel(rest, labels);
        }
        // BlockArea gives an area only when areaId holds one, so it can be dereferenced in the
        // next line.
        if (BlockArea("NameDump", areaId, &AreaBlocks::names))
            blocks_[static_cast<std::size_t>(*areaId)].labels = std::move(labels);
    }

    // False (noted) for a line that does not begin with a module index.
    bool ReadLabel(std::string_view line, std::vector<std::pair<int, std::string_view>>& labels) {
        if (TrimIni(line).empty())
            return true;
        std::size_t start = 0;
        while (start < line.size() && IsIniBlank(line[start]))
            ++start;
        std::size_t end = start;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        int index = 0;
        // The digits must be followed by a blank or the line's end, so "12abc" is refused instead
        // of being read as module 12. A sign is no digit and fails the same test.
        if (!ParseNumber(line.substr(start, end - start), index) ||
            (end < line.size() && !IsIniBlank(line[end]))) {
            problems_.Add("[NameDump] holds " + Quoted(line) +
                          " where a module's index and label belong; what follows it is not read");
            return false;
        }
        // Exactly one blank is dropped: "4  Osc" with two blanks gives module 4 the label " Osc".
        // An index alone gives an empty label, which still counts as a label when FinishAreas
        // looks for modules without one.
        labels.emplace_back(index, end < line.size() ? line.substr(end + 1) : std::string_view());
        return true;
    }

    int CountAssignments(std::string_view section, bool& seen) {
        // Read even for a second section, whose body has to be consumed. Such a section returns 0,
        // so the caller's sum stays as it was.
        ReadNumbers(section);
        if (seen) {
            problems_.Add("A second [" + std::string(section) + "] is not read");
            return 0;
        }
        seen = true;
        if (numbers_.size() % kAssignmentRecord != 0)
            problems_.Add("[" + std::string(section) + "] ends within a record");
        // The division drops a record cut short: ten numbers count as two assignments.
        return static_cast<int>(numbers_.size() / kAssignmentRecord);
    }

    void ReadNotes() {
        const bool first = !notesSeen_;
        if (!first)
            problems_.Add("A second [Notes] is not read");
        notesSeen_ = true;
        std::string_view line;
        bool firstLine = true;
        // Lines are taken from NextLine, not NextBodyLine, so that bracketed lines remain part of
        // the notes. The price is that notes without their closing line take in everything up to
        // the end of the text, sections included.
        while (NextLine(line)) {
            if (IsNotesEnd(line))
                return;
            if (!first)
                continue;
            // LF goes before each line but the first, so the notes don't end in an added one. A
            // flag is used, since testing for empty notes would lose an empty first line.
            if (!firstLine)
                info_.notes += '\n';
            info_.notes += line;
            firstLine = false;
        }
        problems_.Add("[Notes] is not closed: the patch may be cut short");
    }

    void NoteMissingSections() {
        NoteHeaderGaps(headerSeen_, info_, problems_);
        // One area's module block is enough, and an area without modules is passed over below, so
        // a patch that uses a single area gets no problems for the other.
        if (!blocks_[0].modules && !blocks_[1].modules)
            problems_.Add("The patch has no [ModuleDump]: its modules are unknown");
        for (int areaId : {kPolyAreaId, kCommonAreaId}) {
            const AreaBlocks& blocks = blocks_[static_cast<std::size_t>(areaId)];
            if (Area(areaId).modules.empty())
                continue;
            if (!blocks.cables)
                problems_.Add("The " + std::string(AreaName(areaId)) +
                              " has no [CableDump]: its cables are unknown");
            if (!blocks.names)
                problems_.Add("The " + std::string(AreaName(areaId)) +
                              " has no [NameDump]: its modules have no labels");
        }
    }

    // Labels and parameters are put on once the modules are in order,
    // whichever came first.
    void FinishAreas() {
        for (int areaId : {kPolyAreaId, kCommonAreaId}) {
            PatchArea& area = Area(areaId);
            // This has to come before ModulePlaces is built: the places are positions in
            // area.modules, used below to put on parameters and labels. Adding, removing or
            // reordering modules after this point would put them on the wrong ones.
            FinishArea(area, areaId, problems_);
            const AreaBlocks& blocks = blocks_[static_cast<std::size_t>(areaId)];
            const ModulePlaces places(area);
            PutParameters(blocks.parameterRecords, places, area, areaId);
            std::vector<bool> labelled(area.modules.size());
            for (const auto& [index, label] : blocks.labels) {
                const std::optional<std::size_t> place = places.Find(index);
                if (!place) {
                    problems_.Add("[NameDump] of the " + std::string(AreaName(areaId)) +
                                  " names module " + std::to_string(index) +
                                  ", which the area does not have");
                    continue;
                }
                if (labelled[*place])
                    continue; // the first label of a module holds
                area.modules[*place].label = label;
                labelled[*place] = true;
            }
            const auto unlabelled = std::count(labelled.begin(), labelled.end(), false);
            // Without a names block every module is unlabelled, which NoteMissingSections has told
            // already.
            if (blocks.names && unlabelled > 0)
                problems_.Add("[NameDump] of the " + std::string(AreaName(areaId)) +
                              " has no label for " + std::to_string(unlabelled) +
                              " of its modules");
        }
    }

    void PutParameters(std::span<const int> records, const ModulePlaces& places, PatchArea& area,
                       int areaId) {
        const std::string block = "[ParameterDump] of the " + std::string(AreaName(areaId));
        std::vector<bool> given(area.modules.size());
        // The loop has no step of its own, since each record's length is known only from its head.
        for (std::size_t at = 0; at < records.size();) {
            const std::size_t values = at + kParameterRecordHead;
            // -1 stands for a head that does not fit. It also ends the test below before its
            // subtraction, which would wrap round when values lies beyond the end.
            const int count = values <= records.size() ? records[at + 2] : -1;
            if (count < 0 || count >= kMostParameters ||
                static_cast<std::size_t>(count) > records.size() - values) {
                problems_.Add(block + (count < 0 || values > records.size()
                                           ? " ends within a record"
                                           : " gives a module more parameters than it holds"));
                // The count is what leads to the next record, so once it can't be used nothing
                // behind it can be found. The records before it have been put on already.
                return;
            }
            const int index = records[at];
            const std::span<const int> record =
                records.subspan(values, static_cast<std::size_t>(count));
            // Moved on before the lookup, so a record for an unknown module is stepped over too.
            // The numbers 5 7 2 64 100 are module 5, type 7 and two values: at goes from 0 to 3 +
            // 2 = 5, the end.
            at = values + record.size();
            const std::optional<std::size_t> place = places.Find(index);
            if (!place) {
                problems_.Add(block + " names module " + std::to_string(index) +
                              ", which the area does not have");
            } else if (!given[*place]) { // the first record of a module holds
                // A record may give no values; it still counts as the module's first, and a later
                // one is not used.
                area.modules[*place].parameters.assign(record.begin(), record.end());
                given[*place] = true;
            }
        }
    }

    // Any id but the voice area's gives the common area, so callers pass only the two known ids or
    // one that BlockArea let through.
    PatchArea& Area(int areaId) { return areaId == kPolyAreaId ? info_.poly : info_.common; }

    void NoteOnce(bool& noted, const char* problem) {
        if (!noted)
            problems_.Add(problem);
        noted = true;
    }

    LineCursor cursor_;
    std::optional<std::string_view> pending_;
    PatchInfo& info_;
    ReadingProblems& problems_;
    // Shared by all sections of numbers and cleared by each, so whatever must last beyond its
    // section is copied out, as ReadParameters does.
    std::vector<int> numbers_;
    std::array<AreaBlocks, kAreaCount> blocks_;
    bool headerSeen_ = false;
    bool knobsSeen_ = false;
    bool controllersSeen_ = false;
    bool notesSeen_ = false;
    bool strayText_ = false;
};

} // namespace

// Adds to what info and problems hold already. The text must stay alive during the call, as
// pending lines and labels are views of it; the labels put into info are copies.
void ReadDumpForm(std::string_view text, PatchInfo& info, ReadingProblems& problems) {
    DumpReader(text, info, problems).Run();
}

} // namespace kestrum::patch_info
