#include "core/PatchConversion.h"

#include "core/PatchText.h"
#include "support/TextLines.h"
#include "support/Utf8Text.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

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
    switch (AsciiUpper(line[0])) {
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
// and the first version line above it decides whether the patch is converted
// (JudgeVersionLine).
bool IsNotesLine(std::string_view line) {
    return BeginsWithUpper(line, "[NOTES]");
}

constexpr std::string_view kVersionKey = "VERSION=";

bool IsVersionLine(std::string_view line) {
    return BeginsWithUpper(line, kVersionKey);
}

// A version line that holds "3." or "2.10" names a form that is left alone.
bool NamesUnconvertedForm(std::string_view versionLine) {
    return versionLine.find("3.") != std::string_view::npos ||
           versionLine.find("2.10") != std::string_view::npos;
}

// "VERSION=NORD MODULAR PATCH " upper-cased, then one or more digits and dots,
// then nothing but spaces and tabs: the only form the patches of the older
// editors carry. Anything else after the key (text behind the number, another
// program's name, a line of megabytes) is not a patch's.
bool IsPatchVersionLine(std::string_view versionLine) {
    constexpr std::string_view kPatchVersionPrefix = "VERSION=NORD MODULAR PATCH ";
    if (!BeginsWithUpper(versionLine, kPatchVersionPrefix))
        return false;
    const std::string_view rest = versionLine.substr(kPatchVersionPrefix.size());
    const std::size_t numberEnd = rest.find_first_not_of("0123456789.");
    if (rest.empty() || numberEnd == 0)
        return false;
    return numberEnd == std::string_view::npos ||
           rest.find_first_not_of(" \t", numberEnd) == std::string_view::npos;
}

// Into a text, each line followed by CR LF, handed to a sink a block at a time
// (a null sink takes nothing).
class TextOutput : public ConvertedLineSink {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    explicit TextOutput(TextSink* sink) : sink_(sink) {
        if (sink_ != nullptr)
            block_.reserve(kBlockSize + 256);
    }
    void Line(std::string_view line) override {
        if (sink_ == nullptr)
            return;
        if (block_.size() + line.size() + 2 > kBlockSize)
            Flush();
        if (line.size() >= kBlockSize) {
            sink_->Write(line);
            sink_->Write("\r\n");
            return;
        }
        block_.append(line);
        block_.append("\r\n");
    }
    void Flush() {
        if (sink_ != nullptr && !block_.empty())
            sink_->Write(block_);
        block_.clear();
    }

private:
    TextSink* sink_;
    std::string block_;
};

// The converted patch line by line. Empty lines are held back until a line
// with text follows, so that "Retrig=0" can still go right after the last
// entry above the voices line, with the empty lines that stood above the voices
// line staying there.
// A byte-order mark that stood before the first line goes before the first
// line written, whatever that line is, so that the file keeps it where it was.
class ConvertedLines {
public:
    explicit ConvertedLines(ConvertedLineSink& output) : output_(output) {}
    void KeepByteOrderMark() { byteOrderMark_ = true; }
    void Append(std::string_view line) {
        if (line.empty()) {
            ++heldEmptyLines_;
            return;
        }
        ReleaseEmptyLines();
        Emit(line);
    }
    void InsertAfterLastEntry(std::string_view line) { Emit(line); }
    void Finish() { ReleaseEmptyLines(); }

private:
    void ReleaseEmptyLines() {
        for (; heldEmptyLines_ > 0; --heldEmptyLines_)
            Emit(std::string_view());
    }
    void Emit(std::string_view line) {
        if (!byteOrderMark_) {
            output_.Line(line);
            return;
        }
        byteOrderMark_ = false;
        output_.Line(std::string(kUtf8ByteOrderMark).append(line));
    }

    ConvertedLineSink& output_;
    std::size_t heldEmptyLines_ = 0;
    bool byteOrderMark_ = false;
};

// The rules of the conversion, applied to each line as it comes. Inserted lines
// go to the output only and are therefore never examined themselves. Whether a
// trigger line gets its lines depends on the line after it, so that decision
// waits for the next line (or for the end, where the trigger was the last line).
class PatchScanner {
public:
    explicit PatchScanner(ConvertedLineSink& output) : lines_(output) {}

    void Line(std::string_view line) {
        if (std::exchange(firstLine_, false) && WithoutByteOrderMark(line).size() < line.size()) {
            line = WithoutByteOrderMark(line);
            lines_.KeepByteOrderMark();
        }
        if (ended_) {
            lines_.Append(line);
            return;
        }
        if (awaitingNextLine_) {
            awaitingNextLine_ = false;
            if (!ContainsUpper(line, pending_->presentWhenNextContains))
                InsertPendingLines();
            // else the parameter is there already; the rule waits for another trigger
        }
        ScanLine(line);
    }

    PatchScan Finish() {
        if (awaitingNextLine_) {
            awaitingNextLine_ = false;
            InsertPendingLines(); // the trigger was the last line: no skip test
        }
        lines_.Finish();
        return result_;
    }

    bool Ended() const { return ended_; }
    bool VersionRewritten() const { return result_.versionRewritten; }
    bool Changed() const { return changed_; }

private:
    void ScanLine(std::string_view line) {
        if (!MayBeKnownKind(line)) {
            AppendOtherLine(line);
        } else if (IsNotesLine(line)) {
            EndScanAt(line);
        } else if (BeginsWithUpper(line, "TYPE=")) {
            HandleTypeLine(line);
        } else if (BeginsWithUpper(line, "RETRIG")) {
            retrigSeen_ = true;
            lines_.Append(line);
        } else if (BeginsWithUpper(line, "[VOICES]")) {
            // With nothing but blank lines above, "Retrig=0" becomes the first line.
            if (!retrigSeen_)
                InsertChanged("Retrig=0");
            lines_.Append(line);
        } else if (IsVersionLine(line)) {
            HandleVersionLine(line);
        } else {
            AppendOtherLine(line);
        }
    }

    // The scan ends at this line, which is then copied as it stands, like every
    // line after it.
    void EndScanAt(std::string_view line) {
        ended_ = true;
        lines_.Append(line);
    }

    // The first version line decides (JudgeVersionLine); a later one is
    // replaced unless it holds "3." or "2.10", which ends the scan.
    void HandleVersionLine(std::string_view line) {
        const bool deciding = !result_.firstVersionValue;
        if (deciding)
            result_.firstVersionValue = std::string(line.substr(kVersionKey.size()));
        const VersionVerdict verdict = JudgeVersionLine(line);
        if (verdict == VersionVerdict::Current ||
            (deciding && verdict == VersionVerdict::NotAPatch)) {
            result_.notAPatch = deciding && verdict == VersionVerdict::NotAPatch;
            EndScanAt(line);
            return;
        }
        AppendChanged(kConvertedVersionLine);
        result_.versionRewritten = true;
    }

    // A line of no known kind. None of the kinds can begin with a trigger, so
    // only here can the pending rule fire.
    void AppendOtherLine(std::string_view line) {
        lines_.Append(line);
        if (pending_ == nullptr || !BeginsWithUpper(line, pending_->trigger))
            return;
        if (pending_->presentWhenNextContains.empty())
            InsertPendingLines();
        else
            awaitingNextLine_ = true;
    }

    void HandleTypeLine(std::string_view line) {
        pending_ = nullptr;
        const TypeAction* action = FindTypeAction(line);
        if (action == nullptr || action->replacement.empty())
            lines_.Append(line);
        else
            AppendChanged(action->replacement);
        pending_ = action == nullptr ? nullptr : action->arms;
    }

    void InsertPendingLines() {
        for (std::string_view inserted : pending_->insertedLines)
            AppendChanged(inserted);
        pending_ = nullptr;
    }

    void AppendChanged(std::string_view line) {
        lines_.Append(line);
        changed_ = true;
    }

    void InsertChanged(std::string_view line) {
        lines_.InsertAfterLastEntry(line);
        changed_ = true;
    }

    ConvertedLines lines_;
    PatchScan result_;
    const ParameterRule* pending_ = nullptr;
    bool awaitingNextLine_ = false;
    bool retrigSeen_ = false;
    bool changed_ = false;
    bool ended_ = false;
    bool firstLine_ = true;
};

} // namespace

