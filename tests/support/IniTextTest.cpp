// The rules of INI text: reading values and numbers, and putting a key in its place.

#include "support/IniText.h"

#include "common/Fixtures.h"
#include "common/TestFiles.h"
#include "support/Error.h"
#include "support/TextLines.h"

#include <functional>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::MessageOf;

// ---- Numbers -------------------------------------------------------------

struct NumberCase {
    // GoogleTest takes this as the suffix of the test name, so within one table it must be unique,
    // not empty, and made of letters, digits and underscores.
    const char* name;
    std::string stored;
    std::int32_t expected; // the default 7 where the text is not a number
};

class IniNumberTest : public ::testing::TestWithParam<NumberCase> {};

// The stored text stands in a whole INI line, so what surrounds a number in a file is tested too:
// `Left=  42  ` gives 42 and `Left="12"` gives 12.
TEST_P(IniNumberTest, readNumber_acceptsExactlyTheNumberForms) {
    const IniText ini("[Settings]\r\nLeft=" + GetParam().stored + "\r\n");
    EXPECT_EQ(ini.ReadNumber("Settings", "Left", 7), GetParam().expected);
}

// Hex digits are taken as a 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN. Leading
// zeros do not use up digits: $000000001 is 1, while $100000000 needs 33 bits and falls back to 7.
// Decimals must fit the signed range, so 2147483648, one above the maximum, gives 7 rather than
// wrapping. A sign goes with decimals alone, and anything left over after the digits, as in 5px or
// 1.0, spoils the whole number.
INSTANTIATE_TEST_SUITE_P(
    Forms, IniNumberTest,
    ::testing::Values(
        NumberCase{"hex0x", "0x20", 32}, NumberCase{"hexDollar", "$20", 32},
        NumberCase{"hexX", "x20", 32}, NumberCase{"hexCapital0X", "0X20", 32},
        NumberCase{"hexCapitalX", "X1f", 31}, NumberCase{"hexMixedCaseDigits", "$aBcD", 0xabcd},
        NumberCase{"negative", "-5", -5}, NumberCase{"plus", "+5", 5},
        NumberCase{"leadingZeros", "007", 7}, NumberCase{"minimum", "-2147483648", INT32_MIN},
        NumberCase{"maximum", "2147483647", INT32_MAX}, NumberCase{"zero", "0", 0},
        NumberCase{"blanksAround", "  42  ", 42}, NumberCase{"quoted", "\"12\"", 12},
        NumberCase{"hexAllBits", "$FFFFFFFF", -1}, NumberCase{"hexHighBit", "$80000000", INT32_MIN},
        NumberCase{"hexLeadingZeros", "$000000001", 1}, NumberCase{"aboveMaximum", "2147483648", 7},
        NumberCase{"belowMinimum", "-2147483649", 7}, NumberCase{"huge", "99999999999999999999", 7},
        NumberCase{"unit", "5px", 7}, NumberCase{"exponent", "1e3", 7},
        NumberCase{"signedHex", "-0x10", 7}, NumberCase{"signedDollar", "-$10", 7},
        NumberCase{"prefixAlone", "0x", 7}, NumberCase{"dollarAlone", "$", 7},
        NumberCase{"signAlone", "-", 7}, NumberCase{"empty", "", 7},
        NumberCase{"hexNineDigits", "$100000000", 7}, NumberCase{"hexBadDigit", "$1G", 7},
        NumberCase{"blankInside", "1 2", 7}, NumberCase{"decimalPoint", "1.0", 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the parser gets the raw text, without the trimming that a value read from a line has had.
// That is why "12 " fails here, although blanks on both sides are accepted through ReadNumber.
TEST(IniNumberParseTest, parse_skipsLeadingBlanksOnly) {
    std::int32_t value = 0;
    EXPECT_TRUE(ParseIniNumber("   12", value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(ParseIniNumber("12 ", value));
    EXPECT_TRUE(ParseIniNumber("0x7fffffff", value));
    EXPECT_EQ(value, INT32_MAX);
}

// ---- Reading text ----------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string section;
    std::string key;
    std::string expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {
protected:
    // Builds a new IniText from the file at each call, so no test can see changes made by another.
    static IniText Fixture() {
        return IniText(test::ReadFile(test::FixturePath("support/lookup.ini").string()));
    }
};

TEST_P(IniReadTest, readText_followsLookupRules) {
    const ReadCase& c = GetParam();
    // The default carries two trailing blanks on purpose: the table expects "default" without
    // them, which shows that a fallback is trimmed at its end before it is returned.
    EXPECT_EQ(Fixture().ReadText(c.section, c.key, "default  "), c.expected);
}

// The lookup fed line by line, as a file is read, gives the same answer when
// it is no longer fed once it says it knows.
TEST_P(IniReadTest, lookupLineByLine_findsTheSameWithoutTheRest) {
    const ReadCase& c = GetParam();
    IniLookup lookup(c.section, c.key);
    // The temporary IniText lives until the end of this full expression, so its content stays
    // valid while the lines are visited. The lambda hands on the result of Line, and a false ends
    // the loop early.
    ForEachLine(Fixture().Content(),
                [&lookup](std::string_view line) { return lookup.Line(line); });
    // Value is empty when the key was not found, which differs from a key found with an empty
    // value. The lookup knows nothing of a default, so the caller has to pass it through
    // IniDefaultText to get the trimming ReadText does.
    EXPECT_EQ(lookup.Value().value_or(IniDefaultText("default  ")), c.expected);
}

// Names are matched without regard to case for ASCII letters alone: the bytes \xc4 and \xe4 stay
// different, so "\xc4rger" misses the key that "\xe4rger" finds. One pair of equal quotes is taken
// off a value, and what is inside keeps its blanks; a lone or unequal quote is part of the value.
// A key with nothing after its equals sign counts as found and gives "", not the default.
INSTANTIATE_TEST_SUITE_P(
    Lookup, IniReadTest,
    ::testing::Values(ReadCase{"plain", "Settings", "Title", "Kestrum"},
                      ReadCase{"sectionCaseBlind", "SETTINGS", "title", "Kestrum"},
                      ReadCase{"keyCaseBlind", "Settings", "Left", "3"},
                      ReadCase{"blanksAroundNameAndValue", "Settings", "Padded",
                               "a value  with inner blanks"},
                      ReadCase{"doubleQuotesStripped", "Settings", "Double", "  quoted  "},
                      ReadCase{"singleQuotesStripped", "Settings", "Single", "it's"},
                      ReadCase{"unpairedQuotesKept", "Settings", "Mixed", "\"half'"},
                      ReadCase{"loneQuoteKept", "Settings", "Lone", "\""},
                      ReadCase{"onlyOnePairStripped", "Settings", "Twice", "\"inner\""},
                      ReadCase{"emptyValueIsNotDefault", "Settings", "Empty", ""},
                      ReadCase{"valueHoldsEquals", "Settings", "Path", "/a=b/c"},
                      ReadCase{"firstKeyWins", "Settings", "Twin", "first"},
                      ReadCase{"firstSectionWins", "Settings", "OnlyInSecond", "default"},
                      ReadCase{"keyOfOtherSection", "Other", "Title", "default"},
                      ReadCase{"keyBeforeAnySection", "Settings", "Stray", "default"},
                      ReadCase{"missingKey", "Settings", "Nothing", "default"},
                      ReadCase{"missingSection", "Nowhere", "Title", "default"},
                      ReadCase{"sectionWithBlanks", "Spaced", "Key", "spaced"},
                      ReadCase{"nonAsciiNotFolded", "Settings", "\xc4rger", "default"},
                      ReadCase{"nonAsciiExact", "Settings", "\xe4rger", "umlaut"},
                      ReadCase{"lfLines", "Unix", "Key", "lf value"},
                      ReadCase{"crLines", "Mac", "Key", "cr value"},
                      ReadCase{"crLinesSectionEnds", "Mac", "Last", "default"},
                      ReadCase{"lastLineWithoutEnd", "Unix", "Last", "end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniTextTest, readText_capsValueAt2047Characters) {
    // 2047 + 3 = 2050 characters, so exactly the "bcd" must be cut off. The distinct tail would
    // show a limit that is off by one.
    const std::string longValue = std::string(2047, 'a') + "bcd";
    EXPECT_EQ(IniText("[S]\r\nK=" + longValue + "\r\n").ReadText("S", "K", ""),
              std::string(2047, 'a'));
}

// Trimming a default is one-sided: the blanks and the tab at its end go, the two leading blanks
// stay.
TEST(IniTextTest, readText_ofEmptyTextGivesTrimmedDefault) {
    EXPECT_EQ(IniText().ReadText("S", "K", "  def \t "), "  def");
    EXPECT_EQ(IniText().ReadNumber("S", "K", -9), -9);
}

// ---- Writing ---------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    // The whole text after the write, byte for byte, so a change to any other line or line end
    // fails the test.
    std::string after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, writeText_changesOnlyItsOwnLine) {
    const WriteCase& c = GetParam();
    IniText ini(c.before);
    ini.WriteText(c.section, c.key, c.value);
    EXPECT_EQ(ini.Content(), c.after);
    // Reading back with "?" as the default tells a key stored with an empty value, which gives "",
    // from a key that was not written.
    EXPECT_EQ(ini.ReadText(c.section, c.key, "?"), c.value);
}

// A replaced line is written anew with the caller's spelling of the key, no blanks around the
// equals sign, and CR LF: in "[S]\rA=1\rB=2\r" setting A to 5 gives "A=5\r\n" while the lone CRs
// around it stay. Of twin keys the first is changed, the one a read finds. A new key goes behind
// the last key of its section, before the blank lines that part it from the next. A new section is
// set off by one blank line, which is not doubled if already there, and an unfinished last line is
// ended first.
INSTANTIATE_TEST_SUITE_P(
    Places, IniWriteTest,
    ::testing::Values(
        WriteCase{"replacesFirstKeyAndKeepsOtherBytes",
                  "; note\n[Settings]\nLeft = 1\r\nTop=2\nleft=9\n[X]\r\nLeft=5", "settings",
                  "LEFT", "17", "; note\n[Settings]\nLEFT=17\r\nTop=2\nleft=9\n[X]\r\nLeft=5"},
        WriteCase{"addsKeyAfterLastKeyOfSection", "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nA=3\r\n", "S",
                  "C", "x", "[S]\r\nA=1\r\nB=2\r\nC=x\r\n\r\n[T]\r\nA=3\r\n"},
        WriteCase{"addsKeyRightAfterEmptySection", "[S]\r\n\r\n[T]\r\n", "S", "K", "v",
                  "[S]\r\nK=v\r\n\r\n[T]\r\n"},
        WriteCase{"addsKeyAfterLastLineWithoutEnd", "[S]\r\nA=1", "S", "B", "2",
                  "[S]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"addsSectionAtEndAfterBlankLine", "[S]\r\nA=1\r\n", "T", "B", "2",
                  "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        WriteCase{"addsSectionAfterLastLineWithoutEnd", "[S]\r\nA=1", "T", "B", "2",
                  "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        WriteCase{"addsSectionWithoutSecondBlankLine", "[S]\r\nA=1\r\n\r\n", "T", "B", "2",
                  "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        WriteCase{"keepsLoneCrLineEnds", "[S]\rA=1\rB=2\r", "S", "A", "5", "[S]\rA=5\r\nB=2\r"},
        WriteCase{"createsFile", "", "Settings", "Title", "Kestrum",
                  "[Settings]\r\nTitle=Kestrum\r\n"},
        WriteCase{"emptyValue", "[S]\r\nK=old\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
        WriteCase{"valueWithBlanksAndEquals", "[S]\r\n", "S", "Path", "/my dir/a=b",
                  "[S]\r\nPath=/my dir/a=b\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniTextTest, writeNumber_thenReadNumber_roundTrips) {
    // One text serves all the values, so the first write creates the section and key and the later
    // ones replace that line.
    IniText ini;
    for (std::int32_t value : {-4, 0, 12, INT32_MIN, INT32_MAX}) {
        ini.WriteNumber("Settings", "Left", value);
        // 99 is not among the values, so a number that cannot be read back shows up as a mismatch.
        EXPECT_EQ(ini.ReadNumber("Settings", "Left", 99), value);
        EXPECT_EQ(ini.ReadText("Settings", "Left", ""), std::to_string(value));
    }
}

// Without quotes these would come back without their outer blanks or quotes:
// a folder named "patches " would be remembered as another folder.
TEST(IniTextTest, writeText_valuesAReadWouldChange_roundTripExactly) {
    IniText ini;
    for (const std::string value :
         {"/home/me/patches ", " lead", "\t", "\"quoted\"", "'single'", "\"\"", "\" x \""}) {
        // Each of these would lose something in a plain read: outer blanks are trimmed, and a
        // matching pair of quotes is stripped. A value that is itself quoted therefore needs a
        // further pair around it, of which the read takes off just the outer one.
        ini.WriteText("Settings", "PatchRoot", value);
        EXPECT_EQ(ini.ReadText("Settings", "PatchRoot", "?"), value);
    }
    // A value that survives a read unchanged is stored bare. The comparison also shows that the
    // writes before it left a single key line and no remains of their quotes.
    ini.WriteText("Settings", "PatchRoot", "/home/me/patches");
    EXPECT_EQ(ini.Content(), "[Settings]\r\nPatchRoot=/home/me/patches\r\n");
}

struct LineBreakCase {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

class IniLineBreakTest : public ::testing::TestWithParam<LineBreakCase> {};

// A path with a line break would otherwise plant a key of its own that the
// next read takes as real.
TEST_P(IniLineBreakTest, lineBreak_isRefusedNamingKeyAndNothingIsWritten) {
    const LineBreakCase& c = GetParam();
    // Has a PatchRoot already, so a refused write must leave the old value in place as well as add
    // nothing.
    const std::string original = "[Settings]\r\nPatchRoot=/home/user\r\n";
    IniText ini(original);
    const std::string message = MessageOf([&] { ini.WriteText(c.section, c.key, c.value); });
    EXPECT_NE(message, "(no error)");
    // The key must appear in the message exactly as given, even in the case where the key itself
    // holds the line feed.
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
    EXPECT_EQ(ini.Content(), original);
    // This is the key the text behind the line break would have set; the default "none" must still
    // come back.
    EXPECT_EQ(ini.ReadText("Settings", "ModularExe", "none"), "none");
}

// Section, key and value are each checked, since a break in any of them starts a new line. A lone
// CR counts too, because reading takes it as a line end. The section case would close its header
// early and open a second one: "[Settings]", then "[Settings]".
INSTANTIATE_TEST_SUITE_P(
    Refused, IniLineBreakTest,
    ::testing::Values(
        LineBreakCase{"lfInValue", "Settings", "PatchRoot", "/tmp/x\nModularExe=/tmp/evil"},
        LineBreakCase{"crInValue", "Settings", "PatchRoot", "/tmp/x\rModularExe=/tmp/evil"},
        LineBreakCase{"crLfInValue", "Settings", "PatchRoot", "/tmp/x\r\nModularExe=/tmp/evil"},
        LineBreakCase{"lfInKey", "Settings", "Patch\nModularExe", "/tmp/evil"},
        LineBreakCase{"lfInSection", "Settings]\n[Settings", "PatchRoot", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
