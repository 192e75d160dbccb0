// The conversion rules, case by case, on patches held in memory.

#include "common/LineListConversion.h"
#include "common/LineLists.h"
#include "common/TestFiles.h"
#include "core/PatchConversion.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::JoinCrLf;
using test::LinesOf;
using test::SplitLines;

LineList ListOf(const std::string& linesText) {
    LineList list;
    list.SetText(JoinCrLf(SplitLines(linesText)));
    return list;
}

// Lines are separated by "\n" in these tables. "OLD" stands for an old version
// line, "NEW" for the converted one and "BOM" for a UTF-8 byte-order mark.
struct ScanCase {
    const char* name;
    std::string input;
    // These are the lines of the list after conversion, even where versionRewritten is false:
    // Type=60 without a version line becomes Type=71 in the list, though the result is not to be
    // written.
    std::string expected;
    bool versionRewritten;
};

// The three marks are replaced wherever they occur in capitals, so a table text must not use OLD,
// NEW or BOM for anything else. Marks may touch: BOMOLD becomes the byte-order mark directly
// followed by the version line.
std::string Expand(std::string text) {
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that contained its own
        // mark would not be expanded again without end.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("OLD", "Version=Nord Modular patch 2.00");
    replaceAll("NEW", kConvertedVersionLine);
    replaceAll("BOM", "\xEF\xBB\xBF");
    return text;
}

void PrintTo(const ScanCase& scanCase, std::ostream* os) {
    *os << scanCase.name;
}

// Both TEST_P bodies below run for each row of each table, so a new row checks the list conversion
// and the piecewise one at once.
class PatchScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(PatchScanTest, convertsLinesAsTheRulesSay) {
    const ScanCase& c = GetParam();
    LineList lines = ListOf(Expand(c.input));
    // The list is changed in place. The return value tells only whether a version line was
    // replaced, not whether other lines changed, which is why the lines are compared in either
    // case.
    const bool rewritten = ConvertPatchLines(lines);
    EXPECT_EQ(rewritten, c.versionRewritten);
    EXPECT_EQ(LinesOf(lines), SplitLines(Expand(c.expected)));
}

// A file is converted from its text, read a block at a time, without a list in
// between; it must come out exactly as the list would, wherever the blocks end,
// and the scan must say so when nothing is to be written.
TEST_P(PatchScanTest, convertsTextInPiecesAsItConvertsTheList) {
    const ScanCase& c = GetParam();
    const std::string before = JoinCrLf(SplitLines(Expand(c.input)));
    // Pieces of one byte part each CR from its LF and cut through words and the byte-order mark.
    // The last size takes the text in one piece, and its + 1 keeps the step above zero for an
    // empty text.
    for (std::size_t pieceSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, before.size() + 1}) {
        // Sink and conversion are made anew for each size because a conversion carries its state
        // from one Feed to the next. The sink comes first so that it outlives the conversion that
        // was given its address.
        StringSink converted;
        PatchTextConversion conversion(&converted);
        for (std::size_t at = 0; at < before.size(); at += pieceSize)
            conversion.Feed(std::string_view(before).substr(at, pieceSize));
        // Finish tells the conversion that no more text follows. A trigger on the last line
        // depends on that, since there is no next line to test before the insertion.
        const PatchScan scan = conversion.Finish();
        EXPECT_EQ(scan.versionRewritten, c.versionRewritten) << "pieces of " << pieceSize;
        // Without a rewrite the output is not to be used, so nothing is asked of what the sink may
        // have received by then.
        if (c.versionRewritten) {
            EXPECT_EQ(converted.text, JoinCrLf(SplitLines(Expand(c.expected))))
                << "pieces of " << pieceSize;
        }
    }
    // The marker text shows that ConvertPatchText leaves its output argument as it was when no
    // version line is rewritten, instead of clearing it.
    std::string whole = "untouched";
    EXPECT_EQ(ConvertPatchText(before, whole).versionRewritten, c.versionRewritten);
    EXPECT_EQ(whole, c.versionRewritten ? JoinCrLf(SplitLines(Expand(c.expected))) : "untouched");
}

