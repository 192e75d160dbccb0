/*
 * Checks how the start of an editor is worked out and then how it is carried out. The first part
 * feeds made-up hosts and tables of paths to EditorInvocationFor and WineDosPath, so the choice of
 * program, arguments and environment needs neither Wine nor real files. The second part calls
 * StartEditor and reads back what the started program wrote to the file named in
 * KESTRUM_PROBE_OUT. Its fixtures build on each other, each SetUp calling its base first. They
 * change the working directory and environment of the whole process and look at its children, so
 * these tests must not run side by side in one process.
 */
#include "platform/EditorLauncher.h"

#include "ProbeReport.h"
#include "common/TestFiles.h"
#include "platform/PosixProcessLauncher.h"
#include "platform/WinePath.h"
#include "platform/WinePrefix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrum;
using kestrum::test::AwaitProbeReport;
using kestrum::test::ProbeEnvironmentValue;

namespace {

// ---------------------------------------------------------------------------
// The argument vector

struct SendCase {
    // Becomes part of the test's name, so it must be unique within its table and use only letters,
    // digits and underscores.
    const char* name;
    std::string editor;
    std::string patch;
};

// Answers as if no file existed and no wine were installed: the editor is started directly.
class NoWineHost : public EditorHost {
public:
    std::string FindProgram(const std::string&) const override { return {}; }
    bool IsRegularFile(const std::string&) const override { return false; }
    // The answer does not send these editors to Wine: none of the names in the table ends in .exe,
    // and FindProgram finds nothing.
    bool RunsNatively(const std::string&) const override { return false; }
    std::string CurrentDirectory() const override { return "/work"; }
    bool IsWinePrefix(const std::string&) const override { return false; }
    std::vector<WineDrive> WineDrives(const std::string&) const override { return {}; }
    std::string Environment(const std::string&) const override { return {}; }
};

class SendForms : public testing::TestWithParam<SendCase> {};

// Nothing in a path (blanks, quotes) can split it or add an argument.
TEST_P(SendForms, argumentVectorKeepsPathWhole) {
    const SendCase& c = GetParam();
    const EditorInvocation invocation = EditorInvocationFor(c.editor, c.patch, NoWineHost());
    EXPECT_EQ(invocation.program, c.editor);
    // Compared as a whole vector, so an extra argument fails as surely as a changed one. For the
    // empty patch the expected vector holds one empty string and is not itself empty.
    EXPECT_EQ(invocation.arguments, std::vector<std::string>{c.patch});
}

// An empty editor is passed through as an empty program, which leaves the failure to the start
// itself. The bare name stays relative, since an editor started directly shares the working
// directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, SendForms,
    testing::Values(SendCase{"plain", "/opt/nm/editor", "/home/u/Bass.pch"},
                    SendCase{"emptyPatch", "/opt/nm/editor", ""},
                    SendCase{"emptyEditor", "", "/home/u/Bass.pch"},
                    SendCase{"blanks", "/opt/Nord Modular/editor",
                             "/home/u/my patches/Fat Bass.pch"},
                    SendCase{"quoteInPatch", "/opt/nm/editor", "/home/u/a\" \"/bin/sh.pch"},
                    SendCase{"bareName", "/opt/nm/editor", "Bass.pch"}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Choosing Wine for a Windows editor

// A system with wine installed and Wine prefixes made up by the test; the home
// folder is /home/u, the current directory /home/u/patches.
class FakeHost : public EditorHost {
public:
    // An empty string stands for a system without wine.
    std::string wine = "/usr/bin/wine";
    // This and editorNative answer for whatever path is asked about, so a test sets them for the
    // one editor it uses.
    bool editorExists = true;
    bool editorNative = false;
    std::map<std::string, std::vector<WineDrive>> prefixes; // each prefix and its drives
    // HOME leads to the default prefix, /home/u/.wine, for an editor that lies in no prefix while
    // WINEPREFIX is not set.
    std::map<std::string, std::string> environment{{"HOME", "/home/u"}};

    std::string FindProgram(const std::string& name) const override {
        return name == "wine" ? wine : "";
    }
    bool IsRegularFile(const std::string&) const override { return editorExists; }
    bool RunsNatively(const std::string&) const override { return editorNative; }
    std::string CurrentDirectory() const override { return "/home/u/patches"; }
    bool IsWinePrefix(const std::string& folder) const override {
        // Only the exact spelling counts. A folder asked about as /home/u/patches/../.wine-nm
        // would not be found, so the caller has to tidy the path first.
        return prefixes.count(folder) != 0;
    }
    std::vector<WineDrive> WineDrives(const std::string& prefix) const override {
        const auto found = prefixes.find(prefix);
        // An unknown prefix has no drives, and that is not an error.
        return found == prefixes.end() ? std::vector<WineDrive>{} : found->second;
    }
    std::string Environment(const std::string& name) const override {
        const auto found = environment.find(name);
        // A variable that is not set gives the same answer as one that is empty.
        return found == environment.end() ? "" : found->second;
    }
};

// Only the patch is turned into a DOS path; the editor keeps its Unix path. The host knows no
// prefixes, so the drive_c in the editor's path has no effect and the patch is named from the root
// on Z:.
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
    // Where wine is found, or empty if it is not installed.
    std::string wine;
    bool exists;
    bool native;
};

class DirectStart : public testing::TestWithParam<DirectCase> {};

// Wine is used only if the name ends in .exe, the file exists, it does not run natively and wine
// is found. Each row breaks at least one of these, and then even the relative patch path must go
// through untouched.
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

// The last row has .exe in the middle of its name: only the end counts. The exe that runs natively
// shows that the name alone does not decide either.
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

// The second argument is the directory that relative paths start from, here /home/u.
TEST_P(WineForm, pathWrittenOnDriveZOfAFreshPrefix) {
    EXPECT_EQ(WineDosPath(GetParam().path, "/home/u", DefaultWineDrives()), GetParam().dos);
}

// The path is made absolute and tidied before the slashes are turned: ../v/x.pch becomes
// /home/u/../v/x.pch, then /home/v/x.pch, then Z:\home\v\x.pch. Going up from the root stays at
// the root. An empty path stays empty and does not turn into the current directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, WineForm,
    testing::Values(DosCase{"absolute", "/home/u/a b.pch", "Z:\\home\\u\\a b.pch"},
                    DosCase{"relative", "sub/x.pch", "Z:\\home\\u\\sub\\x.pch"},
                    DosCase{"dotAndDoubleSlash", "./sub//x.pch", "Z:\\home\\u\\sub\\x.pch"},
                    DosCase{"parentTakesAwayASegment", "../v/x.pch", "Z:\\home\\v\\x.pch"},
                    DosCase{"parentOfRootIsRoot", "/../x.pch", "Z:\\x.pch"},
                    DosCase{"quoteKept", "/p/a\"b.pch", "Z:\\p\\a\"b.pch"},
                    DosCase{"root", "/", "Z:\\"}, DosCase{"empty", "", ""}),
    [](const testing::TestParamInfo<DosCase>& info) { return std::string(info.param.name); });

