// kestrum-convert as a user runs it: its report, its errors, its exit status.

#include "TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kOld = "[Header]\r\nVersion=Nord Modular patch 2.00\r\n[Module 1]\r\nType=60\r\n";
const std::string kConverted =
    "[Header]\r\nVersion=Nord Modular patch 2.10\r\n[Module 1]\r\nType=71\r\n";
const std::string kNew = "[Header]\r\nVersion=Nord Modular patch 3.0\r\nType=60\r\n";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

enum class As { Self, Unprivileged };

// Runs the program with its output in files; `limitFileSize` caps the size of
// any file it writes, as a full disk would.
ProgramRun RunConvert(const std::vector<std::string>& arguments, As as = As::Self,
                      rlim_t limitFileSize = RLIM_INFINITY) {
    TempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limitFileSize != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limitFileSize, limitFileSize};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (as == As::Unprivileged)
            test::DropPrivileges();
        std::vector<std::string> argv{KESTRUM_BIN_DIR "/kestrum-convert"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

class ConvertCliTest : public testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& content) {
        const std::string path = dir_.File(name);
        WriteFile(path, content);
        return path;
    }
    std::string Dir(const std::string& name) {
        const std::string path = dir_.File(name);
        ::mkdir(path.c_str(), 0777);
        return path;
    }

    TempDir dir_;
};

TEST_F(ConvertCliTest, directory_convertsItsPatchesInOrderOfNameWithoutRegardToCase) {
    const std::string d = dir_.Path();
    Put("b.pch", kOld);
    Put("A.PCH", kNew);
    Put("c.Pch", "[Module 1]\r\nType=60\r\n");
    Put("y.pchlist.pch", kOld);
    Put("notes.txt", kOld);
    Put("list.pchlist", kOld);
    Dir("sub");
    Put("sub/d.pch", kOld);

    const ProgramRun run = RunConvert({d});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "unchanged (Nord Modular patch 3.0)\t" + d +
                           "/A.PCH\n"
                           "converted\t" +
                           d +
                           "/b.pch\n"
                           "unchanged (no version line)\t" +
                           d +
                           "/c.Pch\n"
                           "skipped\t" +
                           d + "/y.pchlist.pch\n");
    EXPECT_EQ(run.err, "1 converted, 2 unchanged, 1 skipped, 0 failed\n");
    EXPECT_EQ(ReadFile(d + "/b.pch"), kConverted);
    EXPECT_EQ(ReadFile(d + "/notes.txt"), kOld);
    EXPECT_EQ(ReadFile(d + "/sub/d.pch"), kOld) << "subdirectories only with --recursive";
}

TEST_F(ConvertCliTest, recursive_descendsIntoSubdirectoriesButNotThroughLinks) {
    const std::string d = dir_.Path();
    Put("b.pch", kOld);
    Dir("a");
    Put("a/x.pch", kOld);
    Dir("a/deeper");
    Put("a/deeper/y.pch", kOld);
    Dir("dir.pch"); // a directory is no patch, whatever its name
    Put("dir.pch/z.pch", kOld);
    Dir("elsewhere");
    ASSERT_EQ(::symlink("a", dir_.File("linked").c_str()), 0);
    ASSERT_EQ(::symlink("a/x.pch", dir_.File("link.pch").c_str()), 0);
    Put("elsewhere/w.txt", "");

    const ProgramRun run = RunConvert({"--recursive", d});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "converted\t" + d +
                           "/b.pch\n"
                           "converted\t" +
                           d +
                           "/link.pch\n"
                           "unchanged (Nord Modular patch 2.10)\t" +
                           d +
                           "/a/x.pch\n"
                           "converted\t" +
                           d +
                           "/a/deeper/y.pch\n"
                           "converted\t" +
                           d + "/dir.pch/z.pch\n");
    struct stat status {};
    ASSERT_EQ(::lstat(dir_.File("link.pch").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

TEST_F(ConvertCliTest, file_isConvertedAsTheWindowConvertsIt) {
    const std::string patch = Put("one.txt", kOld);
    const std::string list = Put("old.pchlist", kOld);
    const ProgramRun run = RunConvert({"--quiet", patch, list});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "converted\t" + patch + "\nskipped\t" + list + "\n");
    EXPECT_EQ(run.err, "") << "--quiet leaves out the summary";
    EXPECT_EQ(ReadFile(patch), kConverted);
    EXPECT_EQ(ReadFile(list), kOld);
}

TEST_F(ConvertCliTest, dryRun_reportsButWritesNothing) {
    const std::string patch = Put("old.pch", kOld);
    const ino_t inode = test::InodeOf(patch);
    const ProgramRun run = RunConvert({"--dry-run", dir_.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    EXPECT_EQ(run.err, "1 converted, 0 unchanged, 0 skipped, 0 failed\n");
    EXPECT_EQ(ReadFile(patch), kOld);
    EXPECT_EQ(test::InodeOf(patch), inode);
}

TEST_F(ConvertCliTest, failure_isReportedAndTheRunGoesOn) {
    const std::string missing = dir_.File("missing.pch");
    const std::string patch = Put("old.pch", kOld);
    const ProgramRun run = RunConvert({missing, patch});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + missing + ": Cannot open file " + missing +
                           "\n"
                           "1 converted, 0 unchanged, 0 skipped, 1 failed\n");
}

TEST_F(ConvertCliTest, readOnlyPatch_failsAndStaysWhole_whileTheOthersConvert) {
    const std::string locked = Put("a.pch", kOld);
    const std::string open = Put("b.pch", kOld);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);

    const ProgramRun run = RunConvert({dir_.Path()}, As::Unprivileged);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + open + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + locked + ": Cannot create file " + locked +
                           "\n"
                           "1 converted, 0 unchanged, 0 skipped, 1 failed\n");
    EXPECT_EQ(ReadFile(locked), kOld);
    EXPECT_EQ(ReadFile(open), kConverted);
}

