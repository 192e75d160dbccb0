/*
 * Checks reading and writing of INI settings through real files in a temporary directory. Most
 * tests write exact bytes, call IniFile on that path, then compare the value read or the whole
 * file afterwards. Parameterised suites cover number forms, lookup rules, places where a line is
 * written and refused line breaks. Failure tests also check that the old contents survive. One of
 * them swaps in a FileSystem that cannot rename, which the shared fixture takes out again after
 * the test.
 */
#include "support/IniFile.h"

#include "TestFiles.h"
#include "common/Fixtures.h"
#include "support/Error.h"
#include "support/SafeFile.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::MessageOf;
using test::PermissionBits;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// ---- Numbers -------------------------------------------------------------

struct NumberCase {
    const char* name;
    // Put behind "Left=" as it stands, so blanks and quotes here are part of the file.
    std::string stored;
    std::int32_t expected; // the default 7 where the text is not a number
};

class IniNumberTest : public ::testing::TestWithParam<NumberCase> {
protected:
    TempDir dir;
};

// The text takes the whole way through the file, so outer blanks and one pair of quotes are gone
// before it is judged as a number. Anything that is not a number in full gives the default 7.
TEST_P(IniNumberTest, readNumber_acceptsExactlyTheNumberForms) {
    const std::string path = dir.File("settings.INI");
    WriteAll(path, "[Settings]\r\nLeft=" + GetParam().stored + "\r\n");
    EXPECT_EQ(IniFile(path).ReadNumber("Settings", "Left", 7), GetParam().expected);
}

// Hex stands for the 32 bits themselves, so $FFFFFFFF is -1 and $80000000 is INT32_MIN, while
// decimal 2147483648 is out of range and gives the default. It is the size that counts, not the
// number of digits: $000000001 is 1, but $100000000 needs 33 bits. A sign is accepted in front of
// decimal digits only.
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

// The parser itself refuses a blank behind the number. Stored values such as "  42  " are still
// read, because reading from the file trims them first.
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
    // A file from the test data directory, which these tests only read.
    static std::string Fixture() {
        return std::string(KESTRUM_TEST_DATA_DIR) + "/support/lookup.ini";
    }
};

TEST_P(IniReadTest, readText_followsLookupRules) {
    const ReadCase& c = GetParam();
    // The default is passed with two blanks at its end and expected without them, so each case
    // that finds nothing also checks this trimming.
    EXPECT_EQ(IniFile(Fixture()).ReadText(c.section, c.key, "default  "), c.expected);
}

// Section and key names match in either case for ASCII letters only: 0xC4 does not find a key
// spelled with 0xE4. Quotes are removed as one matching pair, so a lone or mixed quote stays. A
// key that is present but empty gives the empty text and not the default.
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

class IniFileTest : public ::testing::Test {
protected:
    // A file system installed by a test is a local of that test and is gone by now, so the pointer
    // to it must not stay for the next test.
    void TearDown() override { FileSystem::Install(nullptr); }
    // Only names the file. A test that needs it to exist has to write it first.
    std::string Path() const { return dir.File("settings.INI"); }
    TempDir dir;
};

// The value is 2050 characters long, and the three different ones at its end show that the cut is
// made there.
TEST_F(IniFileTest, readText_capsValueAt2047Characters) {
    const std::string longValue = std::string(2047, 'a') + "bcd";
    WriteAll(Path(), "[S]\r\nK=" + longValue + "\r\n");
    EXPECT_EQ(IniFile(Path()).ReadText("S", "K", ""), std::string(2047, 'a'));
}

