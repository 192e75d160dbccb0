/*
 * Checks the functions that turn an executable's path into a settings path and a title, and those
 * that look at the environment, the running process and the disk. One table of executables feeds
 * both path tests. One table of environments feeds the config and cache folder tests, the second
 * of which rewrites the expected ending. Environment variables belong to the whole process, so
 * these tests change them through scoped objects that put the earlier values back before the next
 * case runs.
 */
#include "platform/ProgramPaths.h"

#include "common/TestFiles.h"
#include "platform/FileAccess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <stdlib.h>

namespace kestrum {
namespace {

struct PathCase {
    const char* name;
    std::string executable;
    std::string iniPath;
    std::string title;
};

class ProgramPathsTest : public ::testing::TestWithParam<PathCase> {};

// Only dots after the last slash cut the name: "/home/me/v1.2/kestrum" keeps its folder whole and
// becomes "/home/me/v1.2/kestrum.INI", while "tool.beta.exe" is cut to "tool".
TEST_P(ProgramPathsTest, iniPath_cutsNameAtFirstDotAndAddsUpperCaseIni) {
    EXPECT_EQ(IniPathForExecutable(GetParam().executable), GetParam().iniPath);
}

// The first character keeps its case and only the rest is lowered: "TOOL" gives "Tool", but
// "kestrum" stays "kestrum".
TEST_P(ProgramPathsTest, title_isNameBeforeFirstDotWithLowerCaseTail) {
    EXPECT_EQ(ProgramTitleForExecutable(GetParam().executable), GetParam().title);
}

// A name that starts with its first dot leaves nothing before it, hence the bare ".INI" and the
// empty title. In "\xc4RGER" the escape ends at the R, which is no hex digit, so the byte 0xC4
// must come through both functions unchanged.
INSTANTIATE_TEST_SUITE_P(
    Executables, ProgramPathsTest,
    ::testing::Values(
        PathCase{"withExtension", "/opt/tools/Kestrum.exe", "/opt/tools/Kestrum.INI", "Kestrum"},
        PathCase{"twoDots", "/opt/tools/tool.beta.exe", "/opt/tools/tool.INI", "tool"},
        PathCase{"leadingDot", "/opt/tools/.x.exe", "/opt/tools/.INI", ""},
        PathCase{"noDot", "/opt/tools/TOOL", "/opt/tools/TOOL.INI", "Tool"},
        PathCase{"upperCaseName", "/usr/bin/KESTRUM.EXE", "/usr/bin/KESTRUM.INI", "Kestrum"},
        PathCase{"dotInDirectoryOnly", "/home/me/v1.2/kestrum", "/home/me/v1.2/kestrum.INI",
                 "kestrum"},
        PathCase{"nonAsciiKept", "/opt/\xc4RGER.bin", "/opt/\xc4RGER.INI", "\xc4rger"},
        PathCase{"rootDirectory", "/Kestrum", "/Kestrum.INI", "Kestrum"},
        PathCase{"noDirectory", "Kestrum", "Kestrum.INI", "Kestrum"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemProgramFolderTest, onlyTheSystemsPackageFoldersCount) {
    struct Case {
        const char* folder;
        bool system;
    };
    // Whole path components must match, with or without a slash at the end: "/usrx/bin/" and
    // "/binaries/" merely begin like system folders, and "/home/me/usr/bin/" has the right names
    // in the wrong place.
    for (const Case& c : {Case{"/usr/bin/", true}, Case{"/usr/local/bin", true}, Case{"/usr", true},
                          Case{"/bin/", true}, Case{"/sbin", true}, Case{"/usrx/bin/", false},
                          Case{"/opt/kestrum/", false}, Case{"/home/me/usr/bin/", false},
                          Case{"/binaries/", false}, Case{"", false}})
        EXPECT_EQ(IsSystemProgramFolder(c.folder), c.system) << c.folder;
}

TEST(CurrentExecutableTest, path_isTheRunningTestProgram) {
    const std::string path = CurrentExecutablePath();
    ASSERT_TRUE(path.starts_with("/")) << path;
    // This ties the test to the file name of its own program, so renaming the test's build target
    // means changing it here too.
    EXPECT_TRUE(path.ends_with("/platform_paths_test")) << path;
    // Compares the files themselves rather than their spelling, since /proc/self/exe is a link to
    // the program.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

// Sets an environment variable for the life of the object (empty: unset).
class ScopedVariable {
public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // not outlive a setenv or unsetenv of the same name.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        Set(value);
    }
    // A variable that was unset before has no previous value, so it is unset again rather than
    // left as an empty text.
    ~ScopedVariable() { Set(previous_); }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // An empty string still sets the variable, to nothing; only a missing value removes it. The
    // table needs both cases.
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> previous_;
};

struct ConfigCase {
    const char* name;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string folder; // empty: the user database's home with /.config
};

class UserConfigFolderTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UserConfigFolderTest, followsXdgConfigHomeElseTheHomeFolder) {
    ScopedVariable configHome("XDG_CONFIG_HOME", GetParam().configHome);
    ScopedVariable home("HOME", GetParam().home);
    // With no usable HOME the answer depends on the account running the test, so just its two ends
    // are checked.
    if (GetParam().folder.empty()) {
        EXPECT_TRUE(UserConfigFolder().ends_with("/.config")) << UserConfigFolder();
        EXPECT_TRUE(UserConfigFolder().starts_with("/")) << UserConfigFolder();
    } else {
        EXPECT_EQ(UserConfigFolder(), GetParam().folder);
    }
}

// The cache folder (the archive index's) follows the same rules with
// XDG_CACHE_HOME and ".cache".
TEST_P(UserConfigFolderTest, cacheFolderFollowsXdgCacheHomeTheSameWay) {
    ScopedVariable cacheHome("XDG_CACHE_HOME", GetParam().configHome);
    ScopedVariable home("HOME", GetParam().home);
    std::string expected = GetParam().folder;
    // The last 7 characters are ".config" without the slash: "/home/ann/.config" becomes
    // "/home/ann/.cache". "/srv/conf" does not end so and is expected unchanged.
    if (expected.ends_with("/.config"))
        expected.replace(expected.size() - 7, 7, ".cache");
    if (expected.empty()) {
        EXPECT_TRUE(UserCacheFolder().ends_with("/.cache")) << UserCacheFolder();
        EXPECT_TRUE(UserCacheFolder().starts_with("/")) << UserCacheFolder();
    } else {
        EXPECT_EQ(UserCacheFolder(), expected);
    }
}

// A home of "/" must give "/.config" with a single slash. A relative HOME counts the same as an
// unset one.
INSTANTIATE_TEST_SUITE_P(
    Environments, UserConfigFolderTest,
    ::testing::Values(ConfigCase{"configHomeSet", "/srv/conf", "/home/ann", "/srv/conf"},
                      ConfigCase{"configHomeUnset", std::nullopt, "/home/ann", "/home/ann/.config"},
                      ConfigCase{"configHomeEmpty", "", "/home/ann", "/home/ann/.config"},
                      // Relative paths in these variables are invalid and ignored.
                      ConfigCase{"configHomeRelative", "conf", "/home/ann", "/home/ann/.config"},
                      ConfigCase{"homeIsRoot", std::nullopt, "/", "/.config"},
                      ConfigCase{"homeUnset", std::nullopt, std::nullopt, ""},
                      ConfigCase{"homeRelative", std::nullopt, "ann", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class FileAccessTest : public ::testing::Test {
protected:
    test::TempDir dir_{"kestrum-access"};
    // Initialized from dir_, so it must stay declared after it.
    const std::string root_ = dir_.Path();
};

TEST_F(FileAccessTest, canReplace_aMissingOrRegularFileInAnExistingFolder) {
    EXPECT_TRUE(CanReplaceFile(root_ + "/Kestrum.INI"));
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // next check.
    std::ofstream(root_ + "/Kestrum.INI") << "[Settings]\r\n";
    EXPECT_TRUE(CanReplaceFile(root_ + "/Kestrum.INI"));
    std::filesystem::create_directory(root_ + "/folder.INI");
    EXPECT_FALSE(CanReplaceFile(root_ + "/folder.INI"));
    EXPECT_FALSE(CanReplaceFile(root_ + "/missing/Kestrum.INI"));
}

TEST_F(FileAccessTest, makeFolders_makesEveryMissingFolderForTheUserAlone) {
    const std::string folder = root_ + "/config/kestrum";
    ASSERT_TRUE(MakeFolders(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The mask leaves the permission and special bits, so equality with owner_all means mode 0700
    // exactly: nothing for group or others.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(MakeFolders(folder)); // already there
    std::ofstream(root_ + "/file") << "x";
    // A regular file in the middle of the path cannot become a folder, so the call must report
    // failure.
    EXPECT_FALSE(MakeFolders(root_ + "/file/below"));
    EXPECT_FALSE(MakeFolders(""));
}

} // namespace
} // namespace kestrum
