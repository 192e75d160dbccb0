// Text from inside a patch reads the same everywhere it is shown: valid UTF-8
// as it is, anything else as Windows-1252, the encoding the editor writes.

#include "widgets/QtText.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

// Each case pairs the raw bytes of a patch text with the UTF-16 text FromPatchText must make of
// them. The one parameterized test runs over the whole table, so a new case needs only another
// entry.
struct DecodingCase {
    const char* name;
    std::string bytes;
    const char16_t* shown;
};

class PatchTextTest : public testing::TestWithParam<DecodingCase> {};

TEST_P(PatchTextTest, readsAsUtf8OrElseWindows1252) {
    EXPECT_EQ(FromPatchText(GetParam().bytes), QString::fromUtf16(GetParam().shown));
}

// A lone 0xC3 is cut-short UTF-8 and so reads as the Windows-1252 letter; 0x81, which has no
// character there, becomes U+0081. The utf8 literal is split before its last "e" because a hex
// escape would take that letter as another digit. Names may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Bytes, PatchTextTest,
                         testing::Values(DecodingCase{"ascii", "Moctave bass", u"Moctave bass"},
                                         DecodingCase{"quote", "Ann\x92s pad", u"Ann\u2019s pad"},
                                         DecodingCase{"euro", "\x80 5", u"\u20ac 5"},
                                         DecodingCase{"ellipsis", "and so on\x85",
                                                      u"and so on\u2026"},
                                         DecodingCase{"latin1Letter", "Caf\xe9", u"Caf\u00e9"},
                                         DecodingCase{"utf8",
                                                      "Caf\xc3\xa9 \xe2\x80\x94 Gr\xc3\xbc\xc3\x9f"
                                                      "e",
                                                      u"Caf\u00e9 \u2014 Gr\u00fc\u00dfe"},
                                         DecodingCase{"utf8CutShort", "Caf\xc3", u"Caf\u00c3"},
                                         DecodingCase{"unassignedByte", "\x81", u"\u0081"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
