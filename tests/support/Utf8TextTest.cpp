// Telling UTF-8 from other bytes, and reading text of the editor's
// single-byte encoding as UTF-8.

#include "support/Utf8Text.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(Utf8Text, validity_followsTheRulesOfUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xc3\xa9", true},          // é
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
        {"\xe9", false},             // é in Latin-1
        {"\xc3", false},             // cut short
        {"\xc0\xaf", false},         // overlong
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\x80", false},             // a stray continuation byte
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8Text, windows1252_isReadAsItsCharacters_utf8IsKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"Plain", "Plain"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},                                         // UTF-8 already
        {"Caf\xe9 \xa9 1999", "Caf\xc3\xa9 \xc2\xa9 1999"},                     // as in Latin-1
        {"\x93quoted\x94 \x80", "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac"}, // 0x80..0x9F
        {"\x81\x9f", "\xc2\x81\xc5\xb8"}, // unassigned as C1; Ÿ
        // One byte that is not UTF-8 makes the whole text Windows-1252.
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(Utf8FromWindows1252(text), utf8) << testing::PrintToString(text);
        EXPECT_TRUE(IsValidUtf8(Utf8FromWindows1252(text)));
    }
}

// What would act on a terminal, or turn a line around on screen, is a control
// character; everything else shows as it is.
TEST(Utf8Text, controls_areReplacedOneQuestionMarkEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"3.0\tbeta\x1b[31m!", "3.0?beta?[31m!"}, // C0
        {"a\x7f"
         "b",
         "a?b"}, // DEL
        {"\xc2\x9b"
         "1m",
         "?1m"}, // C1 in UTF-8
        {"\x9b"
         "1m \xe9",
         "?1m \xe9"}, // C1 byte; Latin-1 letter kept
        {"abc\xe2\x80\xae"
         "fed",
         "abc?fed"},                                    // U+202E right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "?x?"},           // U+2066 and U+2069 isolates
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", "???"},    // ALM, LRM, RLM
        {"one\xe2\x80\xa8two\xe2\x80\xa9", "one?two?"}, // line, paragraph separators
        {"\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac",
         "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(WithoutControls(text), shown) << testing::PrintToString(text);
}

TEST(Utf8Text, characterAt_givesTheCodePointOfEachForm) {
    EXPECT_EQ(CharacterAt("A", 0).codePoint, U'A');
    EXPECT_EQ(CharacterAt("\xc3\xa9", 0).codePoint, U'\u00e9');
    EXPECT_EQ(CharacterAt("\xe2\x80\xae", 0).codePoint, U'\u202e');
    EXPECT_EQ(CharacterAt("\xf0\x9f\x8e\xb9", 0).codePoint, U'\U0001f3b9');
    const TextCharacter stray = CharacterAt("x\xe9", 1);
    EXPECT_FALSE(stray.utf8);
    EXPECT_EQ(stray.bytes, "\xe9");
}

} // namespace
} // namespace kestrum
