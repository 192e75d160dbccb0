// Reading the key=value form of 1.x and 2.x: "[Name]" sections of key=value
// lines, cut as the program's INI files are cut, and everything from "[Notes]"
// on is the notes. The form has one area: its modules and cables go to the
// poly area, where 3.x puts them.

#include "core/PatchInfoReading.h"
#include "core/PatchText.h"
#include "support/IniText.h"
#include "support/TextLines.h"

#include <algorithm>

namespace kestrum::patch_info {

namespace {

// The old form's morph module holds the four morph values; 3.x keeps those in
// a section of their own and has no such module, so it is no module here.
constexpr int kMorphModuleType = 6;
// Row counts in pairs of grid rows.
constexpr int kGridRowsPerRow = 2;
// A cable's far connector: outputs are numbered from 64, inputs from 0, so no
// module has more than 64 inputs.
constexpr int kFirstOutputConnector = 64;
constexpr int kLastConnector = 127;
constexpr int kLastInput = kFirstOutputConnector - 1;
// Room is made for at most this many modules at first; more make the list grow.
constexpr std::size_t kMostModulesReserved = 1 << 14;

enum class Section { Other, Header, Module, Knobs, Controllers };

// The parts of one cable, kept with the module whose input it ends at:
// Im<n> the module at the far end, Ih<n> the connector there, Ic<n> the colour.
struct CableParts {
    int input = 0;
    std::optional<int> farModule;
    std::optional<int> farConnector;
    std::optional<int> colour;
};

struct ModuleSection {
    int index = 0;
    std::optional<int> type;
    std::optional<int> column;
    std::optional<int> row;
    std::optional<std::string_view> label;
    std::vector<CableParts> cables;
    std::vector<std::pair<int, int>> parameters; // P<n>=value: n, value, as they come
};

// The index behind the letters of a key such as "Im3" or "L12"; none for a
// key of other letters.
std::optional<int> KeyIndex(std::string_view name, std::string_view upperLetters) {
    int index = 0;
    if (!BeginsWithUpper(name, upperLetters) ||
        !ParseNumber(name.substr(upperLetters.size()), index) || index < 0)
        return std::nullopt;
    return index;
}

// The text of a value as the patch holds it: everything behind the first "=".
std::string_view RawValue(std::string_view line) {
    return line.substr(line.find('=') + 1);
}

class KeyValueReader {
public:
    KeyValueReader(std::string_view text, PatchInfo& info, ReadingProblems& problems)
        : text_(text), cursor_(text), info_(info), problems_(problems) {}

    void Run() {
        ReserveRoom();
        std::string_view line;
        while (cursor_.Next(line)) {
            if (!MayMatter(line))
                continue;
            if (const std::optional<std::string_view> name = IniSectionName(line)) {
                EndModule();
                if (SameIniName(*name, "Notes")) {
                    ReadNotes();
                    break;
                }
                OpenSection(*name);
                continue;
            }
            if (const std::optional<IniKeyLine> key = ParseIniKeyLine(line))
                ReadKey(*key, line);
        }
        EndModule();
        NoteMissingParts();
        FinishArea(info_.poly, kPolyAreaId, problems_);
    }

private:
    // Every module opens a section, and has a few cables at most: a count of
    // the brackets in the text (quickly done) bounds what the lists will hold.
    void ReserveRoom() {
        std::size_t sections = 0;
        for (std::size_t at = text_.find('['); at != std::string_view::npos;
             at = text_.find('[', at + 1))
            ++sections;
        sections = std::min(sections, kMostModulesReserved);
        info_.poly.modules.reserve(sections);
        info_.poly.cables.reserve(2 * sections);
    }

    // The first letter of a line of a module section tells at once whether it
    // may open a section or hold a key that is read here.
    bool MayMatter(std::string_view line) const {
        if (section_ != Section::Module)
            return true;
        for (char c : line) {
            if (IsIniBlank(c))
                continue;
            switch (AsciiUpper(c)) {
            case '[':
            case 'T':
            case 'C':
            case 'R':
            case 'N':
            case 'I':
            case 'P':
                return true;
            default:
                return false;
            }
        }
        return false;
    }

    void OpenSection(std::string_view name) {
        section_ = Section::Other;
        if (const std::optional<int> index = ModuleSectionIndex(name)) {
            section_ = Section::Module;
            module_.index = *index;
            module_.type = module_.column = module_.row = std::nullopt;
            module_.label.reset();
            module_.cables.clear();
            module_.parameters.clear();
        } else if (SameIniName(name, "Header")) {
            if (headerSeen_)
                problems_.Add("A second [Header] is not read");
            else
                section_ = Section::Header;
            headerSeen_ = true;
        } else if (SameIniName(name, "Knobs")) {
            section_ = Section::Knobs;
        } else if (SameIniName(name, "Controllers")) {
            section_ = Section::Controllers;
        }
    }