// Blanks and tabs are cut from the end of the default only, so its two leading blanks stay.
// Neither read may create the file.
TEST_F(IniFileTest, readText_ofMissingFileGivesTrimmedDefaultAndCreatesNothing) {
    EXPECT_EQ(IniFile(Path()).ReadText("S", "K", "  def \t "), "  def");
    EXPECT_EQ(IniFile(Path()).ReadNumber("S", "K", -9), -9);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(IniFileTest, readText_ofPatchFile_findsHeaderVersion) {
    const std::string patch = test::FixturePath("patches/Music Box 2.00.pch").string();
    EXPECT_EQ(IniFile(patch).ReadText("Header", "Version", "-- invalid version --"),
              "Nord Modular patch 2.00");
}

// One object serves both reads and is even built before the file exists, so a value kept from an
// earlier read would show up here.
TEST_F(IniFileTest, readsTheFileAfreshEveryTime) {
    IniFile ini(Path());
    WriteAll(Path(), "[S]\r\nK=1\r\n");
    EXPECT_EQ(ini.ReadNumber("S", "K", 0), 1);
    WriteAll(Path(), "[S]\r\nK=2\r\n");
    EXPECT_EQ(ini.ReadNumber("S", "K", 0), 2);
}

// ---- Writing ---------------------------------------------------------------

struct WriteCase {
    const char* name;
    // An empty text still creates the file, with no bytes in it.
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    // The whole file after the write, so a changed byte in another line or a changed line end
    // fails the test.
    std::string after;
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in
// testing::Test a second time beside IniFileTest.
class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, writeText_changesOnlyItsOwnLine) {
    const WriteCase& c = GetParam();
    WriteAll(Path(), c.before);
    IniFile(Path()).WriteText(c.section, c.key, c.value);
    EXPECT_EQ(ReadAll(Path()), c.after);
    // The default "?" is none of the values, so a key that was not found cannot pass for an empty
    // value.
    EXPECT_EQ(IniFile(Path()).ReadText(c.section, c.key, "?"), c.value);
}

// A written line takes the key's spelling from the call and ends in CR LF: "Left = 1" becomes
// "LEFT=17", while the later "left=9" and the LF lines stay as they are. A new key goes behind the
// last key of its section, in front of the blank line that follows. A new section goes to the end
// after one blank line, which is added only if the file does not end in one already. A last line
// without an end gets one first.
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

// Here the file does not exist at all, unlike the case above that starts from an empty one.
TEST_F(IniFileTest, writeText_createsMissingFileWithKeyOnly) {
    IniFile(Path()).WriteText("Settings", "Title", "Kestrum");
    EXPECT_EQ(ReadAll(Path()), "[Settings]\r\nTitle=Kestrum\r\n");
}

TEST_F(IniFileTest, writeNumber_thenReadNumber_roundTrips) {
    IniFile ini(Path());
    // Covers both ends of the range. The default 99 is not among the values, so a number that
    // could not be read back is noticed.
    for (std::int32_t value : {-4, 0, 12, INT32_MIN, INT32_MAX}) {
        ini.WriteNumber("Settings", "Left", value);
        EXPECT_EQ(ini.ReadNumber("Settings", "Left", 99), value);
        EXPECT_EQ(ini.ReadText("Settings", "Left", ""), std::to_string(value));
    }
}

// Without quotes these would come back without their outer blanks or quotes:
// a folder named "patches " would be remembered as another folder.
TEST_F(IniFileTest, writeText_valuesAReadWouldChange_roundTripExactly) {
    // Each value replaces the one before it under the same key, so replacing a quoted line is
    // covered too.
    IniFile ini(Path());
    for (const std::string value :
         {"/home/me/patches ", " lead", "\t", "\"quoted\"", "'single'", "\"\"", "\" x \""}) {
        ini.WriteText("Settings", "PatchRoot", value);
        EXPECT_EQ(ini.ReadText("Settings", "PatchRoot", "?"), value);
    }
    // A value that a read would not change is written without quotes, so ordinary lines keep their
    // plain form.
    ini.WriteText("Settings", "PatchRoot", "/home/me/patches");
    EXPECT_EQ(ReadAll(Path()), "[Settings]\r\nPatchRoot=/home/me/patches\r\n");
}

TEST_F(IniFileTest, writeText_keepsPermissionBits) {
    WriteAll(Path(), "[S]\r\nK=1\r\n");
    ::chmod(Path().c_str(), 0600);
    // The write ends in a rename, which puts a new file in place of the old one, so the mode 0600
    // has to be carried over to it.
    IniFile(Path()).WriteText("S", "K", "2");
    EXPECT_EQ(PermissionBits(Path()), 0600u);
}

// The directory is not created on the way, and the message names the full path that was asked for.
TEST_F(IniFileTest, writeIntoMissingDirectory_isUnableToWrite) {
    const std::string path = dir.File("missing/settings.INI");
    EXPECT_EQ(MessageOf([&] { IniFile(path).WriteText("S", "K", "v"); }),
              "Unable to write to " + path);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST_F(IniFileTest, writeToReadOnlyFile_isUnableToWriteAndKeepsFile) {
    WriteAll(Path(), "[S]\r\nK=1\r\n");
    ::chmod(Path().c_str(), 0444);
    const std::string path = Path();
    // Root may write to a file whatever its mode, so the attempt is handed to RunAsNobody. The
    // outcome travels as a number: 1 if the message was the expected one, 0 otherwise.
    const int outcome = test::RunAsNobody([&] {
        return MessageOf([&] { IniFile(path).WriteNumber("S", "K", 2); }) ==
                       "Unable to write to " + path
                   ? 1
                   : 0;
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(ReadAll(Path()), "[S]\r\nK=1\r\n");
}

// Overrides the rename alone, so the steps before it run for real and the write fails only when
// the new file should take its place.
class FailingRename : public FileSystem {
public:
    int Rename(const char*, const char*) override {
        errno = EIO;
        return -1;
    }
};

// The new contents are put into a file of their own first, so a failed rename leaves the old bytes
// untouched. The count of hidden files shows that no unfinished copy stays behind in the
// directory.
TEST_F(IniFileTest, failedWrite_neverLeavesShortenedFile) {
    const std::string original = "[Settings]\r\nTitle=Kestrum\r\nModularExe=/opt/nm/editor\r\n";
    WriteAll(Path(), original);
    FailingRename failing;
    // Only the address is handed over, so the object must live until the write is done.
    FileSystem::Install(&failing);
    EXPECT_EQ(MessageOf([&] { IniFile(Path()).WriteText("Settings", "Title", "x"); }),
              "Unable to write to " + Path());
    EXPECT_EQ(ReadAll(Path()), original);
    EXPECT_EQ(test::HiddenFileCount(dir.Path()), 0);
}

// A path that is a directory ends in the same message as the other failed writes.
TEST_F(IniFileTest, writeToDirectory_isUnableToWrite) {
    EXPECT_EQ(MessageOf([&] { IniFile(dir.Path().string()).WriteText("S", "K", "v"); }),
              "Unable to write to " + dir.Path().string());
}

struct LineBreakCase {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

class IniLineBreakTest : public IniFileTest, public ::testing::WithParamInterface<LineBreakCase> {};

// A path with a line break would otherwise plant a key of its own that the
// next read takes as real.
TEST_P(IniLineBreakTest, lineBreak_isRefusedNamingKeyAndNothingIsWritten) {
    const LineBreakCase& c = GetParam();
    const std::string original = "[Settings]\r\nPatchRoot=/home/user\r\n";
    WriteAll(Path(), original);
    const std::string message =
        MessageOf([&] { IniFile(Path()).WriteText(c.section, c.key, c.value); });
    // MessageOf gives "(no error)" when nothing was thrown, so this line demands that the write
    // was refused.
    EXPECT_NE(message, "(no error)");
    // The key is searched for exactly as passed, so a key with a line break in it must appear
    // unchanged in the message.
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
    EXPECT_EQ(ReadAll(Path()), original);
    EXPECT_EQ(IniFile(Path()).ReadText("Settings", "ModularExe", "none"), "none");
}

// Written as they stand, these texts would split into lines: the key "Patch\nModularExe" would
// leave "ModularExe=/tmp/evil" on a line of its own, and the section name would give two headers.
// A lone CR counts as well, since reading accepts it as a line end.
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