struct DriveCase {
    const char* name;
    // The drives of the prefix, each a letter and the Unix folder it stands for.
    std::vector<WineDrive> drives;
    std::string path;
    std::string dos;
};

class WineDrives : public testing::TestWithParam<DriveCase> {};

TEST_P(WineDrives, longestDriveFolderLeadingThePathNamesIt) {
    EXPECT_EQ(WineDosPath(GetParam().path, "/home/u", GetParam().drives), GetParam().dos);
}

// D and E share a folder to test the choice between equals. Z is on the root and so contains any
// absolute path, but it has the shortest folder and wins only where no other drive fits.
const std::vector<WineDrive> kPrefixDrives = {{'C', "/home/u/.wine-nm/drive_c"},
                                              {'D', "/home/u/NordModular"},
                                              {'E', "/home/u/NordModular"},
                                              {'Z', "/"}};

INSTANTIATE_TEST_SUITE_P(
    Paths, WineDrives,
    testing::Values(
        DriveCase{"insideDriveC", kPrefixDrives, "/home/u/.wine-nm/drive_c/Patches/Bass.pch",
                  "C:\\Patches\\Bass.pch"},
        DriveCase{"equalFoldersTakeTheLowerLetter", kPrefixDrives, "/home/u/NordModular/Bass.pch",
                  "D:\\Bass.pch"},
        DriveCase{"driveFolderItself", kPrefixDrives, "/home/u/NordModular", "D:\\"},
        DriveCase{"relativeIntoADrive", kPrefixDrives, "NordModular/x/Bass.pch", "D:\\x\\Bass.pch"},
        DriveCase{"nameThatOnlyStartsLikeAFolder", kPrefixDrives, "/home/u/NordModularOld/Bass.pch",
                  "Z:\\home\\u\\NordModularOld\\Bass.pch"},
        DriveCase{"parentLeavesTheDrive", kPrefixDrives, "/home/u/NordModular/../x.pch",
                  "Z:\\home\\u\\x.pch"},
        DriveCase{"noZDrive_pathOnNoDrive",
                  {{'C', "/w/drive_c"}},
                  "/home/u/Bass.pch",
                  "\\\\?\\unix\\home\\u\\Bass.pch"},
        DriveCase{"zNotOnTheRoot", {{'Z', "/home"}}, "/tmp/Bass.pch", "\\\\?\\unix\\tmp\\Bass.pch"},
        DriveCase{"zOnAFolder", {{'Z', "/home"}}, "/home/u/Bass.pch", "Z:\\u\\Bass.pch"},
        DriveCase{"rootOnAnotherLetter", {{'Y', "/"}}, "/tmp/Bass.pch", "Y:\\tmp\\Bass.pch"},
        DriveCase{"noDrivesAtAll", {}, "/tmp/Bass.pch", "\\\\?\\unix\\tmp\\Bass.pch"}),
    [](const testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

// Which prefix the editor runs in, and how the patch is named there.
struct PrefixCase {
    const char* name;
    std::string editor;
    std::map<std::string, std::vector<WineDrive>> prefixes;
    // Added to the host's HOME; it stands for what the user has set.
    std::map<std::string, std::string> environment;
    std::string patch;
    // The name the patch must have inside the chosen prefix.
    std::string dos;
    // The variables the start has to set for the editor. Empty means that the environment is
    // passed on as it is.
    EnvironmentSettings settings;
};

class WinePrefixes : public testing::TestWithParam<PrefixCase> {};

TEST_P(WinePrefixes, editorRunsInItsOwnPrefix_pathGoesThroughThatPrefixsDrives) {
    const PrefixCase& c = GetParam();
    FakeHost host;
    host.prefixes = c.prefixes;
    // insert leaves names that are already there alone, so HOME stays /home/u whatever the row
    // adds.
    host.environment.insert(c.environment.begin(), c.environment.end());
    const EditorInvocation invocation = EditorInvocationFor(c.editor, c.patch, host);
    EXPECT_EQ(invocation.program, "/usr/bin/wine");
    // The editor is expected exactly as the row writes it, even when relative: finding its prefix
    // must not change how it is named to wine.
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{c.editor, c.dos}));
    EXPECT_EQ(invocation.environment, c.settings);
}