    void ReadKey(const IniKeyLine& key, std::string_view line) {
        switch (section_) {
        case Section::Header:
            ReadHeaderKey(key, line);
            break;
        case Section::Module:
            ReadModuleKey(key, line);
            break;
        case Section::Knobs:
            // M<k> names the module of knob k, P<k> its parameter.
            if (KeyIndex(key.name, "M"))
                ++info_.knobAssignments;
            break;
        case Section::Controllers:
            if (KeyIndex(key.name, "M"))
                ++info_.controllerAssignments;
            break;
        case Section::Other:
            break;
        }
    }

    void ReadHeaderKey(const IniKeyLine& key, std::string_view line) {
        if (SameIniName(key.name, "Version")) {
            if (!info_.version)
                info_.version = std::string(IniValueText(key.value));
        } else if (SameIniName(key.name, "Name")) {
            if (!nameSeen_)
                info_.name = RawValue(line);
            nameSeen_ = true;
        } else if (SameIniName(key.name, "Voices")) {
            if (!info_.voices)
                info_.voices = Number(key, [] { return std::string("[Header]"); });
        }
    }

    // The first letter of a module's key sorts it out at once.
    void ReadModuleKey(const IniKeyLine& key, std::string_view line) {
        if (key.name.empty())
            return;
        switch (AsciiUpper(key.name.front())) {
        case 'T':
            if (SameIniName(key.name, "Type"))
                SetOnce(module_.type, key);
            break;
        case 'C':
            if (SameIniName(key.name, "Col"))
                SetOnce(module_.column, key);
            break;
        case 'R':
            if (SameIniName(key.name, "Row"))
                SetOnce(module_.row, key);
            break;
        case 'N':
            if (SameIniName(key.name, "Name") && !module_.label)
                module_.label = RawValue(line);
            break;
        case 'I':
            ReadCableKey(key);
            break;
        case 'P':
            ReadParameterKey(key);
            break;
        default:
            break;
        }
    }

    void ReadCableKey(const IniKeyLine& key) {
        int input = 0;
        if (key.name.size() < 3 || !ParseNumber(key.name.substr(2), input) || input < 0)
            return;
        if (input > kLastInput) {
            problems_.Add(ModuleName() + " has " + std::string(key.name) +
                          ", for an input no module has; it is not read");
            return;
        }
        switch (AsciiUpper(key.name[1])) {
        case 'M':
            SetOnce(Parts(input).farModule, key);
            break;
        case 'H':
            SetOnce(Parts(input).farConnector, key);
            break;
        case 'C':
            SetOnce(Parts(input).colour, key);
            break;
        default:
            break;
        }
    }

    void ReadParameterKey(const IniKeyLine& key) {
        const std::optional<int> number = KeyIndex(key.name, "P");
        if (!number)
            return;
        if (*number >= kMostParameters) {
            problems_.Add(ModuleName() + " has " + std::string(key.name) +
                          ", a parameter no module has; it is not read");
            return;
        }
        if (const std::optional<int> value = Number(key, [this] { return ModuleName(); }))
            module_.parameters.emplace_back(*number, *value);
    }

    CableParts& Parts(int input) {
        for (CableParts& parts : module_.cables) {
            if (parts.input == input)
                return parts;
        }
        CableParts& parts = module_.cables.emplace_back();
        parts.input = input;
        return parts;
    }

    void SetOnce(std::optional<int>& value, const IniKeyLine& key) {
        if (!value)
            value = Number(key, [this] { return ModuleName(); });
    }

    // The number a key holds; none (noted, naming the section by `where()`)
    // when it holds something else.
    template <class Where> std::optional<int> Number(const IniKeyLine& key, Where&& where) {
        int number = 0;
        if (ParseNumber(key.value, number))
            return number;
        problems_.Add(where() + " has " + std::string(key.name) + "=" + Quoted(key.value) +
                      ", which is no number");
        return std::nullopt;
    }

    std::string ModuleName() const { return "[Module " + std::to_string(module_.index) + "]"; }

