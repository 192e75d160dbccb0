// Reading arguments as GNU getopt_long reads them: every spelling of an
// option a GNU user may type, and the one-line usage errors.

#include "support/Arguments.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

// Options shaped like those of the programs: two that begin alike, letters,
// one with a value, and one that ends the reading.
constexpr OptionSpec kOptions[] = {
    {"recursive", 'r'},         {"resume", 0}, {"quiet", 'q'},
    {"files0-from", 'f', true}, {"json", 0},   {"json-lines", 0},
    {"help", 'h', false, true},
};

// What was read, as text: "recursive quiet files0-from=x | a b".
std::string Read(const std::vector<std::string>& arguments) {
    // Each given option comes back as an index into the table passed in, so the names below must
    // be looked up in this same kOptions.
    const ReadArgumentsResult read = ReadArguments(arguments, kOptions);
    std::string text;
    for (const GivenOption& given : read.options) {
        // The text is empty only before the first option, so names are joined by single blanks
        // with none in front.
        text += (text.empty() ? "" : " ") + std::string(kOptions[given.option].name);
        // Writing "=" for each option that takes a value, even an empty one, lets "--files0-from="
        // show as "files0-from=".
        if (kOptions[given.option].takesValue)
            text += "=" + given.value;
    }
    // The bar is written even when nothing was read. With no options the text starts with " |",
    // and one empty operand adds just a blank, giving " | ".
    text += " |";
    for (const std::string& operand : read.operands)
        text += " " + operand;
    return text;
}

struct SpellingCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold only
    // characters GoogleTest accepts there.
    const char* name;
    std::vector<std::string> arguments;
    std::string read;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in reports
// instead of the raw bytes of the struct.
void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentSpellingTest : public testing::TestWithParam<SpellingCase> {};

TEST_P(ArgumentSpellingTest, isReadAsGnuProgramsReadIt) {
    EXPECT_EQ(Read(GetParam().arguments), GetParam().read);
}

// A beginning is enough when only one option has it: "--rec" fits recursive but not resume. A
// whole name wins, so "--json" is not ambiguous although json-lines begins with it too. In "-rf"
// the f ends its argument, so its value is the next one, "list". After "-h" nothing more is
// judged, not even the x in "-hx".
INSTANTIATE_TEST_SUITE_P(
    Spellings, ArgumentSpellingTest,
    testing::Values(
        SpellingCase{"longWhole", {"--recursive", "a"}, "recursive | a"},
        SpellingCase{"longBeginning", {"--rec", "a"}, "recursive | a"},
        SpellingCase{"longBeginningOfOne", {"--q"}, "quiet |"},
        SpellingCase{"wholeNameWinsOverLongerOnes", {"--json"}, "json |"},
        SpellingCase{"beginningOfTheLongerOne", {"--json-"}, "json-lines |"},
        SpellingCase{"letter", {"-r", "a"}, "recursive | a"},
        SpellingCase{"lettersTogether", {"-rq"}, "recursive quiet |"},
        SpellingCase{"valueAfterEquals", {"--files0-from=list"}, "files0-from=list |"},
        SpellingCase{"valueOfABeginning", {"--files=list"}, "files0-from=list |"},
        SpellingCase{"valueAsNextArgument", {"--files0-from", "list"}, "files0-from=list |"},
        SpellingCase{"valueThatLooksLikeAnOption", {"--files0-from", "-r"}, "files0-from=-r |"},
        SpellingCase{"emptyValue", {"--files0-from="}, "files0-from= |"},
        SpellingCase{"valueBehindLetter", {"-flist"}, "files0-from=list |"},
        SpellingCase{"valueAfterLetters", {"-rf", "list"}, "recursive files0-from=list |"},
        SpellingCase{"optionsAfterOperands", {"a", "-q", "b"}, "quiet | a b"},
        SpellingCase{"dashIsAnOperand", {"-", "-q"}, "quiet | -"},
        SpellingCase{"doubleDashEndsOptions", {"--", "-q", "--rec"}, " | -q --rec"},
        SpellingCase{"secondDoubleDashIsAnOperand", {"--", "--"}, " | --"},
        SpellingCase{"emptyOperand", {""}, " | "},
        SpellingCase{
            "endingOptionLeavesTheRestUnread", {"-q", "--help", "--bogus", "x"}, "quiet help |"},
        SpellingCase{"endingLetterLeavesTheRestUnread", {"-hx"}, "help |"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MistakeCase {
    const char* name;
    std::vector<std::string> arguments;
    // The whole text of the exception, compared exactly.
    std::string message;
};

void PrintTo(const MistakeCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentMistakeTest : public testing::TestWithParam<MistakeCase> {};

// The exception is caught by hand because its text is compared as well as its type. FAIL leaves
// the test at once when nothing is thrown.
TEST_P(ArgumentMistakeTest, isAUsageErrorThatNamesIt) {
    try {
        ReadArguments(GetParam().arguments, kOptions);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

// Letters are judged one by one, so "-rxq" names only "-x". A beginning that was recognised is
// reported by its full name: "--qu=1" speaks of "--quiet". Ambiguous candidates are listed in
// table order. In "--=x" the name before the equals sign is empty, which counts as unknown and not
// as a beginning of everything. The escape byte is shown as "?". A mistake in front of "--help" is
// still reported, while one behind it is not.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ArgumentMistakeTest,
    testing::Values(
        MistakeCase{"unknownLong", {"--force", "a"}, "unknown option '--force'"},
        MistakeCase{"unknownLongWithValue", {"--force=yes"}, "unknown option '--force=yes'"},
        MistakeCase{"unknownLetter", {"-x"}, "unknown option '-x'"},
        MistakeCase{"unknownLetterAmongKnown", {"-rxq"}, "unknown option '-x'"},
        MistakeCase{"ambiguousBeginning",
                    {"--re"},
                    "option '--re' is ambiguous; possibilities: '--recursive' '--resume'"},
        MistakeCase{"valueToAFlag", {"--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
        MistakeCase{
            "valueToABeginningOfAFlag", {"--qu=1"}, "option '--quiet' doesn't allow an argument"},
        MistakeCase{
            "missingValue", {"--files0-from"}, "option '--files0-from' requires an argument"},
        MistakeCase{"missingValueOfLetter", {"-q", "-f"}, "option requires an argument -- 'f'"},
        MistakeCase{"onlyEquals", {"--=x"}, "unknown option '--=x'"},
        MistakeCase{"controlCharactersShownSafely", {"--\x1b[2Jx"}, "unknown option '--?[2Jx'"},
        MistakeCase{
            "mistakeBeforeAnEndingOption", {"--bogus", "--help"}, "unknown option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramTextsTest, versionAndUsageErrorAreWordedAsGnuProgramsWordThem) {
    EXPECT_EQ(VersionText("kestrum-info", "Kestrum", "1.2.3", "(C) 2026 Someone"),
              "kestrum-info (Kestrum) 1.2.3\n"
              "Copyright (C) 2026 Someone\n"
              "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    // When program and package share one name, the package in parentheses is left out.
    EXPECT_TRUE(VersionText("Kestrum", "Kestrum", "1.2.3", "x").starts_with("Kestrum 1.2.3\n"));
    EXPECT_EQ(UsageErrorText("Kestrum", "unknown option '-q'"),
              "Kestrum: unknown option '-q'\nTry 'Kestrum --help' for more information.\n");
}

} // namespace
} // namespace kestrum