const std::string kOwnPrefix = "/home/u/.wine-nm";
// Without a drive on the root, a patch outside both folders is on no drive. That makes it visible
// whether this prefix's drives were used or the default ones.
const std::vector<WineDrive> kOwnDrives = {{'C', "/home/u/.wine-nm/drive_c"},
                                           {'D', "/home/u/patches"}};

// A prefix around the editor wins over the user's WINEPREFIX and is set for the start; with nested
// prefixes the inner one counts. The Y: in that row proves it, as the outer prefix has only Z:.
// For an editor outside any prefix, the drives come from the user's WINEPREFIX or else from
// /home/u/.wine, and nothing is set because wine finds that prefix by itself. If no prefix exists
// yet, the drives of a fresh one are assumed.
INSTANTIATE_TEST_SUITE_P(
    Editors, WinePrefixes,
    testing::Values(PrefixCase{"ownPrefix",
                               "/home/u/.wine-nm/drive_c/Program Files/Clavia/Editor.exe",
                               {{kOwnPrefix, kOwnDrives}, {"/home/u/.wine", DefaultWineDrives()}},
                               {},
                               "/home/u/patches/Fat Bass.pch",
                               "D:\\Fat Bass.pch",
                               {{"WINEPREFIX", kOwnPrefix}}},
                    PrefixCase{"ownPrefixGivenRelative",
                               "../.wine-nm/drive_c/Editor.exe",
                               {{kOwnPrefix, kOwnDrives}},
                               {},
                               "Bass.pch",
                               "D:\\Bass.pch",
                               {{"WINEPREFIX", kOwnPrefix}}},
                    PrefixCase{"ownPrefixOverridesTheUsersChoice",
                               "/home/u/.wine-nm/drive_c/Editor.exe",
                               {{kOwnPrefix, kOwnDrives}},
                               {{"WINEPREFIX", "/home/u/.wine-other"}},
                               "/home/u/patches/a.pch",
                               "D:\\a.pch",
                               {{"WINEPREFIX", kOwnPrefix}}},
                    PrefixCase{"innermostPrefixWins",
                               "/w/drive_c/inner/drive_c/Editor.exe",
                               {{"/w", {{'Z', "/"}}}, {"/w/drive_c/inner", {{'Y', "/"}}}},
                               {},
                               "/tmp/a.pch",
                               "Y:\\tmp\\a.pch",
                               {{"WINEPREFIX", "/w/drive_c/inner"}}},
                    PrefixCase{"ownPrefixWithoutZ_pathOnNoDrive",
                               "/home/u/.wine-nm/drive_c/Editor.exe",
                               {{kOwnPrefix, kOwnDrives}},
                               {},
                               "/media/usb/a.pch",
                               "\\\\?\\unix\\media\\usb\\a.pch",
                               {{"WINEPREFIX", kOwnPrefix}}},
                    PrefixCase{"outsideAnyPrefix_usersWinePrefixDrives",
                               "/opt/Clavia/Editor.exe",
                               {{"/home/u/.wine-other", {{'P', "/home/u/patches"}}}},
                               {{"WINEPREFIX", "/home/u/.wine-other"}},
                               "/home/u/patches/a.pch",
                               "P:\\a.pch",
                               {}},
                    PrefixCase{
                        "outsideAnyPrefix_defaultPrefixDrives",
                        "/opt/Clavia/Editor.exe",
                        {{"/home/u/.wine", {{'C', "/home/u/.wine/drive_c"}, {'H', "/home/u"}}}},
                        {},
                        "/home/u/patches/a.pch",
                        "H:\\patches\\a.pch",
                        {}},
                    PrefixCase{"noPrefixYet_zIsTheRoot",
                               "/opt/Clavia/Editor.exe",
                               {},
                               {},
                               "/home/u/patches/a.pch",
                               "Z:\\home\\u\\patches\\a.pch",
                               {}}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// The dot belongs to the suffix, so "exe" alone does not match while ".EXE" does. A trailing blank
// makes it a different name.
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

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
    // The temporary stream is closed at the end of this statement. That matters for files that are
    // started next, as Linux refuses to run a file that is still open for writing.
    std::ofstream(path, std::ios::binary) << text;
    // Replaces the permissions outright, so the result does not depend on the umask.
    fs::permissions(path, perms);
}

// Runs each test inside a work folder of its own and has the probe report into a second folder, so
// the report never mixes with the files a test creates.
class RealStart : public testing::Test {
protected:
    void SetUp() override {
        previousDirectory_ = fs::current_path();
        fs::current_path(fs::path(workDir_.Path()));
        // Nothing creates this file before the start, so finding it means that the started program
        // has written it.
        reportFile_ = fs::path(outDir_.Path()) / "report";
        ::setenv("KESTRUM_PROBE_OUT", reportFile_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KESTRUM_PROBE_OUT");
        // Leaves the work folder before the members are destroyed and the folder goes. A process
        // left in a removed directory would fail at the next test's current_path().
        fs::current_path(previousDirectory_);
    }

    test::TempDir workDir_{"kestrum-editor"};
    test::TempDir outDir_{"kestrum-editor"};
    fs::path reportFile_;
    fs::path previousDirectory_;
};

TEST_F(RealStart, editorGetsPathAsOneArgument_inheritsDirectory_keepsNoOpenFiles) {
    // A descriptor without close-on-exec, as libraries sometimes leave them.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are expected in the editor anyway. Only a number from 3 up can show that
    // a leaked one was closed.
    ASSERT_GE(leaked, 3);
    // A shell would split this name at the blanks and run part of it. The file does not have to
    // exist, because only its name is passed on.
    const std::string patch = "my patches/a\" \"b;$(rm -rf x).pch";

    // The result is kept and checked only after the close, so that a failed assertion cannot leave
    // the descriptor open for later tests.
    const bool started = StartEditor(KESTRUM_EDITOR_PROBE, patch);
    ::close(leaked);
    ASSERT_TRUE(started);

    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    // Directory, descriptors, program and one argument make four lines. This has to be an ASSERT,
    // because the lines below index into the report.
    ASSERT_EQ(report.size(), 4u)
        << "the probe never reported, or got the wrong number of arguments";
    // The folder is resolved first, since the probe reports its real directory even if the
    // temporary folder is reached through a link.
    EXPECT_EQ(fs::path(report[0]), fs::canonical(fs::path(workDir_.Path())));
    EXPECT_EQ(report[1], "0 1 2");
    EXPECT_EQ(report[2], KESTRUM_EDITOR_PROBE);
    EXPECT_EQ(report[3], patch);
}

// An argument that was dropped would give three lines. The fourth, empty line shows that the empty
// path was passed on as an argument.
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
    // With any child left, waitpid would return its pid if it had ended or 0 if it still ran. Only
    // -1 with ECHILD says that there is none.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(RealStart, startReturnsWhileEditorStillRuns) {
    // An editor that tells its pid and then keeps running until it is ended.
    const fs::path slow = fs::path(workDir_.Path()) / "slow-editor";
    // The pid is written to a side file and then moved into place, so the report cannot be read
    // half written. exec replaces the shell with sleep, so the pid reported stays that of the
    // process which keeps running.
    WriteFile(slow,
              "#!/bin/sh\necho $$ > \"$KESTRUM_PROBE_OUT.tmp\"\nmv \"$KESTRUM_PROBE_OUT.tmp\" "
              "\"$KESTRUM_PROBE_OUT\"\n"
              "exec sleep 60 >/dev/null 2>&1\n",
              fs::perms::owner_all);
    ASSERT_TRUE(StartEditor(slow.string(), "x.pch"));
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    // This script writes just its pid, so the report has one line and not the probe's four.
    ASSERT_EQ(report.size(), 1u);
    const pid_t editor = static_cast<pid_t>(std::stol(report[0]));
    // Signal 0 is not delivered; the call only tells whether the process exists.
    EXPECT_EQ(::kill(editor, 0), 0) << "the editor should still be running";
    ::kill(editor, SIGTERM);
}

// The Wine route for real: a stand-in "wine" on PATH reports how it was started.
class WineStart : public RealStart {
protected:
    void SetUp() override {
        RealStart::SetUp();
        const char* path = std::getenv("PATH");
        // getenv gives null if PATH is not set, and a std::string must not be made from null. The
        // copy is also needed because the tests change the variable.
        previousPath_ = path ? path : "";
        windowsEditor_ = fs::path(workDir_.Path()) / "Nord Modular Editor.EXE";
        // Readable but not executable, so it cannot be started by itself and only the way through
        // wine can succeed. The blank after \x90 ends the escape; a letter such as "a" directly
        // behind it would be read as a further hex digit.
        WriteFile(windowsEditor_, "MZ\x90 a Windows program",
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override {
        ::setenv("PATH", previousPath_.c_str(), 1);
        RealStart::TearDown();
    }
    // Replaces the whole search path instead of adding to it, so a wine installed on the machine
    // cannot be found by accident.
    void UsePathOnly(const fs::path& directory) { ::setenv("PATH", directory.c_str(), 1); }

    // Empty at first. A test that wants a wine puts a link to the probe here under that name.
    test::TempDir binDir_{"kestrum-editor"};
    std::string previousPath_;
    fs::path windowsEditor_;
};

TEST_F(WineStart, windowsEditorStartsUnderWineWithDosPathOfPatch) {
    // Under the name wine, the probe reports the arguments that the real wine would have been
    // given.
    fs::create_symlink(KESTRUM_EDITOR_PROBE, fs::path(binDir_.Path()) / "wine");
    UsePathOnly(fs::path(binDir_.Path()));
    fs::create_directory(fs::path(workDir_.Path()) / "sub");

    ASSERT_TRUE(StartEditor(windowsEditor_.string(), "sub/Fat Bass.pch"));
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    // One line more than in a direct start, because wine gets two arguments: the editor and the
    // patch.
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[2], (fs::path(binDir_.Path()) / "wine").string());
    EXPECT_EQ(report[3], windowsEditor_.string());
    // The expected name is built from the current directory, to which SetUp has moved. For a work
    // folder /tmp/w it would be Z:\tmp\w\sub\Fat Bass.pch.
    std::string dos = "Z:" + fs::current_path().string() + "/sub/Fat Bass.pch";
    std::replace(dos.begin(), dos.end(), '/', '\\');
    EXPECT_EQ(report[4], dos);
}

// A prefix of the editor's own, as Wine makes one, with one more drive for the
// patches and without drive Z:.
class OwnPrefixStart : public WineStart {
protected:
    void SetUp() override {
        WineStart::SetUp();
        // The blank in the folder's name has to survive in both the editor's path and WINEPREFIX.
        prefix_ = fs::path(workDir_.Path()) / "wine nm";
        const fs::path program = prefix_ / "drive_c/Program Files/Clavia";
        fs::create_directories(program);
        fs::create_directories(prefix_ / "dosdevices");
        fs::create_directories(fs::path(workDir_.Path()) / "patches");
        // A relative link is read from the folder that holds it, so ../drive_c in dosdevices means
        // the prefix's own drive_c. The d: link below is absolute, which covers both kinds.
        fs::create_symlink("../drive_c", prefix_ / "dosdevices/c:");
        fs::create_symlink(fs::path(workDir_.Path()) / "patches", prefix_ / "dosdevices/d:");
        editor_ = program / "Editor.exe";
        WriteFile(editor_, "MZ\x90 a Windows program", kReadWriteOnly);
    }
    static constexpr fs::perms kReadWriteOnly = fs::perms::owner_read | fs::perms::owner_write;

    fs::path prefix_;
    fs::path editor_;
};

TEST_F(OwnPrefixStart, editorRunsInItsPrefix_patchNamedThroughItsDrive) {
    fs::create_symlink(KESTRUM_EDITOR_PROBE, fs::path(binDir_.Path()) / "wine");
    UsePathOnly(fs::path(binDir_.Path()));
    ::setenv("WINEPREFIX", "/somewhere/else", 1);

    // The misleading WINEPREFIX set above must lose against the editor's own prefix. The result is
    // checked only after the variable is gone again, so a failure does not pass it on to later
    // tests.
    const bool started = StartEditor(editor_.string(), "patches/Fat Bass.pch");
    ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(started);
    const std::vector<std::string> report = AwaitProbeReport(reportFile_);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[3], editor_.string());
    // The relative path lies in the work folder's patches, which is drive d: of this prefix, so
    // only the file name is left after D:\.
    EXPECT_EQ(report[4], "D:\\Fat Bass.pch");
    EXPECT_EQ(ProbeEnvironmentValue(reportFile_, "WINEPREFIX"), prefix_.string());
    // Setting WINEPREFIX must add to the environment and not replace it, or the probe could not
    // have known where to report.
    EXPECT_EQ(ProbeEnvironmentValue(reportFile_, "KESTRUM_PROBE_OUT"), reportFile_.string());
}

TEST_F(OwnPrefixStart, drivesReadFromTheLinks_otherEntriesLeftOut) {
    fs::create_symlink("/", prefix_ / "dosdevices/Z:");
    // Names such as d:: and com1 stand beside the drives in the same folder. Only a single letter
    // and one colon make a drive, and the entry has to be a link, which e: below is not.
    fs::create_symlink("/dev/null", prefix_ / "dosdevices/d::");
    fs::create_symlink("/dev/ttyS0", prefix_ / "dosdevices/com1");
    WriteFile(prefix_ / "dosdevices/e:", "not a link", kReadWriteOnly);
    // The target is tidied as text: the dots, the double slash and the final slash go, giving
    // drive_c/windows in the prefix. That folder is not created here, so a drive is listed even if
    // its target does not exist.
    fs::create_symlink("./../drive_c//windows/", prefix_ / "dosdevices/w:");

    EXPECT_TRUE(IsWinePrefix(prefix_.string()));
    EXPECT_FALSE(IsWinePrefix((prefix_ / "drive_c").string()));
    const std::string p = prefix_.string();
    // The letters come back in upper case and in order, whichever way the links were written: c:
    // and d: in lower case, Z: in upper.
    EXPECT_EQ(ReadWineDrives(p),
              (std::vector<WineDrive>{{'C', p + "/drive_c"},
                                      {'D', (fs::path(workDir_.Path()) / "patches").string()},
                                      {'W', p + "/drive_c/windows"},
                                      {'Z', "/"}}));
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(ReadWineDrives((fs::path(workDir_.Path()) / "no prefix").string()).empty());
}

TEST_F(WineStart, withoutWineWindowsEditorFailsLikeAnyOther) {
    // With no wine to be found, the editor is started directly, and that fails because its file is
    // not executable.
    UsePathOnly(fs::path(binDir_.Path())); // holds no wine
    EXPECT_FALSE(StartEditor(windowsEditor_.string(), "x.pch"));
}

struct FailCase {
    const char* name;
    std::string file; // created in the work directory unless empty
    std::string content;
    fs::perms perms;
    std::string program; // relative to the work directory; "" stays empty
};

// RealStart already brings in testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second copy of that base.
class FailedStart : public RealStart, public testing::WithParamInterface<FailCase> {};

TEST_P(FailedStart, reportedAtOnce_nothingRuns) {
    const FailCase& c = GetParam();
    if (!c.file.empty())
        WriteFile(fs::path(workDir_.Path()) / c.file, c.content, c.perms);
    // The one row that needs a folder and not a file is recognised by its name.
    if (c.name == std::string("directory"))
        fs::create_directory(fs::path(workDir_.Path()) / "dir");
    // An empty program must stay empty. Joined to the work directory, it would name that folder
    // and test the wrong case.
    const std::string program =
        c.program.empty() ? "" : (fs::path(workDir_.Path()) / c.program).string();

    // The failure must be known when the call returns, although some of these programs are refused
    // only when the system tries to run them.
    EXPECT_FALSE(StartEditor(program, "x.pch"));
    // The failing way must clean up after itself as well: no child is left, neither running nor
    // waiting to be reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

const fs::perms kExecutable = fs::perms::owner_all;
const fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;

// A script whose interpreter is missing exists and is executable, yet cannot run. The file of
// unknown format must fail too and not be handed to a shell, as some of the exec functions would
// do. Its name has no .exe, so wine is not tried.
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

// The first folder has a file of the right name but without execute permission, and the search
// must go on to the second. The search path is passed in, so the process's own PATH plays no part.
TEST(ProgramSearch, findsFirstExecutableOnPath_skipsOthers) {
    test::TempDir a("kestrum-editor"), b("kestrum-editor");
    WriteFile(fs::path(a.Path()) / "tool", "x", kReadWrite);
    WriteFile(fs::path(b.Path()) / "tool", "#!/bin/sh\n", kExecutable);
    const std::string path = fs::path(a.Path()).string() + ":" + fs::path(b.Path()).string();
    EXPECT_EQ(FindProgramOnPath("tool", path), (fs::path(b.Path()) / "tool").string());
    EXPECT_EQ(FindProgramOnPath("absent", path), "");
}

// Both files are executable, so the answer can only come from how their contents begin, not from
// their permissions.
TEST(NativeFormat, elfAndScriptsRunHere_windowsProgramDoesNot) {
    test::TempDir dir("kestrum-editor");
    WriteFile(fs::path(dir.Path()) / "Editor.exe", "MZ\x90", kExecutable);
    WriteFile(fs::path(dir.Path()) / "script", "#!/bin/sh\n", kExecutable);
    EXPECT_TRUE(RunsNatively(KESTRUM_EDITOR_PROBE));
    EXPECT_TRUE(RunsNatively((fs::path(dir.Path()) / "script").string()));
    EXPECT_FALSE(RunsNatively((fs::path(dir.Path()) / "Editor.exe").string()));
}

} // namespace
