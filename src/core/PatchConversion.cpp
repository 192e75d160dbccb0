#include "core/PatchConversion.h"

#include "core/PatchText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrum {

namespace {

// A module type that the 2.10 form gives parameters which older patches lack.
// Once armed by its type line, the rule waits for the trigger line and puts the
// missing parameter lines right after it, unless the next line shows that the
// parameter is there already.
struct ParameterRule {
    std::string_view trigger;
    std::string_view presentWhenNextContains; // empty: the next line is not looked at
    std::span<const std::string_view> insertedLines;
};

constexpr std::array<std::string_view, 1> kLines51 = {"P8=0"};
constexpr std::array<std::string_view, 1> kLines66 = {"P4=0"};
constexpr std::array<std::string_view, 5> kLines93 = {"P0=1", "P1=127", "P2=0", "P3=0", "P4=1"};
constexpr std::array<std::string_view, 1> kLines94 = {"P2=1"};
constexpr std::array<std::string_view, 3> kLines95 = {"P4=0", "P5=64", "P6=0"};

constexpr ParameterRule kRule51{"P7", "P8", kLines51};
constexpr ParameterRule kRule66{"P3", "P4", kLines66};
constexpr ParameterRule kRule93{"ROW", "", kLines93};
constexpr ParameterRule kRule94{"P1", "P2", kLines94};
constexpr ParameterRule kRule95{"P3", "P4", kLines95};

struct TypeAction {
    std::string_view typeLine;    // compared whole, upper-cased
    std::string_view replacement; // empty: the line is kept as it is
    const ParameterRule* arms;
};

constexpr std::array<TypeAction, 6> kTypeActions = {{
    {"TYPE=51", "", &kRule51},
    {"TYPE=60", "Type=71", nullptr},
    {"TYPE=66", "", &kRule66},
    {"TYPE=93", "Type=66", &kRule93},
    {"TYPE=94", "", &kRule94},
    {"TYPE=95", "", &kRule95},
}};

// The number behind the "=" of a type line of the table.
constexpr int TypeNumber(std::string_view typeLine) {
    int number = 0;
    for (char c : typeLine.substr(typeLine.find('=') + 1))
        number = number * 10 + (c - '0');
    return number;
}

// The renumberings of the table as numbers: old type, new type.
constexpr auto kRenumberings = [] {
    std::array<std::pair<int, int>, kTypeActions.size()> renumberings{};
    std::size_t count = 0;
    for (const TypeAction& action : kTypeActions) {
        if (!action.replacement.empty())
            renumberings[count++] = {TypeNumber(action.typeLine), TypeNumber(action.replacement)};
    }
    return renumberings;
}();

const TypeAction* FindTypeAction(std::string_view line) {
    for (const TypeAction& action : kTypeActions) {
        if (EqualsUpper(line, action.typeLine))
            return &action;
    }
    return nullptr;
}

// Most lines of a patch ("Name=", "Col=", "P0=", ...) are of no kind the scan
// knows, and their first letter tells so at once.
constexpr bool MayBeKnownKind(std::string_view line) {
    if (line.empty())
        return false;
    switch (UpperAscii(line[0])) {
    case '[':
    case 'T':
    case 'R':
    case 'V':
        return true;
    default:
        return false;
    }
}

// The conversion reads a patch no further than the line that opens its notes,
// and the first version line above it decides whether the patch is converted:
// one that holds "3." or "2.10" names a form that is left alone.
bool IsNotesLine(std::string_view line) {
    return BeginsWithUpper(line, "[NOTES]");
}

bool IsVersionLine(std::string_view line) {
    return BeginsWithUpper(line, "VERSION=");
}

bool NamesUnconvertedForm(std::string_view versionLine) {
    return versionLine.find("3.") != std::string_view::npos ||
           versionLine.find("2.10") != std::string_view::npos;
}

// The lines of a patch as the scan reads them: a LineList, or the lines of a
// file's text, cut by the list's own rule but not copied.
class ListSource {
public:
    explicit ListSource(const LineList& lines) : lines_(lines) {}
    int Count() const { return lines_.LineCount(); }
    std::string_view Line(int index) const { return lines_.LineAt(index); }

private:
    const LineList& lines_;
};

class TextSource {
public:
    explicit TextSource(std::string_view text) {
        lines_.reserve(text.size() / 16 + 16);
        LineList::ForEachLine(text, [this](std::string_view line) { lines_.push_back(line); });
    }
    int Count() const { return static_cast<int>(lines_.size()); }
    std::string_view Line(int index) const { return lines_[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::string_view> lines_;
};

// Where the scan puts the lines of the converted patch: a new LineList, or the
// text of the file to write, each line followed by CR LF as the list saves it.
// Both know where the last non-empty line ends, which is where "Retrig=0" goes.
class ListSink {
public:
    void Append(std::string_view line) {
        lines_.InsertLine(lines_.LineCount(), std::string(line));
        if (!line.empty())
            afterLastEntry_ = lines_.LineCount();
    }
    void InsertAfterLastEntry(std::string_view line) {
        lines_.InsertLine(afterLastEntry_, std::string(line));
        ++afterLastEntry_;
    }
    LineList Take() { return std::move(lines_); }

private:
    LineList lines_;
    int afterLastEntry_ = 0;
};

// Writes into a buffer of its own that grows by doubling: an append is a copy
// of the line's bytes and nothing else.
class TextSink {
public:
    explicit TextSink(std::size_t expectedSize) : buffer_(expectedSize, '\0') {}
    void Append(std::string_view line) {
        char* out = Claim(line.size() + 2);
        std::memcpy(out, line.data(), line.size());
        out[line.size()] = '\r';
        out[line.size() + 1] = '\n';
        if (!line.empty())
            afterLastEntry_ = used_;
    }
    void InsertAfterLastEntry(std::string_view line) {
        const std::size_t size = line.size() + 2;
        Claim(size);
        char* at = buffer_.data() + afterLastEntry_;
        std::memmove(at + size, at, used_ - size - afterLastEntry_);
        std::memcpy(at, line.data(), line.size());
        at[line.size()] = '\r';
        at[line.size() + 1] = '\n';
        afterLastEntry_ += size;
    }
    std::string Take() {
        buffer_.resize(used_);
        return std::move(buffer_);
    }

private:
    // Makes room for `size` more bytes at the end and returns where they go.
    char* Claim(std::size_t size) {
        if (used_ + size > buffer_.size())
            buffer_.resize(std::max(used_ + size, 2 * buffer_.size()));
        used_ += size;
        return buffer_.data() + used_ - size;
    }

    std::string buffer_;
    std::size_t used_ = 0;
    std::size_t afterLastEntry_ = 0;
};

// The rules of the conversion, applied line by line from a source into a sink.
// Inserted lines go to the sink only and are therefore never examined
// themselves; the line after a trigger is always the next line of the source.
template <class Source, class Sink> class PatchScanner {
public:
    PatchScanner(const Source& source, Sink& sink) : source_(source), sink_(sink) {}

    PatchScan Run() {
        while (firstUnscanned_ < source_.Count() && ScanLine(firstUnscanned_))
            ++firstUnscanned_;
        return result_;
    }

    bool Changed() const { return changed_; }

    // Copies the lines the scan did not reach, so that the sink holds the whole patch.
    void CopyRest() {
        for (int i = firstUnscanned_; i < source_.Count(); ++i)
            sink_.Append(source_.Line(i));
    }

private:
    // Handles line i; false when the scan ends at it (the line then stays unscanned).
    bool ScanLine(int i) {
        const std::string_view line = source_.Line(i);
        if (!MayBeKnownKind(line)) {
            AppendOtherLine(line, i);
            return true;
        }
        if (IsNotesLine(line))
            return false;
        if (BeginsWithUpper(line, "TYPE=")) {
            HandleTypeLine(line);
        } else if (BeginsWithUpper(line, "RETRIG")) {
            retrigSeen_ = true;
            sink_.Append(line);
        } else if (BeginsWithUpper(line, "[VOICES]")) {
            // "Retrig=0" goes right after the last non-empty line above the voices
            // line, so blank lines that stood above the voices line stay directly
            // above it. With nothing but blank lines above, it becomes the first line.
            if (!retrigSeen_)
                InsertChanged("Retrig=0");
            sink_.Append(line);
        } else if (IsVersionLine(line)) {
            if (!result_.firstVersionValue)
                result_.firstVersionValue =
                    std::string(line.substr(std::string_view("VERSION=").size()));
            if (NamesUnconvertedForm(line))
                return false;
            AppendChanged(kConvertedVersionLine);
            result_.versionRewritten = true;
        } else {
            AppendOtherLine(line, i);
        }
        return true;
    }

    // A line of no known kind. None of the kinds can begin with a trigger, so
    // only here can the pending rule fire.
    void AppendOtherLine(std::string_view line, int i) {
        sink_.Append(line);
        if (pending_ == nullptr)
            return;
        const bool lastLine = i >= source_.Count() - 1;
        ApplyPendingRule(line, lastLine ? std::nullopt : std::optional(source_.Line(i + 1)));
    }

    void HandleTypeLine(std::string_view line) {
        pending_ = nullptr;
        const TypeAction* action = FindTypeAction(line);
        if (action == nullptr) {
            sink_.Append(line);
            return;
        }
        if (action->replacement.empty())
            sink_.Append(line);
        else
            AppendChanged(action->replacement);
        pending_ = action->arms;
    }

    void ApplyPendingRule(std::string_view line, std::optional<std::string_view> nextLine) {
        if (!BeginsWithUpper(line, pending_->trigger))
            return;
        if (nextLine && !pending_->presentWhenNextContains.empty() &&
            ContainsUpper(*nextLine, pending_->presentWhenNextContains))
            return; // the parameter is there already; the rule waits for another trigger
        for (std::string_view inserted : pending_->insertedLines)
            AppendChanged(inserted);
        pending_ = nullptr;
    }

    void AppendChanged(std::string_view line) {
        sink_.Append(line);
        changed_ = true;
    }

    void InsertChanged(std::string_view line) {
        sink_.InsertAfterLastEntry(line);
        changed_ = true;
    }

    const Source& source_;
    Sink& sink_;
    PatchScan result_;
    const ParameterRule* pending_ = nullptr;
    bool retrigSeen_ = false;
    bool changed_ = false;
    int firstUnscanned_ = 0;
};

} // namespace

PatchScan ScanPatchLines(LineList& lines) {
    const ListSource source(lines);
    ListSink sink;
    PatchScanner scanner(source, sink);
    const PatchScan scan = scanner.Run();
    if (scanner.Changed()) {
        scanner.CopyRest();
        lines = sink.Take();
    }
    return scan;
}

bool ConvertPatchLines(LineList& lines) {
    return ScanPatchLines(lines).versionRewritten;
}

// The lines are scanned where they stand in the text and the converted text is
// built beside it: converting a whole archive then costs little more than
// reading and writing it.
PatchScan ConvertPatchText(std::string_view text, std::string& converted) {
    const TextSource source(text);
    TextSink sink(text.size() + text.size() / 4 + 64);
    PatchScanner scanner(source, sink);
    const PatchScan scan = scanner.Run();
    if (scan.versionRewritten) {
        scanner.CopyRest();
        converted = sink.Take();
    }
    return scan;
}

int ConvertedModuleType(int type) {
    for (const auto& [oldType, newType] : kRenumberings) {
        if (oldType == type)
            return newType;
    }
    return type;
}

bool PatchTextNeedsConversion(std::string_view text) {
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.Next(line)) {
        if (IsNotesLine(line))
            return false;
        if (IsVersionLine(line))
            return !NamesUnconvertedForm(line);
    }
    return false;
}

bool IsPatchListName(const std::string& fileName) {
    return fileName.find(".pchlist") != std::string::npos;
}

ConvertResult ConvertPatchFile(const std::string& fileName, bool dryRun,
                               const std::function<void()>& onVersionRewritten) {
    if (IsPatchListName(fileName))
        return {ConvertResult::Outcome::SkippedPatchList, std::nullopt};

    std::string converted;
    PatchScan scan = ConvertPatchText(LineList::ReadTextFile(fileName), converted);
    if (!scan.versionRewritten)
        return {ConvertResult::Outcome::Unchanged, std::move(scan.firstVersionValue)};

    if (onVersionRewritten)
        onVersionRewritten();
    if (!dryRun)
        LineList::WriteTextFile(fileName, converted);
    return {ConvertResult::Outcome::Converted, std::move(scan.firstVersionValue)};
}

} // namespace kestrum