    void EndModule() {
        if (section_ != Section::Module)
            return;
        section_ = Section::Other;
        if (module_.type == kMorphModuleType)
            return;
        PatchModule& module = info_.poly.modules.emplace_back();
        module.index = module_.index;
        if (module_.type) {
            // A patch that the conversion renumbers still shows its old numbers.
            module.type = *module_.type;
            SetModuleType(module, *module_.type, ModuleTypeNumber(info_, module), kPolyAreaId,
                          problems_);
        } else {
            problems_.Add(ModuleName() + " has no Type");
        }
        if (!module_.column || !module_.row)
            problems_.Add(ModuleName() + " has no place (Col and Row)");
        module.column = module_.column.value_or(0);
        module.row = kGridRowsPerRow * module_.row.value_or(0);
        module.label = module_.label.value_or(std::string_view());
        module.parameters = ParameterValues();
        for (const CableParts& parts : module_.cables)
            AddCable(parts);
    }

    // P0 to the highest parameter given, the first of each number holding.
    std::vector<std::optional<int>> ParameterValues() {
        std::vector<std::pair<int, int>>& given = module_.parameters;
        std::stable_sort(given.begin(), given.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::optional<int>> values;
        values.reserve(given.empty() ? 0 : static_cast<std::size_t>(given.back().first) + 1);
        for (const auto& [number, value] : given) {
            if (number < static_cast<int>(values.size()))
                continue;
            values.resize(static_cast<std::size_t>(number));
            values.push_back(value);
        }
        return values;
    }

    void AddCable(const CableParts& parts) {
        const auto at = [&] {
            return "The cable at " + ModuleName() + " input " + std::to_string(parts.input);
        };
        if (!parts.farModule || !parts.farConnector) {
            problems_.Add(at() + " lacks " +
                          (parts.farModule ? "Ih (its far connector)" : "Im (its far module)") +
                          "; it is left out");
            return;
        }
        const int far = *parts.farConnector;
        if (far < 0 || far > kLastConnector) {
            problems_.Add(at() + " has Ih=" + std::to_string(far) +
                          ", which names no connector; it is left out");
            return;
        }
        if (!parts.colour)
            problems_.Add(at() + " has no colour (Ic)");
        PatchCable& cable = info_.poly.cables.emplace_back();
        cable.colour = parts.colour.value_or(kNoCableColour);
        const bool fromOutput = far >= kFirstOutputConnector;
        cable.source = {*parts.farModule, fromOutput ? far - kFirstOutputConnector : far,
                        fromOutput ? ConnectorKind::Output : ConnectorKind::Input};
        cable.destination = {module_.index, parts.input, ConnectorKind::Input};
    }

    // "Count=n", then the lines "L0=" to "L<n-1>=". Any other line is no part
    // of the notes.
    void ReadNotes() {
        notesSeen_ = true;
        std::optional<int> count;
        std::vector<std::pair<int, std::string_view>> lines;
        std::string_view line;
        while (cursor_.Next(line)) {
            const std::optional<IniKeyLine> key = ParseIniKeyLine(line);
            if (!key)
                continue;
            if (const std::optional<int> index = KeyIndex(key->name, "L"))
                lines.emplace_back(*index, RawValue(line));
            else if (!count && SameIniName(key->name, "Count"))
                count = Number(*key, [] { return std::string("[Notes]"); });
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const int expected =
            count ? std::max(*count, 0) : (lines.empty() ? 0 : lines.back().first + 1);
        int kept = 0;
        for (std::size_t i = 0; i < lines.size() && lines[i].first < expected; ++i) {
            if (i > 0 && lines[i].first == lines[i - 1].first)
                continue; // the first line of an index holds
            if (kept > 0)
                info_.notes += '\n';
            info_.notes += lines[i].second;
            ++kept;
        }
        if (kept < expected)
            problems_.Add("The notes lack " + std::to_string(expected - kept) + " of their " +
                          std::to_string(expected) + " lines");
    }

    void NoteMissingParts() {
        NoteHeaderGaps(headerSeen_, info_, problems_);
        // Every old patch ends in its notes, if only "Count=0".
        if (!notesSeen_)
            problems_.Add("The patch has no [Notes]: it may be cut short");
    }

    std::string_view text_;
    LineCursor cursor_;
    PatchInfo& info_;
    ReadingProblems& problems_;
    Section section_ = Section::Other;
    ModuleSection module_;
    bool headerSeen_ = false;
    bool nameSeen_ = false;
    bool notesSeen_ = false;
};

} // namespace

void ReadKeyValueForm(std::string_view text, PatchInfo& info, ReadingProblems& problems) {
    KeyValueReader(text, info, problems).Run();
}

} // namespace kestrum::patch_info
