// The terms of a search as SQL: typed text reaches a statement only as a bound
// value, and FTS5's syntax only inside its string quotes. What the statements
// find is tested on a real index (ArchiveIndexTest.cpp).

#include "platform/ArchiveQuery.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

struct FtsCase {
    std::vector<std::string> words;
    std::vector<ModuleTypeChoice> types;
    const char* match;
};

void PrintTo(const FtsCase& c, std::ostream* os) {
    *os << '\'' << c.match << '\'';
}

#define TYPED "{name notes labels modules} : "

const FtsCase kFtsCases[] = {
    {{}, {}, ""},
    {{"bass"}, {}, TYPED "(\"bass\"*)"},
    {{"sub bass", "lead"}, {}, TYPED "(\"sub bass\"* AND \"lead\"*)"},
    {{"say \"hi\""}, {}, TYPED "(\"say \"\"hi\"\"\"*)"},
    {{"NEAR(a", "b*", "c:d", "-e", "^f"},
     {},
     TYPED "(\"NEAR(a\"* AND \"b*\"* AND \"c:d\"* AND \"-e\"* AND \"^f\"*)"},
    {{"*", "&", "\"\""}, {}, ""}, // nothing a word of a patch could begin with
    {{"Café"}, {}, TYPED "(\"Café\"*)"},
    {{}, {{51}}, "types : (t51)"},
    {{"t51"}, {{19, 40}, {7}}, TYPED "(\"t51\"*) AND types : (t19 OR t40) AND types : (t7)"},
};

#undef TYPED

class FtsMatchTest : public testing::TestWithParam<FtsCase> {};

// A typed word never reaches the column of the module types' words.
TEST_P(FtsMatchTest, quotesEveryWordAsAStringToBeginAWordOfTheText) {
    EXPECT_EQ(FtsMatchText(GetParam().words, GetParam().types), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Words, FtsMatchTest, testing::ValuesIn(kFtsCases));

// Whatever is typed, the statement's text is made of our words alone.
TEST(ArchiveQuerySql, typedTextIsNeverPartOfTheStatement) {
    const char* const hostile[] = {
        "x'); DROP TABLE patches; --", "path:'||(SELECT 1)||'", "path:%_\\",
        "version:1' OR '1'='1",        "\"a\" OR \"b\"",
    };
    for (const char* text : hostile) {
        const PatchQuery query = ParsePatchQuery(std::string_view(text));
        for (const SqlQuery& sql :
             {FindPatchesSql(query), FirstPatchesSql(query, 10), DuplicatesSql(query)}) {
            EXPECT_EQ(sql.sql.find('\''), std::string::npos) << text << ": " << sql.sql;
            EXPECT_EQ(sql.sql.find("DROP"), std::string::npos) << text;
            EXPECT_EQ(sql.sql.find('%'), std::string::npos) << text;
        }
    }
}

// Each term adds its values in the order of the terms' kinds; a path is
// looked for with LIKE, which ignores the case of a to z.
TEST(ArchiveQuerySql, valuesAreBoundInOrder) {
    const SqlQuery sql = FirstPatchesSql(
        ParsePatchQuery(std::string_view("pad module:mixer version:2 needs:yes voices:>4 "
                                         "modules:<10 cables:>=3 path:My/Pads")),
        50);
    const std::vector<SqlValue> expected = {
        std::string("{name notes labels modules} : (\"pad\"*) AND types : (t19 OR t40)"),
        std::string("2"),
        std::int64_t{1},
        std::int64_t{4},
        std::int64_t{10},
        std::int64_t{3},
        std::string("%My/Pads%"),
        std::int64_t{50},
    };
    EXPECT_EQ(sql.values, expected);
    EXPECT_NE(sql.sql.find("?8"), std::string::npos);
    EXPECT_EQ(sql.sql.find("?9"), std::string::npos);
}

TEST(ArchiveQuerySql, noTermsFindEveryPatchByPath) {
    const SqlQuery sql = FindPatchesSql({});
    EXPECT_TRUE(sql.values.empty());
    EXPECT_NE(sql.sql.find("ORDER BY p.path"), std::string::npos);
    EXPECT_EQ(sql.sql.find("LIMIT"), std::string::npos);
}

} // namespace
} // namespace kestrum