TEST_F(ConvertCliTest, unreadableDirectory_isReportedAndTheRunGoesOn) {
    const std::string closed = Dir("closed");
    Put("closed/a.pch", kOld);
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const std::string patch = Put("b.pch", kOld);
    ASSERT_EQ(::chmod(patch.c_str(), 0666), 0);

    const ProgramRun run = RunConvert({"--recursive", "--quiet", dir_.Path()}, As::Unprivileged);
    ::chmod(closed.c_str(), 0777);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "converted\t" + patch + "\n");
    EXPECT_EQ(run.err, "kestrum-convert: " + closed + ": File access denied\n");
}

// A write that stops part way (here at the file-size limit, as on a full disk)
// must leave the old patch as it was, and no temporary file beside it.
TEST_F(ConvertCliTest, writeStoppedPartWay_leavesTheOldPatchWhole) {
    std::string big = kOld;
    while (big.size() < 64 * 1024)
        big += "[Module]\r\nType=60\r\nName=Filler\r\n";
    const std::string patch = Put("big.pch", big);

    const ProgramRun run = RunConvert({patch}, As::Self, 16 * 1024);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrum-convert: " + patch +
                           ": Stream write error\n"
                           "0 converted, 0 unchanged, 0 skipped, 1 failed\n");
    EXPECT_EQ(ReadFile(patch), big);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"big.pch"});
}

TEST_F(ConvertCliTest, versionShownSafely_whenItHoldsControlCharacters) {
    const std::string patch = Put("odd.pch", "Version=3.0\tbeta\x1b[31m\r\n");
    const ProgramRun run = RunConvert({"--quiet", patch});
    EXPECT_EQ(run.out, "unchanged (3.0?beta?[31m)\t" + patch + "\n");
}

TEST_F(ConvertCliTest, doubleDash_endsTheOptions) {
    const std::string patch = Put("-odd.pch", kOld);
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    const ProgramRun run = RunConvert({"--quiet", "--", "-odd.pch"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "converted\t-odd.pch\n");
    EXPECT_EQ(ReadFile(patch), kConverted);
}

TEST_F(ConvertCliTest, version_printedAlone_nothingConverted) {
    const std::string patch = Put("Old.pch", kOld);
    const ProgramRun run = RunConvert({patch, "--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kestrum-convert " KESTRUM_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(patch), kOld);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    bool usageOnStdout;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(ConvertUsageTest, showsUsageAndExitsWithItsStatus) {
    const ProgramRun run = RunConvert(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status);
    const std::string& usageStream = GetParam().usageOnStdout ? run.out : run.err;
    EXPECT_NE(
        usageStream.find("Usage: kestrum-convert [--dry-run] [--recursive] [--quiet] PATH..."),
        std::string::npos);
    if (!GetParam().usageOnStdout) {
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Usage, ConvertUsageTest,
    testing::Values(UsageCase{"help", {"--help"}, 0, true},
                    UsageCase{"helpWinsOverPaths", {"/nonexistent.pch", "--help"}, 0, true},
                    UsageCase{"noPath", {}, 2, false},
                    UsageCase{"onlyOptions", {"--dry-run", "--quiet"}, 2, false},
                    UsageCase{"unknownOption", {"--force", "/tmp"}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrum
