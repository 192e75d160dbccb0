// The fields of the program's own state files hold any path, and what cannot
// be read back is refused rather than guessed at.

#include "support/RecordFields.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

TEST(RecordFieldsTest, anyBytesButNul_comeBackAsTheyWere) {
    const std::vector<std::string> fields = {
        "/home/ann/patches/Bass.pch",    "tab\there", "line\nbreak\r", "100% sure", "%41",
        std::string("\x7f\x01\xE9\xFF"), "",          "trailing\\"};
    const std::string line = JoinRecord(fields);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
    EXPECT_EQ(line.find('\r'), std::string::npos);
    const auto back = SplitRecord(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, fields);
}

TEST(RecordFieldsTest, readableBytes_standForThemselves) {
    EXPECT_EQ(EscapeField("Moctave 2.00.pch"), "Moctave 2.00.pch");
    EXPECT_EQ(EscapeField("a\tb%c\n"), "a%09b%25c%0A");
}

TEST(RecordFieldsTest, brokenEscapes_areRefused) {
    for (const char* field : {"%", "%4", "%G1", "ab%zz", "end%0"})
        EXPECT_FALSE(UnescapeField(field).has_value()) << field;
    EXPECT_EQ(UnescapeField("%4a%4A"), "JJ");
}

} // namespace
} // namespace kestrum
