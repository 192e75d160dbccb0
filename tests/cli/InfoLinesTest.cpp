// kestrum-info's lines, made in this process: JSON strings that any parser
// reads back exactly, the first line of the notes, and paths that begin like
// the quoting itself.

#include "cli/InfoLines.h"

#include "cli/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

// What a JSON parser makes of the string.
std::string ParsedBack(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array().at(0).toString().toStdString();
}

struct JsonCase {
    const char* name;
    std::string text;
    std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonStringTest : public testing::TestWithParam<JsonCase> {};

// Every string reads back as the text it came from, and holds no byte that
// could act on a terminal.
TEST_P(JsonStringTest, readsBackExactlyAndHoldsNoControlByte) {
    const JsonCase& c = GetParam();
    const std::string json = JsonString(c.text);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(ParsedBack(json), c.text);
    for (char byte : json) {
        const auto b = static_cast<unsigned char>(byte);
        EXPECT_FALSE(b < 0x20 || b == 0x7f) << json;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    testing::Values(JsonCase{"plain", "Bass 2", "\"Bass 2\""},
                    JsonCase{"quoteAndBackslash", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
                    JsonCase{"shortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                    JsonCase{"otherControls", std::string("\x00\x01\x1b[2J\x7f", 7),
                             "\"\\u0000\\u0001\\u001b[2J\\u007f\""},
                    JsonCase{"c1Control",
                             "\xc2\x9b"
                             "1m",
                             "\"\\u009b1m\""},
                    JsonCase{"lineAndParagraphSeparators", "a\xe2\x80\xa8z\xe2\x80\xa9",
                             "\"a\\u2028z\\u2029\""},
                    JsonCase{"bidirectionalControls",
                             "a\xe2\x80\xae"
                             "b\xe2\x81\xa6\xd8\x9c",
                             "\"a\\u202eb\\u2066\\u061c\""},
                    JsonCase{"otherUtf8AsItIs", "\xc3\xa9 \xe2\x80\x9c \xf0\x9f\x8e\xb9",
                             "\"\xc3\xa9 \xe2\x80\x9c \xf0\x9f\x8e\xb9\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InfoLines, firstNotesLine_isTheFirstThatIsNotBlankWithoutItsBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"One line", "One line"},
        {"First\nSecond", "First"},
        {"\n \t\n  Indented  \nNext", "Indented"},
        {"\n\n", ""},
        {"Ends with CR\r\nx", "Ends with CR"},
    };
    for (const auto& [notes, first] : cases)
        EXPECT_EQ(FirstNotesLine(notes), first) << notes;
}

// A path that begins like the $'...' form is given in that form, so that no
// path in the output can be mistaken for another.
TEST(InfoLines, pathThatBeginsLikeTheQuoting_isQuoted) {
    const PatchInfo info;
    const std::string table = InfoTableLine("$'odd.pch", info);
    EXPECT_TRUE(table.starts_with("$'$\\'odd.pch'\t")) << table;
    const std::string json = InfoJsonLine("$'odd.pch", info);
    EXPECT_TRUE(json.starts_with("{\"path\":\"$'$\\\\'odd.pch'\",")) << json;
}

TEST(InfoLines, headerNamesTheColumnsOfEveryLine) {
    PatchInfo info;
    info.problems = {"One; the first", "Two \"x|y\""};
    const std::string line = InfoTableLine("a.pch", info);
    const std::string header = InfoTableHeader();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'),
              std::count(header.begin(), header.end(), '\t'));
    // The separator cannot occur in a problem: its own "|" shows as "?".
    EXPECT_NE(line.find("\tOne; the first | Two \"x?y\"\t"), std::string::npos) << line;

    QJsonParseError error{};
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(InfoJsonLine("a.pch", info)), &error)
            .object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    QStringList columns = QString::fromStdString(header).split('\t');
    columns.sort();
    EXPECT_EQ(object.keys(), columns);
    EXPECT_EQ(object["problems"].toArray(), (QJsonArray{"One; the first", "Two \"x|y\""}));
}

} // namespace
} // namespace kestrum
