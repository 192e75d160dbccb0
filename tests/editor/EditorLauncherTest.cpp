#include "platform/EditorLauncher.h"

#include "ProbeReport.h"
#include "platform/PosixProcessLauncher.h"
#include "platform/WinePath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrum;
using kestrum::test::AwaitProbeReport;

namespace {

// ---------------------------------------------------------------------------
// The command-line text and the argument vector

struct SendCase {
    const char* name;
    std::string editor;
    std::string patch;
    std::string commandLine;
};

// Answers as if no file existed and no wine were installed: the editor is started directly.
class NoWineHost : public EditorHost {
public:
    std::string FindProgram(const std::string&) const override { return {}; }
    bool IsRegularFile(const std::string&) const override { return false; }
    bool RunsNatively(const std::string&) const override { return false; }
    std::string CurrentDirectory() const override { return "/work"; }
};

class SendForms : public testing::TestWithParam<SendCase> {};

TEST_P(SendForms, commandLineQuotesEachPiece_argumentVectorKeepsPathWhole) {
    const SendCase& c = GetParam();
    EXPECT_EQ(EditorCommandLine(c.editor, CurrentSlotArgumentText(c.patch)), c.commandLine);

    const EditorInvocation invocation = EditorInvocationFor(c.editor, c.patch, NoWineHost());
    EXPECT_EQ(invocation.program, c.editor);
    EXPECT_EQ(invocation.arguments, std::vector<std::string>{c.patch});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SendForms,
    testing::Values(
        SendCase{"plain", "/opt/nm/editor", "/home/u/Bass.pch",
                 "\"/opt/nm/editor\" \"/home/u/Bass.pch\""},
        SendCase{"emptyPatch", "/opt/nm/editor", "", "\"/opt/nm/editor\" \"\""},
        SendCase{"emptyEditor", "", "/home/u/Bass.pch", "\"\" \"/home/u/Bass.pch\""},
        SendCase{"blanks", "/opt/Nord Modular/editor", "/home/u/my patches/Fat Bass.pch",
                 "\"/opt/Nord Modular/editor\" \"/home/u/my patches/Fat Bass.pch\""},
        SendCase{"quoteInPatch", "/opt/nm/editor", "/home/u/a\" \"/bin/sh.pch",
                 "\"/opt/nm/editor\" \"/home/u/a\" \"/bin/sh.pch\""},
        SendCase{"bareName", "/opt/nm/editor", "Bass.pch", "\"/opt/nm/editor\" \"Bass.pch\""}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Choosing Wine for a Windows editor

class FakeHost : public EditorHost {
public:
    std::string wine = "/usr/bin/wine";
    bool editorExists = true;
    bool editorNative = false;

    std::string FindProgram(const std::string& name) const override {
        return name == "wine" ? wine : "";
    }
    bool IsRegularFile(const std::string&) const override { return editorExists; }
    bool RunsNatively(const std::string&) const override { return editorNative; }
    std::string CurrentDirectory() const override { return "/home/u/patches"; }
};

TEST(EditorInvocation, windowsEditor_startsWineWithEditorAndDosPath) {
    const EditorInvocation invocation = EditorInvocationFor(
        "/home/u/.wine/drive_c/Clavia/Editor.exe", "/home/u/patches/Fat Bass.pch", FakeHost());
    EXPECT_EQ(invocation.program, "/usr/bin/wine");
    EXPECT_EQ(invocation.arguments,
              (std::vector<std::string>{"/home/u/.wine/drive_c/Clavia/Editor.exe",
                                        "Z:\\home\\u\\patches\\Fat Bass.pch"}));
}

TEST(EditorInvocation, windowsEditor_relativePatchTakenAgainstCurrentDirectory) {
    const EditorInvocation invocation =
        EditorInvocationFor("/c/EDITOR.EXE", "Bass.pch", FakeHost());
    EXPECT_EQ(invocation.program, "/usr/bin/wine");
    EXPECT_EQ(invocation.arguments,
              (std::vector<std::string>{"/c/EDITOR.EXE", "Z:\\home\\u\\patches\\Bass.pch"}));
}

struct DirectCase {
    const char* name;
    std::string editor;
    std::string wine;
    bool exists;
    bool native;
};

class DirectStart : public testing::TestWithParam<DirectCase> {};

TEST_P(DirectStart, editorStartedItselfWithPathUnchanged) {
    const DirectCase& c = GetParam();
    FakeHost host;
    host.wine = c.wine;
    host.editorExists = c.exists;
    host.editorNative = c.native;
    const EditorInvocation invocation = EditorInvocationFor(c.editor, "rel/Bass.pch", host);
    EXPECT_EQ(invocation.program, c.editor);
    EXPECT_EQ(invocation.arguments, std::vector<std::string>{"rel/Bass.pch"});
}

INSTANTIATE_TEST_SUITE_P(
    Editors, DirectStart,
    testing::Values(
        DirectCase{"nativeEditor", "/opt/nm/editor", "/usr/bin/wine", true, true},
        DirectCase{"nonExeNotNative", "/opt/nm/editor.sh", "/usr/bin/wine", true, false},
        DirectCase{"exeThatRunsNatively", "/opt/nm/editor.exe", "/usr/bin/wine", true, true},
        DirectCase{"exeMissing", "/opt/nm/editor.exe", "/usr/bin/wine", false, false},
        DirectCase{"noWineInstalled", "/opt/nm/editor.exe", "", true, false},
        DirectCase{"exeInsideName", "/opt/nm/editor.exe.bak", "/usr/bin/wine", true, false}),
    [](const testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.name); });

struct DosCase {
    const char* name;
    std::string path;
    std::string dos;
};

class WineForm : public testing::TestWithParam<DosCase> {};

TEST_P(WineForm, pathWrittenOnDriveZ) {
    EXPECT_EQ(WineDosPath(GetParam().path, "/home/u"), GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WineForm,
    testing::Values(DosCase{"absolute", "/home/u/a b.pch", "Z:\\home\\u\\a b.pch"},
                    DosCase{"relative", "sub/x.pch", "Z:\\home\\u\\sub\\x.pch"},
                    DosCase{"dotAndDoubleSlash", "./sub//x.pch", "Z:\\home\\u\\sub\\x.pch"},
                    DosCase{"parentKept", "../v/x.pch", "Z:\\home\\u\\..\\v\\x.pch"},
                    DosCase{"quoteKept", "/p/a\"b.pch", "Z:\\p\\a\"b.pch"},
                    DosCase{"root", "/", "Z:\\"}, DosCase{"empty", "", ""}),
    [](const testing::TestParamInfo<DosCase>& info) { return std::string(info.param.name); });

TEST(WineSuffix, exeInAnyCaseOnly) {
    EXPECT_TRUE(HasWindowsProgramSuffix("a.exe"));
    EXPECT_TRUE(HasWindowsProgramSuffix("/x/A.ExE"));
    EXPECT_TRUE(HasWindowsProgramSuffix(".EXE"));
    EXPECT_FALSE(HasWindowsProgramSuffix("exe"));
    EXPECT_FALSE(HasWindowsProgramSuffix("a.exe "));
    EXPECT_FALSE(HasWindowsProgramSuffix("a.ex"));
}

// ---------------------------------------------------------------------------
// Real starts

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kestrum-editor-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

class RealStart : public testing::Test {
protected:
    void SetUp() override {
        previousDirectory_ = fs::current_path();
        fs::current_path(workDir_.path());
        reportFile_ = outDir_.path() / "report";
        ::setenv("KESTRUM_PROBE_OUT", reportFile_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KESTRUM_PROBE_OUT");
        fs::current_path(previousDirectory_);
    }

    TempDir workDir_;
    TempDir outDir_;
    fs::path reportFile_;
    fs::path previousDirectory_;
};

TEST_F(RealStart, editorGetsPathAsOneArgument_inheritsDirectory_keepsNoOpenFiles) {
    // A descriptor without close-on-exec, as libraries sometimes leave them.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string patch = "my patches/a\" \"b;$(rm -rf x).pch";

    const bool started = StartEditor(KESTRUM_EDITOR_PROBE, patch);
    ::close(leaked);
    ASSERT_TRUE(started);

    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    ASSERT_EQ(report.size(), 4u)
        << "the probe never reported, or got the wrong number of arguments";
    EXPECT_EQ(fs::path(report[0]), fs::canonical(workDir_.path()));
    EXPECT_EQ(report[1], "0 1 2");
    EXPECT_EQ(report[2], KESTRUM_EDITOR_PROBE);
    EXPECT_EQ(report[3], patch);
}

TEST_F(RealStart, emptyPatchPath_passedAsOneEmptyArgument) {
    ASSERT_TRUE(StartEditor(KESTRUM_EDITOR_PROBE, ""));
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[3], "");
}

TEST_F(RealStart, startedEditor_leavesNoChildToReap) {
    ASSERT_TRUE(StartEditor(KESTRUM_EDITOR_PROBE, "x.pch"));
    ASSERT_FALSE(AwaitProbeReport(reportFile_).empty());
    // The editor is not our child, and the go-between has been reaped already.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(RealStart, startReturnsWhileEditorStillRuns) {
    // An editor that tells its pid and then keeps running until it is ended.
    const fs::path slow = workDir_.path() / "slow-editor";
    WriteFile(slow,
              "#!/bin/sh\necho $$ > \"$KESTRUM_PROBE_OUT.tmp\"\nmv \"$KESTRUM_PROBE_OUT.tmp\" "
              "\"$KESTRUM_PROBE_OUT\"\n"
              "exec sleep 60 >/dev/null 2>&1\n",
              fs::perms::owner_all);
    ASSERT_TRUE(StartEditor(slow.string(), "x.pch"));
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    ASSERT_EQ(report.size(), 1u);
    const pid_t editor = static_cast<pid_t>(std::stol(report[0]));
    EXPECT_EQ(::kill(editor, 0), 0) << "the editor should still be running";
    ::kill(editor, SIGTERM);
}

// The Wine route for real: a stand-in "wine" on PATH reports how it was started.
class WineStart : public RealStart {
protected:
    void SetUp() override {
        RealStart::SetUp();
        const char* path = std::getenv("PATH");
        previousPath_ = path ? path : "";
        windowsEditor_ = workDir_.path() / "Nord Modular Editor.EXE";
        WriteFile(windowsEditor_, "MZ\x90 a Windows program",
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override {
        ::setenv("PATH", previousPath_.c_str(), 1);
        RealStart::TearDown();
    }
    void UsePathOnly(const fs::path& directory) { ::setenv("PATH", directory.c_str(), 1); }

    TempDir binDir_;
    std::string previousPath_;
    fs::path windowsEditor_;
};

TEST_F(WineStart, windowsEditorStartsUnderWineWithDosPathOfPatch) {
    fs::create_symlink(KESTRUM_EDITOR_PROBE, binDir_.path() / "wine");
    UsePathOnly(binDir_.path());
    fs::create_directory(workDir_.path() / "sub");

    ASSERT_TRUE(StartEditor(windowsEditor_.string(), "sub/Fat Bass.pch"));
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[2], (binDir_.path() / "wine").string());
    EXPECT_EQ(report[3], windowsEditor_.string());
    std::string dos = "Z:" + fs::current_path().string() + "/sub/Fat Bass.pch";
    std::replace(dos.begin(), dos.end(), '/', '\\');
    EXPECT_EQ(report[4], dos);
}

TEST_F(WineStart, withoutWineWindowsEditorFailsLikeAnyOther) {
    UsePathOnly(binDir_.path()); // holds no wine
    EXPECT_FALSE(StartEditor(windowsEditor_.string(), "x.pch"));
}

struct FailCase {
    const char* name;
    std::string file; // created in the work directory unless empty
    std::string content;
    fs::perms perms;
    std::string program; // relative to the work directory; "" stays empty
};

class FailedStart : public RealStart, public testing::WithParamInterface<FailCase> {};

TEST_P(FailedStart, reportedAtOnce_nothingRuns) {
    const FailCase& c = GetParam();
    if (!c.file.empty())
        WriteFile(workDir_.path() / c.file, c.content, c.perms);
    if (c.name == std::string("directory"))
        fs::create_directory(workDir_.path() / "dir");
    const std::string program = c.program.empty() ? "" : (workDir_.path() / c.program).string();

    EXPECT_FALSE(StartEditor(program, "x.pch"));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

const fs::perms kExecutable = fs::perms::owner_all;
const fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;

INSTANTIATE_TEST_SUITE_P(
    Programs, FailedStart,
    testing::Values(FailCase{"emptyPath", "", "", kReadWrite, ""},
                    FailCase{"noSuchFile", "", "", kReadWrite, "missing"},
                    FailCase{"directory", "", "", kReadWrite, "dir"},
                    FailCase{"notExecutable", "plain", "#!/bin/sh\n", kReadWrite, "plain"},
                    FailCase{"unknownFormat", "garbage", "MZ this is no program here", kExecutable,
                             "garbage"},
                    FailCase{"missingInterpreter", "script", "#!/no/such/interpreter\n",
                             kExecutable, "script"}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(ProgramSearch, findsFirstExecutableOnPath_skipsOthers) {
    TempDir a, b;
    WriteFile(a.path() / "tool", "x", kReadWrite);
    WriteFile(b.path() / "tool", "#!/bin/sh\n", kExecutable);
    const std::string path = a.path().string() + ":" + b.path().string();
    EXPECT_EQ(FindProgramOnPath("tool", path), (b.path() / "tool").string());
    EXPECT_EQ(FindProgramOnPath("absent", path), "");
}

TEST(NativeFormat, elfAndScriptsRunHere_windowsProgramDoesNot) {
    TempDir dir;
    WriteFile(dir.path() / "Editor.exe", "MZ\x90", kExecutable);
    WriteFile(dir.path() / "script", "#!/bin/sh\n", kExecutable);
    EXPECT_TRUE(RunsNatively(KESTRUM_EDITOR_PROBE));
    EXPECT_TRUE(RunsNatively((dir.path() / "script").string()));
    EXPECT_FALSE(RunsNatively((dir.path() / "Editor.exe").string()));
}

} // namespace
