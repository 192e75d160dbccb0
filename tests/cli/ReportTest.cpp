// The report of kestrum-convert, run in this process: each line is written
// out as soon as its file is done, and paths and versions are shown safely.

#include "cli/ConvertCommand.h"
#include "cli/ReportText.h"
#include "common/TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n";
const std::string kNew = "[Header]\r\nVersion=Nord Modular patch 3.0\r\n";

// A stream that tells each write it receives, with what the disk holds at
// that moment.
struct WatchedStream {
    std::vector<std::string> writes;
    std::vector<bool> convertedWhenWritten;
    std::string directory;
};

ssize_t Watch(void* cookie, const char* data, std::size_t size) {
    auto& watched = *static_cast<WatchedStream*>(cookie);
    const std::string text(data, size);
    watched.writes.push_back(text);
    const std::size_t tab = text.find('\t');
    if (text.starts_with("converted\t")) {
        const std::string path = text.substr(tab + 1, text.size() - tab - 2);
        watched.convertedWhenWritten.push_back(ReadFile(path).find("2.10") != std::string::npos);
    }
    return static_cast<ssize_t>(size);
}

// A run killed at any moment has reported every file it finished: nothing
// waits in a buffer.
TEST(ReportTest, eachLineIsWrittenOutOnItsOwn_onceItsFileIsDone) {
    TempDir dir;
    for (const char* name : {"a.pch", "c.pch", "d.pch"})
        WriteFile(dir.File(name), kOld);
    WriteFile(dir.File("b.pch"), kNew);
    WatchedStream watched;
    std::FILE* out = ::fopencookie(&watched, "w", {nullptr, Watch, nullptr, nullptr});
    std::setvbuf(out, nullptr, _IOFBF, 1 << 16); // as stdout is when it is no terminal
    std::FILE* err = std::tmpfile();

    ConvertCommandOptions options;
    options.paths = {dir.Path()};
    EXPECT_EQ(RunConvert(options, out, err), 0);

    EXPECT_EQ(watched.writes, (std::vector<std::string>{
                                  "converted\t" + dir.File("a.pch") + "\n",
                                  "unchanged (Nord Modular patch 3.0)\t" + dir.File("b.pch") + "\n",
                                  "converted\t" + dir.File("c.pch") + "\n",
                                  "converted\t" + dir.File("d.pch") + "\n",
                              }));
    EXPECT_EQ(watched.convertedWhenWritten, (std::vector<bool>{true, true, true}));
    std::fclose(out);
    std::fclose(err);
}

struct QuotedCase {
    const char* name;
    std::string path;
    std::string shown;
};

class QuotedPathTest : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedPathTest, controlCharactersAreQuotedInTheShellsForm) {
    EXPECT_EQ(QuotedPath(GetParam().path), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QuotedPathTest,
    testing::Values(
        QuotedCase{"plain", "/a/b c.pch", "/a/b c.pch"},
        QuotedCase{"quoteAlone", "it's.pch", "it's.pch"}, QuotedCase{"empty", "", "$''"},
        QuotedCase{"namedEscapes", "\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
        QuotedCase{"otherControls", std::string("\x01\x1b\x7f\0", 4), "$'\\001\\033\\177\\000'"},
        QuotedCase{"quoteAndBackslash", "a'\\\n", "$'a\\'\\\\\\n'"},
        QuotedCase{"beginsLikeAQuotedPath", "$'x'", "$'$\\'x\\''"},
        QuotedCase{"validUtf8", "\xe2\x82\xac", "\xe2\x82\xac"},
        QuotedCase{"c1InUtf8", "\xc2\x85", "$'\\302\\205'"},
        QuotedCase{"truncatedUtf8", "\xe2\x82", "$'\\342\\202'"},
        QuotedCase{"latin1Letter", "\xe9t\xe9.pch", "$'\\351t\\351.pch'"},
        QuotedCase{"utf8BesideATab", "\xc3\xa9\t", "$'\xc3\xa9\\t'"},
        QuotedCase{"rightToLeftOverride", "a\xe2\x80\xaegnp.pch", "$'a\\342\\200\\256gnp.pch'"},
        QuotedCase{"lineSeparator",
                   "a\xe2\x80\xa8"
                   "b",
                   "$'a\\342\\200\\250b'"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
