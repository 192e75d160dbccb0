#include "platform/ProgramPaths.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrum {
namespace {

struct PathCase {
    const char* name;
    std::string executable;
    std::string iniPath;
    std::string title;
};

class ProgramPathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProgramPathsTest, iniPath_cutsNameAtFirstDotAndAddsUpperCaseIni) {
    EXPECT_EQ(IniPathForExecutable(GetParam().executable), GetParam().iniPath);
}

TEST_P(ProgramPathsTest, title_isNameBeforeFirstDotWithLowerCaseTail) {
    EXPECT_EQ(ProgramTitleForExecutable(GetParam().executable), GetParam().title);
}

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

TEST(CurrentExecutableTest, path_isTheRunningTestProgram) {
    const std::string path = CurrentExecutablePath();
    ASSERT_TRUE(path.starts_with("/")) << path;
    EXPECT_TRUE(path.ends_with("/platform_paths_test")) << path;
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

} // namespace
} // namespace kestrum
