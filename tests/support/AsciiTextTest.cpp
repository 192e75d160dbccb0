/*
 * Checks that case changes, comparisons, hex digits and name sorting work on plain ASCII and leave
 * bytes above 0x7F as they are.
 */
#include "support/AsciiText.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(AsciiText, onlyTheLettersAToZChangeCase) {
    EXPECT_EQ(AsciiUpper('a'), 'A');
    EXPECT_EQ(AsciiUpper('z'), 'Z');
    EXPECT_EQ(AsciiLower('A'), 'a');
    EXPECT_EQ(AsciiLower('Z'), 'z');
    // The first four characters border the letter ranges: "@" precedes "A" and "[" follows "Z".
    // 0xE4 and 0xC4 differ by 0x20, just as ASCII case pairs do, yet must not be folded.
    for (char c : {'@', '[', '`', '{', '0', '.', '\xE4', '\xC4', '\xFF'}) {
        EXPECT_EQ(AsciiUpper(c), c);
        EXPECT_EQ(AsciiLower(c), c);
    }
}

TEST(AsciiText, equalityAndEndingsIgnoreTheCaseOfAToZOnly) {
    EXPECT_TRUE(EqualIgnoringAsciiCase("Nord Modular", "NORD modular"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC4", "\xE4")); // Latin-1 letters keep their case
    EXPECT_FALSE(EqualIgnoringAsciiCase("a", "ab"));
    EXPECT_TRUE(EndsWithIgnoringAsciiCase("Bass.PCH", ".pch"));
    EXPECT_TRUE(EndsWithIgnoringAsciiCase(".pch", ".pch"));
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("pch", ".pch"));
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("Bass.pchx", ".pch"));
}

TEST(AsciiText, hexDigitsInEitherCase) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\xB9'})
        EXPECT_EQ(HexDigitValue(c), -1) << c;
}

TEST(AsciiText, namesSortWithoutCaseThenByTheirBytes) {
    // "b.pch" stands before "B.pch" here, so keeping ties in input order would not pass: 0x42 must
    // come before 0x62.
    std::vector<std::string> names{"b.pch", "B.pch", "a.pch", "\xE4.pch", "_x", "A", "ab"};
    SortNamesNoCase(names);
    // "_" (0x5F) sorts after the capitals it is compared with; bytes above 0x7F last.
    EXPECT_EQ(names,
              (std::vector<std::string>{"A", "a.pch", "ab", "B.pch", "b.pch", "_x", "\xE4.pch"}));
}

} // namespace
} // namespace kestrum
