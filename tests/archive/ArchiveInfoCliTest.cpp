// kestrum-info over a real archive: every patch gives a line of valid JSON,
// read without problems, and nothing fails.

#include "common/Fixtures.h"
#include "common/ProgramRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <set>

namespace kestrum {
namespace {

TEST(ArchiveInfoCli, everyPatchGivesALineOfJsonWithoutProblems) {
    const auto archive = test::PatchArchive();
    if (!archive)
        GTEST_SKIP() << test::kNoArchiveMessage;
    std::set<std::string> patches;
    for (const auto& patch : test::PatchFilesUnder(*archive))
        patches.insert(patch.string());
    // With no patches the comparison at the end could hold between two empty sets.
    ASSERT_FALSE(patches.empty()) << "no .pch file below " << archive->string();

    const test::ProgramRun run =
        test::RunProgram("kestrum-info", {"--recursive", "--json", archive->string()});
    EXPECT_EQ(run.status, 0);
    // Exit status 0 is not enough: a warning on the error stream fails the test too.
    EXPECT_EQ(run.err, "");

    std::set<std::string> listed;
    for (const std::string& line : test::SplitLines(run.out)) {
        // A blank line, such as a split after the last line end may leave, is not JSON and would
        // fail the parse check.
        if (line.empty())
            continue;
        QJsonParseError error{};
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        // Stops at the first bad line, since nothing can be read from an object that did not
        // parse.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_EQ(object["problems"].toArray(), QJsonArray()) << line;
        EXPECT_TRUE(object["version"].isString()) << line;
        listed.insert(object["path"].toString().toStdString());
    }
    // Comparing the sets shows a patch that was left out as well as a path that was not asked for.
    EXPECT_EQ(listed, patches);
}

} // namespace
} // namespace kestrum
