// The real program, started as a process from a copy in a temporary folder
// and ended the way a desktop session ends it (SIGTERM): it must leave its
// settings file beside the copy, and find it again at the next start. A copy
// in a folder its user cannot write keeps them in the user's own settings
// folder instead.

#include "common/TestFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a sanitizer build on a busy machine starts slowly. The waits end as
// soon as the program is ready, so a normal run takes a fraction of this.
constexpr auto kPatience = 120s;

using kestrum::test::ReadFile;
using kestrum::test::TempDir;

// Whether the process has its own handler for `signalNumber` yet, from the
// mask of caught signals in /proc/PID/status.
bool CatchesSignal(pid_t pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (signalNumber - 1)) & 1;
        }
    }
    return false;
}

// Who runs the program, and with which home.
struct User {
    // Started as root, the program runs as "nobody", so that permission bits apply.
    bool unprivileged = false;
    fs::path home;         // empty: the test's own environment
    fs::path errorsOutput; // where the program's standard error goes; empty: the test's
};

constexpr uid_t kNobody = 65534;

class RunningProgram {
public:
    RunningProgram(const fs::path& executable, const fs::path& workingDirectory,
                   const User& user = {}) {
        pid_ = fork();
        if (pid_ == 0) {
            if (!user.errorsOutput.empty()) {
                const int fd = open(user.errorsOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                    _exit(125);
            }
            if (user.unprivileged && geteuid() == 0 &&
                (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(124);
            if (!user.home.empty()) {
                setenv("HOME", user.home.c_str(), 1);
                setenv("XDG_RUNTIME_DIR", user.home.c_str(), 1);
                unsetenv("XDG_CONFIG_HOME");
            }
            if (chdir(workingDirectory.c_str()) != 0)
                _exit(126);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits until the program listens for the end of the session, which it
    // does once its windows exist. False when it ended or never got there.
    bool WaitUntilUp() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (CatchesSignal(pid_, SIGTERM))
                return true;
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Sends SIGTERM and waits for the end; the status as waitpid gives it,
    // or -1 when the program did not end in time.
    int Terminate() {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    int Status() const { return status_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
};

struct IniLine {
    std::string key;
    std::string value;
};

// The settings file as section line and key lines; line ends are CR LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<IniLine> KeyLines(const std::vector<std::string>& lines) {
    std::vector<IniLine> keys;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t equals = lines[i].find('=');
        keys.push_back({lines[i].substr(0, equals),
                        equals == std::string::npos ? "" : lines[i].substr(equals + 1)});
    }
    return keys;
}

class StartAndEnd : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = fs::path(folder_.Path()) / "app";
        fs::create_directories(app_);
        fs::copy_file(fs::path(KESTRUM_BIN_DIR) / "Kestrum", app_ / "Kestrum");
        ini_ = app_ / "Kestrum.INI";
    }

    // Starts the copy in `directory`, waits until it is up, ends it with SIGTERM.
    void RunOnceIn(const fs::path& directory, const User& user = {}) {
        RunningProgram program(app_ / "Kestrum", directory, user);
        ASSERT_TRUE(program.WaitUntilUp())
            << "the program ended or hung at start-up, status " << program.Status();
        const int status = program.Terminate();
        ASSERT_NE(status, -1) << "the program did not end after SIGTERM";
        ASSERT_TRUE(WIFEXITED(status))
            << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    fs::path MakeDirectory(const std::string& name) {
        const fs::path directory = fs::path(folder_.Path()) / name;
        fs::create_directories(directory);
        return fs::canonical(directory);
    }

    TempDir folder_{"kestrum-e2e"};
    fs::path app_;
    fs::path ini_;
};

// The nine keys the file has always had, then the map's zoom. (The height of
// the details is written once the user has set it.)
const std::vector<std::string> kKeysInOrder{"PatchRoot", "Title",   "ModularExe", "Left",
                                            "Top",       "Width",   "Height",     "LeftPanel",
                                            "MidPanel",  "MapZoom", "UndoRuns",   "UndoMegabytes"};

// Without a settings file the program shows the directory it was started in
// but has chosen none: the file it leaves beside the copy (and nowhere else)
// names no patch directory.
TEST_F(StartAndEnd, firstRun_writesNineKeysThenTheMapsZoomBesideTheCopy) {
    const fs::path start = MakeDirectory("my patches");
    ASSERT_FALSE(fs::exists(ini_));
    RunOnceIn(start);

    ASSERT_TRUE(fs::exists(ini_)) << "no settings file beside the executable";
    EXPECT_FALSE(fs::exists(start / "Kestrum.INI"));
    const std::vector<std::string> lines = Lines(ReadFile(ini_));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Settings]");
    const std::vector<IniLine> keys = KeyLines(lines);
    ASSERT_EQ(keys.size(), kKeysInOrder.size()) << ReadFile(ini_);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].key, kKeysInOrder[i]);
    EXPECT_EQ(keys[0].value, "");
    EXPECT_EQ(keys[1].value, "Kestrum - patch convertor");
    EXPECT_EQ(keys[2].value, "");
    for (std::size_t i = 3; i < keys.size(); ++i)
        EXPECT_FALSE(keys[i].value.empty()) << keys[i].key;
}

// A saved patch directory wins over the one the program is started in: the
// program enters it and saves it back in the system's form of the path, and
// keeps a title the user set.
TEST_F(StartAndEnd, savedDirectory_enteredAndSavedBackInTheSystemsForm) {
    const fs::path saved = MakeDirectory("saved patches");
    const fs::path start = MakeDirectory("elsewhere");
    std::ofstream(ini_, std::ios::binary)
        << "[Settings]\r\n"
        << "PatchRoot=" << (saved / ".." / "saved patches" / "").string() << "\r\n"
        << "Title=Studio patches\r\n";
    RunOnceIn(start);

    const std::vector<IniLine> keys = KeyLines(Lines(ReadFile(ini_)));
    ASSERT_EQ(keys.size(), kKeysInOrder.size()) << ReadFile(ini_);
    EXPECT_EQ(keys[0].value, saved.string());
    EXPECT_EQ(keys[1].value, "Studio patches");
    EXPECT_EQ(keys[2].value, "");
}

// ---- installed where the user cannot write ----

// The copy's folder is closed for writing and the program runs as a user
// other than its owner (nobody, when the test runs as root), with a home of
// its own; a read-only mount or a system folder looks the same to it.
class ReadOnlyInstall : public StartAndEnd {
protected:
    void SetUp() override {
        StartAndEnd::SetUp();
        // Everyone passes through; only the home is the user's.
        fs::permissions(folder_.Path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        user_.unprivileged = true;
        user_.home = MakeDirectory("home");
        user_.errorsOutput = fs::path(folder_.Path()) / "errors.txt";
        start_ = MakeDirectory("start");
        fs::permissions(start_, fs::perms::all);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(user_.home.c_str(), kNobody, kNobody), 0);
        }
        // Qt wants the runtime folder, here the home, private.
        fs::permissions(user_.home, fs::perms::owner_all);
        userIni_ = user_.home / ".config" / "kestrum" / "Kestrum.INI";
    }
    void TearDown() override {
        fs::permissions(app_, fs::perms::owner_all);
        StartAndEnd::TearDown();
    }
    // Closes the copy's folder, with whatever it holds now, for writing.
    void CloseTheFolder() {
        fs::permissions(app_, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    std::string Errors() const { return ReadFile(user_.errorsOutput); }

    User user_;
    fs::path start_;
    fs::path userIni_;
};

TEST_F(ReadOnlyInstall, settingsGoToTheUsersFolderSilentlyAndComeBackFromThere) {
    CloseTheFolder();
    RunOnceIn(start_, user_);
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_EQ(Errors(), "");
    ASSERT_TRUE(fs::exists(userIni_)) << "no settings in the user's folder";
    const std::vector<IniLine> keys = KeyLines(Lines(ReadFile(userIni_)));
    ASSERT_EQ(keys.size(), kKeysInOrder.size()) << ReadFile(userIni_);
    EXPECT_EQ(keys[1].value, "Kestrum - patch convertor");

    std::ofstream(userIni_, std::ios::binary) << "[Settings]\r\nTitle=Mine\r\n";
    RunOnceIn(start_, user_);
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_EQ(Errors(), "");
    EXPECT_NE(ReadFile(userIni_).find("\r\nTitle=Mine\r\n"), std::string::npos)
        << ReadFile(userIni_);
}

// Settings that came with the program are read, and the user's changes are
// kept in the user's own file from then on; the shipped file stays as it is.
TEST_F(ReadOnlyInstall, shippedSettingsAreReadAndLeftAlone) {
    const std::string shipped = "[Settings]\r\nTitle=Shipped\r\nModularExe=/opt/nm/editor\r\n";
    std::ofstream(ini_, std::ios::binary) << shipped;
    CloseTheFolder();
    RunOnceIn(start_, user_);
    EXPECT_EQ(ReadFile(ini_), shipped);
    EXPECT_EQ(Errors(), "");
    const std::vector<IniLine> keys = KeyLines(Lines(ReadFile(userIni_)));
    ASSERT_EQ(keys.size(), kKeysInOrder.size()) << ReadFile(userIni_);
    EXPECT_EQ(keys[1].value, "Shipped");
    EXPECT_EQ(keys[2].value, "/opt/nm/editor");
}

// With nowhere to keep the settings the program still ends with the session:
// no box waits for an answer, the message goes to the session's error stream.
TEST_F(ReadOnlyInstall, nowhereToWrite_endsWithTheSessionAndSaysWhy) {
    CloseTheFolder();
    fs::permissions(user_.home, fs::perms::owner_read | fs::perms::owner_exec);
    RunOnceIn(start_, user_);
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_FALSE(fs::exists(userIni_));
    EXPECT_NE(Errors().find("Unable to write to " + userIni_.string() + "."), std::string::npos)
        << Errors();
}

} // namespace