// A Type line arms a rule, or clears the one pending, and a later line beginning with the trigger
// fires it once. For type 51, P7=3 gets P8=0 behind it unless the next line holds P8; a skipped
// rule stays armed, so a later P7=5 still gets its P8=0. Triggers are prefixes, so p75=1 fires as
// well. Type 93 turns into 66 but waits for Row, not P3, and inserts its five lines even when P4=9
// follows.
const ScanCase kParameterRules[] = {
    {"rule51_insertsP8AfterP7", "OLD\nType=51\nP7=3\nName=x", "NEW\nType=51\nP7=3\nP8=0\nName=x",
     true},
    {"rule51_skipsWhenNextLineHoldsP8_andStaysPending",
     "OLD\nType=51\nP7=3\nP8=1\n[Module 2]\nP7=5\nName=x",
     "NEW\nType=51\nP7=3\nP8=1\n[Module 2]\nP7=5\nP8=0\nName=x", true},
    {"rule51_skipTestLooksAnywhereInTheNextLine_anyCase", "OLD\nType=51\nP7=3\nxp8y\nQ",
     "NEW\nType=51\nP7=3\nxp8y\nQ", true},
    {"rule51_parameter70sTriggerToo", "OLD\nType=51\np75=1\nQ", "NEW\nType=51\np75=1\nP8=0\nQ",
     true},
    {"rule66_insertsP4AfterP3", "OLD\ntype=66\nP3=1\nQ", "NEW\ntype=66\nP3=1\nP4=0\nQ", true},
    {"rule66_skipsWhenNextLineHoldsP4", "OLD\nType=66\nP3=1\nP4=2", "NEW\nType=66\nP3=1\nP4=2",
     true},
    {"rule93_becomesType66_andInsertsFiveLinesAfterRow_withoutSkipTest",
     "OLD\nType=93\nRow=2\nP4=9", "NEW\nType=66\nRow=2\nP0=1\nP1=127\nP2=0\nP3=0\nP4=1\nP4=9",
     true},
    {"rule93_armsItsOwnRule_notRule66", "OLD\nTYPE=93\nP3=5\nRow=1\nQ",
     "NEW\nType=66\nP3=5\nRow=1\nP0=1\nP1=127\nP2=0\nP3=0\nP4=1\nQ", true},
    {"rule94_insertsP2AfterP1", "OLD\nType=94\nP1=0\nQ", "NEW\nType=94\nP1=0\nP2=1\nQ", true},
    {"rule94_skipsWhenNextLineHoldsP2", "OLD\nType=94\nP1=0\nP2=7", "NEW\nType=94\nP1=0\nP2=7",
     true},
    {"rule95_insertsThreeLinesAfterP3", "OLD\nType=95\nP3=0\nQ",
     "NEW\nType=95\nP3=0\nP4=0\nP5=64\nP6=0\nQ", true},
    {"rule95_skipsWhenNextLineHoldsP4", "OLD\nType=95\nP3=0\nP4=9", "NEW\nType=95\nP3=0\nP4=9",
     true},
    {"triggerOnLastLine_appendsWithoutSkipTest", "OLD\nType=95\nP3=0",
     "NEW\nType=95\nP3=0\nP4=0\nP5=64\nP6=0", true},
    {"ruleFiresOnce", "OLD\nType=51\nP7=1\nP7=2\nQ", "NEW\nType=51\nP7=1\nP8=0\nP7=2\nQ", true},
    {"nextTypeLineClearsPendingRule", "OLD\nType=51\nType=12\nP7=1\nQ",
     "NEW\nType=51\nType=12\nP7=1\nQ", true},
    {"type60ArmsNothing_andClearsPendingRule", "OLD\nType=51\nType=60\nP7=1\nQ",
     "NEW\nType=51\nType=71\nP7=1\nQ", true},
    {"bareTypeLineClearsPendingRule", "OLD\nType=66\nType=\nP3=1\nQ",
     "NEW\nType=66\nType=\nP3=1\nQ", true},
};
INSTANTIATE_TEST_SUITE_P(ParameterRules, PatchScanTest, testing::ValuesIn(kParameterRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a line that is exactly Type=60, in any letter case, is changed, and it is replaced whole:
// type=60 comes out as Type=71. One blank before or behind it is enough to leave it alone.
const ScanCase kTypeLines[] = {
    {"type60_becomesType71", "OLD\nType=60", "NEW\nType=71", true},
    {"type60InSmallLetters_becomesType71", "OLD\ntype=60", "NEW\nType=71", true},
    {"type60WithTrailingBlank_staysAsItIs", "OLD\nType=60 ", "NEW\nType=60 ", true},
    {"type601_staysAsItIs", "OLD\nType=601", "NEW\nType=601", true},
    {"typeLineWithLeadingBlank_isNotATypeLine", "OLD\n Type=60", "NEW\n Type=60", true},
};
INSTANTIATE_TEST_SUITE_P(TypeLines, PatchScanTest, testing::ValuesIn(kTypeLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The first version line decides. Numbers 1.10 and 2.00 are replaced, while 2.10 and 3.0 end the
// scan, as does a value that is not the patch text with a number. After a rewrite the test is
// looser: a later Version=whatever is replaced too, but Version=3.0 still ends the scan, leaving
// the Type=60 below it unchanged.
const ScanCase kVersionLines[] = {
    {"oldVersion_isReplaced", "[Header]\nVersion=Nord Modular patch 2.00\nName=a",
     "[Header]\nNEW\nName=a", true},
    {"versionLineInSmallLetters_isReplacedWhole", "version=nord modular patch 2.00", "NEW", true},
    {"versionLineWithTrailingBlanks_isReplacedWhole", "Version=Nord Modular patch 1.10 \t", "NEW",
     true},
    {"versionOfNoPatch_endsTheScan_unwritten", "version=whatever\nType=60",
     "version=whatever\nType=60", false},
    {"versionWithTextBehindTheNumber_endsTheScan_unwritten",
     "Type=60\nVersion=Nord Modular patch 2.00 beta\nType=60",
     "Type=71\nVersion=Nord Modular patch 2.00 beta\nType=60", false},
    {"laterVersionLineOfNoPatch_isReplacedAsBefore", "OLD\nVersion=whatever", "NEW\nNEW", true},
    {"version3_endsTheScan_unwritten", "[Header]\nVersion=Nord Modular patch 3.0\nType=60",
     "[Header]\nVersion=Nord Modular patch 3.0\nType=60", false},
    {"version210_endsTheScan_unwritten", "Version=Nord Modular patch 2.10\nType=60",
     "Version=Nord Modular patch 2.10\nType=60", false},
    {"changesAboveTheVersionLine_areKept", "Type=60\nOLD\nType=60", "Type=71\nNEW\nType=71", true},
    {"secondVersionLineWith3_endsTheScan_afterTheRewrite", "OLD\nType=60\nVersion=3.0\nType=60",
     "NEW\nType=71\nVersion=3.0\nType=60", true},
    {"secondOldVersionLine_isReplacedToo", "OLD\nOLD", "NEW\nNEW", true},
    {"noVersionLine_reportsNoRewrite", "Type=60\nP7=1", "Type=71\nP7=1", false},
    {"emptyPatch_staysEmpty", "", "", false},
};
INSTANTIATE_TEST_SUITE_P(VersionLines, PatchScanTest, testing::ValuesIn(kVersionLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A mark before the first line is passed over by the scan and stays first in
// the file; anywhere else it is a line's own bytes.
const ScanCase kByteOrderMark[] = {
    {"beforeTheVersionLine_isPassedOverAndKept", "BOMOLD\nType=60", "BOMNEW\nType=71", true},
    {"beforeTheHeader_isKept", "BOM[Header]\nOLD", "BOM[Header]\nNEW", true},
    {"beforeAVersion210_leavesThePatchAlone", "BOMVersion=Nord Modular patch 2.10\nType=60",
     "BOMVersion=Nord Modular patch 2.10\nType=60", false},
    {"beforeBlankLines_staysFirst", "BOM\n\n[Voices]\nOLD", "BOMRetrig=0\n\n\n[Voices]\nNEW", true},
    {"beforeVoices_staysBeforeTheInsertedRetrig", "BOM[Voices]\nOLD", "BOMRetrig=0\n[Voices]\nNEW",
     true},
    {"onASecondLine_isNoMark", "OLD\nBOMType=60", "NEW\nBOMType=60", true},
};
// A line inserted at the very top goes behind the mark, not before it: the mark, two blank lines
// and [Voices] become the mark with Retrig=0, then the blank lines. On a second line the same
// bytes belong to the line, so it no longer begins with Type= and stays as it is.
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, PatchScanTest, testing::ValuesIn(kByteOrderMark),
                         [](const auto& info) { return std::string(info.param.name); });

// From the [Notes] line on, in any letter case, text is copied as it stands, even if it looks like
// a type, version or section line. A version line found only there does not count, so the result
// is false although Type=60 above was changed.
const ScanCase kNotes[] = {
    {"notesEndTheScan", "OLD\n[Notes]\nType=60\nOLD\n[VOICES]",
     "NEW\n[Notes]\nType=60\nOLD\n[VOICES]", true},
    {"versionLineAfterNotes_isNotRewritten", "Type=60\n[notes]\nOLD", "Type=71\n[notes]\nOLD",
     false},
    {"pendingRuleDoesNotFireInNotes", "OLD\nType=51\n[NOTES]\nP7=1\nQ",
     "NEW\nType=51\n[NOTES]\nP7=1\nQ", true},
};
INSTANTIATE_TEST_SUITE_P(Notes, PatchScanTest, testing::ValuesIn(kNotes),
                         [](const auto& info) { return std::string(info.param.name); });

// Retrig=0 goes directly behind the last line above [Voices] that is not blank, or to the top if
// there is none. A=1, blank, [Voices] becomes A=1, Retrig=0, blank, [Voices]. For a second
// [Voices] with only blanks between, that last line is the first [Voices] itself, so another
// Retrig=0 is inserted.
const ScanCase kRetrig[] = {
    {"retrigInsertedAboveVoices", "OLD\nVoices=1\n[Voices]\n0=1",
     "NEW\nVoices=1\nRetrig=0\n[Voices]\n0=1", true},
    {"retrigGoesAboveTheBlankLines", "OLD\nVoices=1\n\n\n[VOICES]",
     "NEW\nVoices=1\nRetrig=0\n\n\n[VOICES]", true},
    {"retrigEntryBeforeVoices_preventsInsertion", "OLD\nretrig=1\n\n[Voices]",
     "NEW\nretrig=1\n\n[Voices]", true},
    {"anyLineBeginningWithRetrig_counts", "OLD\nRETRIGGER=5\n[Voices]",
     "NEW\nRETRIGGER=5\n[Voices]", true},
    {"retrigEntryAfterVoices_doesNotPreventInsertion", "OLD\nA=1\n[Voices]\nRetrig=1",
     "NEW\nA=1\nRetrig=0\n[Voices]\nRetrig=1", true},
    {"secondVoicesWithoutRetrig_getsASecondRetrig", "OLD\nA=1\n[Voices]\nB=1\n[voices]",
     "NEW\nA=1\nRetrig=0\n[Voices]\nB=1\nRetrig=0\n[voices]", true},
    {"voicesOnFirstLine_getsRetrigAsFirstLine", "[Voices]\nOLD", "Retrig=0\n[Voices]\nNEW", true},
    {"onlyBlankLinesAboveVoices_retrigBecomesFirstLine", "\n\n[Voices]\nOLD",
     "Retrig=0\n\n\n[Voices]\nNEW", true},
    {"voicesWithoutVersionLine_isNotWorthAWrite", "A=1\n[Voices]", "A=1\nRetrig=0\n[Voices]",
     false},
    {"insertedRetrigLinesCountAsTheLastEntry", "OLD\nA=1\n\n[Voices]\n\n[Voices]",
     "NEW\nA=1\nRetrig=0\n\n[Voices]\nRetrig=0\n\n[Voices]", true},
};
INSTANTIATE_TEST_SUITE_P(Retrig, PatchScanTest, testing::ValuesIn(kRetrig),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatchScan, reportsTheFirstVersionValueInItsOwnLetterCase) {
    LineList lines = ListOf("[Header]\nVERSION=Nord Modular Patch 2.00\nVersion=3.0");
    const PatchScan scan = ScanPatchLines(lines);
    EXPECT_TRUE(scan.versionRewritten);
    // The value is the one read before the line was replaced, and the later 3.0 does not overwrite
    // it. The capital P in Patch does not keep the line from counting as an old patch version.
    EXPECT_EQ(scan.firstVersionValue, "Nord Modular Patch 2.00");

    LineList withoutVersion = ListOf("[Header]\nName=x");
    // No version line gives nullopt, which differs from a version line with an empty value.
    EXPECT_EQ(ScanPatchLines(withoutVersion).firstVersionValue, std::nullopt);
}

// Only the first version line decides whether a file is a patch; the scan
// says when it is not, and reads no further.
TEST(PatchScan, firstVersionLineOfNoPatch_isToldAndLeavesTheFileAlone) {
    // Without a sink the conversion only scans; the converted text goes nowhere.
    PatchTextConversion conversion(nullptr);
    conversion.Feed("Notes\r\nVersion=0.9 beta\r\n");
    // Asked before Finish on purpose: the answer has to be known as soon as the version line has
    // been fed.
    EXPECT_TRUE(conversion.LeavesPatchAlone());
    const PatchScan scan = conversion.Finish();
    EXPECT_TRUE(scan.notAPatch);
    EXPECT_FALSE(scan.versionRewritten);
    EXPECT_EQ(scan.firstVersionValue, "0.9 beta");

    std::string converted;
    // A 3.0 patch and a file without a version line are also left unwritten, but neither is
    // reported as no patch. Only a first version line with a foreign value sets notAPatch.
    EXPECT_FALSE(ConvertPatchText("Version=Nord Modular patch 3.0\n", converted).notAPatch);
    EXPECT_FALSE(ConvertPatchText("[Header]\nName=x\n", converted).notAPatch);
}

// Taking the array by reference keeps its length, so NUL bytes inside the literal survive, where a
// const char* would end at the first one. N counts the closing NUL, hence N - 1: "a\0b" has N = 4
// and gives three bytes.
template <std::size_t N> std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A scan that has met the version line of a 3.x patch knows that nothing will
// be written: the reader can stop there, however long the rest is.
TEST(PatchScan, endedScanWithoutRewrite_leavesThePatchAloneAtOnce) {
    PatchTextConversion conversion(nullptr);
    conversion.Feed("[Header]\r\nVersion=Nord Modular patch 3.0\r\n");
    EXPECT_TRUE(conversion.LeavesPatchAlone());

    // Here the scan has ended at [Notes] as well, but the version line was already replaced, so
    // the remaining text belongs to the output and the reader must go on.
    PatchTextConversion old(nullptr);
    old.Feed("[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Notes]\r\n");
    EXPECT_FALSE(old.LeavesPatchAlone()) << "the rest must still be copied";
    PatchTextConversion open(nullptr);
    open.Feed("[Header]\r\nName=x\r\n");
    EXPECT_FALSE(open.LeavesPatchAlone()) << "a version line may still come";
}

// NUL bytes stand both above [Notes], where lines are examined, and below it, where they are only
// copied. When editing these literals, do not put an octal digit right behind \0, or the compiler
// reads both as one escape.
TEST(PatchScan, keepsNulBytesOfEveryLine) {
    LineList lines;
    lines.SetText(
        Bytes("Version=Nord Modular patch 1.0\r\nName=a\0b\r\nType=60\r\n[Notes]\r\nx\0\0y\r\n"));
    ASSERT_TRUE(ConvertPatchLines(lines));
    // The expected text is joined as std::string pieces so that its NUL bytes count in the
    // comparison. It also pins the CR LF behind the last line.
    EXPECT_EQ(lines.Text(), std::string(kConvertedVersionLine) +
                                Bytes("\r\nName=a\0b\r\nType=71\r\n[Notes]\r\nx\0\0y\r\n"));
}

} // namespace
} // namespace kestrum
