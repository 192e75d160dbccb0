// Reading what a user types into a search of the archive: a table of texts
// and the terms they give, then a table of texts that are refused and why.

#include "core/PatchQuery.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

using Words = std::vector<std::string>;

// Like the builders below, this fills one kind of term and leaves the other fields at their
// defaults, so comparing whole queries also shows that a text gave no term of another kind.
PatchQuery WithWords(Words words) {
    PatchQuery query;
    query.words = std::move(words);
    return query;
}

struct QueryCase {
    const char* text;
    PatchQuery expected;
};

// The quotes make an empty or blank text visible in a failure message.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
}

// Each choice is the set of types that one module: term may mean. Thus module:mixer gives a single
// choice of 19 and 40, while module:LFOA module:60 gives two choices of one type each.
PatchQuery Modules(std::vector<ModuleTypeChoice> types) {
    PatchQuery query;
    query.moduleTypes = std::move(types);
    return query;
}

// Prefixes stay text as typed: 3 and 3.0 are two different entries, not one number.
PatchQuery Versions(std::vector<std::string> prefixes) {
    PatchQuery query;
    query.versionPrefixes = std::move(prefixes);
    return query;
}

PatchQuery Needs(bool yes) {
    PatchQuery query;
    query.needsConverting = yes;
    return query;
}

// Repeated terms add up in the order typed, one condition for each.
PatchQuery Voices(std::vector<NumberCondition> conditions) {
    PatchQuery query;
    query.voices = std::move(conditions);
    return query;
}

PatchQuery Paths(std::vector<std::string> parts) {
    PatchQuery query;
    query.pathParts = std::move(parts);
    return query;
}

PatchQuery Counts(std::vector<NumberCondition> modules, std::vector<NumberCondition> cables) {
    PatchQuery query;
    query.modules = std::move(modules);
    query.cables = std::move(cables);
    return query;
}

// Words are gathered in order across the qualified terms between them, so warm and pad end up side
// by side although module: and needs: stand between them in the text.
PatchQuery Mixed() {
    PatchQuery query;
    query.words = {"warm", "pad"};
    query.moduleTypes = {{24}};
    query.needsConverting = false;
    query.pathParts = {"Pads"};
    return query;
}

// Blanks split terms except inside quotes, and a quote left open runs to the end of the text. A
// quote before the qualifier turns the whole term into a plain word, as in "path:x", whereas
// quotes behind the colon only hold the value together. Qualifier names, module names and yes or
// no match in any letter case.
const QueryCase kQueries[] = {
    {"", {}},
    {"   \t ", {}},
    {"bass", WithWords({"bass"})},
    {"  sub   bass ", WithWords({"sub", "bass"})},
    {"\"sub bass\" lead", WithWords({"sub bass", "lead"})},
    {"\"sub bass", WithWords({"sub bass"})}, // still being typed
    {"\"\"", {}},
    {"AND OR NOT NEAR( *", WithWords({"AND", "OR", "NOT", "NEAR(", "*"})},
    {"C:drive", WithWords({"C:drive"})}, // no qualifier of that name
    {"\"path:x\"", WithWords({"path:x"})},
    {"module:FilterE", Modules({{51}})},
    {"MODULE:filtere", Modules({{51}})},
    {"module:mixer", Modules({{19, 40}})},
    {"module:LFOA module:60", Modules({{24}, {60}})},
    {"version:2.00", Versions({"2.00"})},
    {"version:3 version:3.0", Versions({"3", "3.0"})},
    {"needs:yes", Needs(true)},
    {"needs:No", Needs(false)},
    {"voices:4", Voices({{Comparison::Equal, 4}})},
    {"voices:=4 voices:>4 voices:>=4",
     Voices({{Comparison::Equal, 4}, {Comparison::Greater, 4}, {Comparison::GreaterOrEqual, 4}})},
    {"voices:<2 voices:<=32", Voices({{Comparison::Less, 2}, {Comparison::LessOrEqual, 32}})},
    {"modules:>100 cables:0", Counts({{Comparison::Greater, 100}}, {{Comparison::Equal, 0}})},
    {"path:Pads path:\"My Patches\"", Paths({"Pads", "My Patches"})},
    {"warm module:LFOA needs:no pad path:Pads", Mixed()},
};

class PatchQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(PatchQueryTest, givesTheTermsTyped) {
    EXPECT_EQ(ParsePatchQuery(std::string_view(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, PatchQueryTest, testing::ValuesIn(kQueries));

struct RefusedCase {
    const char* text;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
}

// A number is digits only, after at most one comparison: >>4 and -1 are refused. So is the
// ten-digit 1234567890, though it would fit a 32-bit int, so length or size is limited below that.
// The messages are compared in full, so rewording one in the parser means changing its rows here.
const RefusedCase kRefused[] = {
    {"module:", "module: needs the name or number of a module type"},
    {"module:Theremin", "No module type's name begins with \"Theremin\""},
    {"version:", "version: needs a value"},
    {"path:\"\"", "path: needs a value"},
    {"needs:maybe", "needs: takes yes or no"},
    {"voices:", "voices: takes a number, perhaps after >, >=, <, <= or ="},
    {"voices:>", "voices: takes a number, perhaps after >, >=, <, <= or ="},
    {"voices:four", "voices: takes a number, perhaps after >, >=, <, <= or ="},
    {"voices:>>4", "voices: takes a number, perhaps after >, >=, <, <= or ="},
    {"modules:-1", "modules: takes a number, perhaps after >, >=, <, <= or ="},
    {"cables:1234567890", "cables: takes a number, perhaps after >, >=, <, <= or ="},
};

class RefusedQueryTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedQueryTest, saysWhatTheTermTakes) {
    // The catch is written out because the message has to be compared too. An exception of another
    // type is not caught here, and GoogleTest reports it as a failure.
    try {
        ParsePatchQuery(std::string_view(GetParam().text));
        FAIL() << "accepted";
    } catch (const QueryError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedQueryTest, testing::ValuesIn(kRefused));

// From a shell each argument is a term, blanks and all; an argument with a
// quote in it is read as typed text.
TEST(PatchQueryArguments, eachArgumentIsOneTermUnlessItQuotes) {
    PatchQuery expected;
    expected.words = {"sub bass", "lead", "warm pad"};
    expected.pathParts = {"My Patches"};
    // The first argument stays one word, blank included, and path:My Patches needs no quotes to
    // keep its blank. The blank argument adds nothing. The last one holds a quote, so it is split
    // as typed text into lead and warm pad.
    EXPECT_EQ(ParsePatchQuery(std::vector<std::string>{"sub bass", "path:My Patches", "  ",
                                                       "lead \"warm pad\""}),
              expected);
}

} // namespace
} // namespace kestrum