struct PatchLineConversion::State {
    explicit State(ConvertedLineSink& sink) : scanner(sink) {}
    PatchScanner scanner;
};

PatchLineConversion::PatchLineConversion(ConvertedLineSink& sink)
    : state_(std::make_unique<State>(sink)) {}

PatchLineConversion::~PatchLineConversion() = default;

void PatchLineConversion::Line(std::string_view line) {
    state_->scanner.Line(line);
}

PatchScan PatchLineConversion::Finish() {
    return state_->scanner.Finish();
}

bool PatchLineConversion::Changed() const {
    return state_->scanner.Changed();
}

PatchScan ConvertPatchText(std::string_view text, std::string& converted) {
    StringSink sink;
    sink.text.reserve(text.size() + text.size() / 4 + 64);
    PatchTextConversion conversion(&sink);
    conversion.Feed(text);
    const PatchScan scan = conversion.Finish();
    if (scan.versionRewritten)
        converted = std::move(sink.text);
    return scan;
}

struct PatchTextConversion::State {
    explicit State(TextSink* sink) : output(sink), scanner(output) {}
    LineCutter cutter;
    TextOutput output;
    PatchScanner scanner;
};

PatchTextConversion::PatchTextConversion(TextSink* sink) : state_(std::make_unique<State>(sink)) {}

