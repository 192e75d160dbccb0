#include "core/PatchConversion.h"

#include <array>
#include <span>
#include <string_view>

#include "core/PatchText.h"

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

const TypeAction* FindTypeAction(std::string_view line)
{
    for (const TypeAction& action : kTypeActions) {
        if (EqualsUpper(line, action.typeLine))
            return &action;
    }
    return nullptr;
}

bool EndsTheScan(std::string_view versionLine)
{
    return versionLine.find("3.") != std::string_view::npos
        || versionLine.find("2.10") != std::string_view::npos;
}

// The scan copies the patch line by line into a new list instead of inserting
// into the old one, so that a large patch with many insertions costs one pass,
// not one move of its whole tail per inserted line. Inserted lines go to the new
// list only and are therefore never examined themselves.
class PatchScanner {
public:
    explicit PatchScanner(const LineList& source) : source_(source) {}

    PatchScan Run()
    {
        while (firstUnscanned_ < source_.LineCount() && ScanLine(firstUnscanned_))
            ++firstUnscanned_;
        return result_;
    }

    bool Changed() const { return changed_; }

    // The scanned lines with every change, then the lines the scan did not reach.
    LineList TakeLines()
    {
        for (int i = firstUnscanned_; i < source_.LineCount(); ++i)
            Append(source_.LineAt(i));
        return std::move(target_);
    }

private:
    // Handles line i; false when the scan ends at it (the line then stays unscanned).
    bool ScanLine(int i)
    {
        const std::string& line = source_.LineAt(i);
        const bool lastLine = i >= source_.LineCount() - 1;

        if (BeginsWithUpper(line, "[NOTES]"))
            return false;
        if (BeginsWithUpper(line, "TYPE=")) {
            HandleTypeLine(line);
        } else if (BeginsWithUpper(line, "RETRIG")) {
            retrigSeen_ = true;
            Append(line);
        } else if (BeginsWithUpper(line, "[VOICES]")) {
            if (!retrigSeen_)
                InsertRetrigAboveVoices();
            Append(line);
        } else if (BeginsWithUpper(line, "VERSION=")) {
            if (!result_.firstVersionValue)
                result_.firstVersionValue = line.substr(std::string_view("VERSION=").size());
            if (EndsTheScan(line))
                return false;
            AppendChanged(kConvertedVersionLine);
            result_.versionRewritten = true;
        } else {
            // None of the kinds above can begin with a trigger, so only here
            // can the pending rule fire.
            Append(line);
            ApplyPendingRule(line, lastLine ? nullptr : &source_.LineAt(i + 1));
        }
        return true;
    }

    void HandleTypeLine(const std::string& line)
    {
        pending_ = nullptr;
        const TypeAction* action = FindTypeAction(line);
        if (action == nullptr) {
            Append(line);
            return;
        }
        if (action->replacement.empty())
            Append(line);
        else
            AppendChanged(action->replacement);
        pending_ = action->arms;
    }

    // "Retrig=0" goes right after the last non-empty line above the voices line,
    // so blank lines that stood above the voices line stay directly above it.
    // With nothing but blank lines above, it becomes the first line.
    void InsertRetrigAboveVoices()
    {
        int at = target_.LineCount();
        while (at > 0 && target_.LineAt(at - 1).empty())
            --at;
        target_.InsertLine(at, "Retrig=0");
        changed_ = true;
    }

    void ApplyPendingRule(const std::string& line, const std::string* nextLine)
    {
        if (pending_ == nullptr || !BeginsWithUpper(line, pending_->trigger))
            return;
        if (nextLine != nullptr && !pending_->presentWhenNextContains.empty()
            && ContainsUpper(*nextLine, pending_->presentWhenNextContains))
            return; // the parameter is there already; the rule waits for another trigger
        for (std::string_view inserted : pending_->insertedLines)
            AppendChanged(inserted);
        pending_ = nullptr;
    }

    void Append(const std::string& line) { target_.InsertLine(target_.LineCount(), line); }

    void AppendChanged(std::string_view line)
    {
        target_.InsertLine(target_.LineCount(), std::string(line));
        changed_ = true;
    }

    const LineList& source_;
    LineList target_;
    PatchScan result_;
    const ParameterRule* pending_ = nullptr;
    bool retrigSeen_ = false;
    bool changed_ = false;
    int firstUnscanned_ = 0;
};

} // namespace

PatchScan ScanPatchLines(LineList& lines)
{
    PatchScanner scanner(lines);
    PatchScan scan = scanner.Run();
    if (scanner.Changed())
        lines = scanner.TakeLines();
    return scan;
}

bool ConvertPatchLines(LineList& lines)
{
    return ScanPatchLines(lines).versionRewritten;
}

bool IsPatchListName(const std::string& fileName)
{
    return fileName.find(".pchlist") != std::string::npos;
}

ConvertResult ConvertPatchFile(const std::string& fileName, bool dryRun,
                               const std::function<void()>& onVersionRewritten)
{
    if (IsPatchListName(fileName))
        return {ConvertResult::Outcome::SkippedPatchList, std::nullopt};

    LineList lines;
    lines.LoadFromTextFile(fileName);
    PatchScan scan = ScanPatchLines(lines);
    if (!scan.versionRewritten)
        return {ConvertResult::Outcome::Unchanged, std::move(scan.firstVersionValue)};

    if (onVersionRewritten)
        onVersionRewritten();
    if (!dryRun)
        lines.SaveToTextFile(fileName);
    return {ConvertResult::Outcome::Converted, std::move(scan.firstVersionValue)};
}

} // namespace kestrum
