#pragma once
// Rewriting a Nord Modular patch into the 2.10 form. The scan takes the lines of
// a patch one after the other, in order, and gives the lines of the converted
// patch as it goes, so that a patch of any size is converted while it is read:
// from lines already cut, from a whole text, or from a text arriving in pieces. A patch
// is only to be written back when the scan rewrote its version line, so that a
// patch that is already 2.10 or 3.x is never touched, and neither is a file
// whose version line is not a patch's (a text or another program's file that
// merely holds a line beginning with "Version="). Reading and writing the files
// is in platform/PatchFiles.h.

#include "support/TextSink.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

// The text of the version line a converted patch carries, and the value of it.
inline constexpr const char* kConvertedVersionLine = "Version=Nord Modular patch 2.10";
inline constexpr const char* kConvertedVersion = "Nord Modular patch 2.10";

// What the deciding version line (the first line above the notes that begins
// with "Version=" in any letter case) says of a file.
enum class VersionVerdict {
    Current,   // it holds "3." or "2.10": the patch is left as it is
    Converts,  // "Version=Nord Modular patch " and a number of digits and dots, then
               // nothing but blanks: an older patch, to be converted
    NotAPatch, // any other form: the file is no patch, and no byte of it is rewritten
};

// The verdict on a line that begins with "Version=" (in any letter case).
VersionVerdict JudgeVersionLine(std::string_view versionLine);

struct PatchScan {
    // The version line was replaced: the lines must be written back.
    bool versionRewritten = false;
    // The deciding version line is not a patch's: nothing is to be written.
    bool notAPatch = false;
    // The value (the text behind the first "=") of the first version line the scan met,
    // in its original letter case; none when the scan met no version line.
    std::optional<std::string> firstVersionValue;
};

// The conversion of the whole text of a patch file at once (PatchTextConversion
// given it in one piece). When the version line is rewritten, `converted`
// receives the text to write, CR LF after every line; otherwise it is left alone.
PatchScan ConvertPatchText(std::string_view text, std::string& converted);

// Whether the conversion would rewrite the patch: its first version line above
// the line that opens its notes is of the form VersionVerdict::Converts. The same answer
// as ConvertPatchText's versionRewritten, without building the converted text,
// and reading no further than that version line.
bool PatchTextNeedsConversion(std::string_view text);

// The verdict on the text's deciding version line; none when no version line
// stands above its notes.
std::optional<VersionVerdict> VersionVerdictOfText(std::string_view text);

// The same answer for a reader that goes line by line from the top: what this
// line settles, or none while the lines so far leave it open. The version line
// and the line that opens the notes settle it; no later line changes it.
std::optional<bool> ConversionNeedSettledBy(std::string_view line);

// The number a module type of a patch has once the conversion has renumbered
// it (an old patch's 60 is 71 in 2.10); any other number is returned as it is.
int ConvertedModuleType(int type);

// The conversion of a patch's text that arrives in pieces of any size (a file
// read a block at a time). The converted text goes to the sink as it is made,
// CR LF after every line; a null sink makes the conversion only find out
// whether the patch would be rewritten. Memory stays small whatever the size
// of the text: the longest line and a block of output.
class PatchTextConversion {
public:
    explicit PatchTextConversion(TextSink* sink);
    ~PatchTextConversion();
    PatchTextConversion(const PatchTextConversion&) = delete;
    PatchTextConversion& operator=(const PatchTextConversion&) = delete;

    void Feed(std::string_view piece);
    // True once the scan has ended without rewriting the version line: whatever
    // follows, the patch is not to be written, and the rest need not be read.
    bool LeavesPatchAlone() const;
    // Ends the text; the sink then holds the whole converted text.
    PatchScan Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where the lines of a converted patch go, one after the other, without line ends.
class ConvertedLineSink {
public:
    virtual ~ConvertedLineSink() = default;
    virtual void Line(std::string_view line) = 0;
};

// The conversion of a patch whose lines come already cut (support/TextLines.h),
// one after the other: the rules of PatchTextConversion without the cutting of
// text into lines and the joining of them again. Each converted line goes to
// the sink as it is made. The programs convert text (PatchTextConversion); this
// is for a reader that holds the lines already, as the tests' plain second
// conversion does (tests/common/LineListConversion.h).
class PatchLineConversion {
public:
    explicit PatchLineConversion(ConvertedLineSink& sink);
    ~PatchLineConversion();
    PatchLineConversion(const PatchLineConversion&) = delete;
    PatchLineConversion& operator=(const PatchLineConversion&) = delete;

    void Line(std::string_view line);
    // Ends the lines; the sink then holds every line of the converted patch.
    PatchScan Finish();
    // Whether the converted lines differ from those given: a line was
    // replaced or put in.
    bool Changed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True when the name holds ".pchlist" anywhere (case-sensitive, directories
// included). This is the rule conversion has always used to pass a name by
// unopened, and users' archives are sorted by it ("Set.pchlist.old" is never
// converted); it is kept as it is. What the window shows goes by the
// extension instead (HasPatchListExtension, PatchVersion.h).
bool IsPatchListName(const std::string& fileName);

} // namespace kestrum