PatchTextConversion::~PatchTextConversion() = default;

void PatchTextConversion::Feed(std::string_view piece) {
    state_->cutter.Feed(piece, [this](std::string_view line) { state_->scanner.Line(line); });
}

bool PatchTextConversion::LeavesPatchAlone() const {
    return state_->scanner.Ended() && !state_->scanner.VersionRewritten();
}

PatchScan PatchTextConversion::Finish() {
    state_->cutter.Finish([this](std::string_view line) { state_->scanner.Line(line); });
    const PatchScan scan = state_->scanner.Finish();
    state_->output.Flush();
    return scan;
}

int ConvertedModuleType(int type) {
    for (const auto& [oldType, newType] : kRenumberings) {
        if (oldType == type)
            return newType;
    }
    return type;
}

VersionVerdict JudgeVersionLine(std::string_view versionLine) {
    if (NamesUnconvertedForm(versionLine))
        return VersionVerdict::Current;
    return IsPatchVersionLine(versionLine) ? VersionVerdict::Converts : VersionVerdict::NotAPatch;
}

std::optional<bool> ConversionNeedSettledBy(std::string_view line) {
    if (IsNotesLine(line))
        return false;
    if (IsVersionLine(line))
        return JudgeVersionLine(line) == VersionVerdict::Converts;
    return std::nullopt;
}

std::optional<VersionVerdict> VersionVerdictOfText(std::string_view text) {
    LineCursor cursor(WithoutByteOrderMark(text));
    std::string_view line;
    while (cursor.Next(line)) {
        if (IsNotesLine(line))
            return std::nullopt;
        if (IsVersionLine(line))
            return JudgeVersionLine(line);
    }
    return std::nullopt;
}

bool PatchTextNeedsConversion(std::string_view text) {
    return VersionVerdictOfText(text) == VersionVerdict::Converts;
}

bool IsPatchListName(const std::string& fileName) {
    return fileName.find(".pchlist") != std::string::npos;
}

} // namespace kestrum
