// `cmake --install` of this build tree into a fresh prefix whose path holds a
// blank and characters that the desktop entry must escape: the programs, the
// icons and a desktop entry that starts the installed program.

#include "TempFolder.h"
#include "platform/VersionInfo.h"

#include <QImage>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using kestrum::test::TempFolder;

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // The install's progress lines are of no interest here.
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ValueOf(const fs::path& entry, const std::string& key) {
    std::ifstream in(entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "<missing>";
}

// Undoes the escapes of a desktop entry's string value.
std::string UnescapeString(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        text += next == 's'   ? ' '
                : next == 'n' ? '\n'
                : next == 't' ? '\t'
                : next == 'r' ? '\r'
                              : next;
    }
    return text;
}

// The program of an Exec value that is one quoted argument: the quotes taken
// off, the characters escaped inside them restored, "%%" read as "%".
std::string ExecProgram(const std::string& exec) {
    const std::string text = UnescapeString(exec);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return "<not one quoted argument: " + text + ">";
    std::string program;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size())
            program += text[++i];
        else if (text[i] == '%' && text[i + 1] == '%')
            program += text[++i];
        else
            program += text[i];
    }
    return program;
}

TEST(Install, intoAFreshPrefix_programsIconsAndADesktopEntryThatStartsTheProgram) {
    TempFolder folder("kestrum-install");
    const fs::path prefix = folder.Path() / "my apps $HOME \"quoted\" 100%";
    ASSERT_EQ(RunProgram({KESTRUM_CMAKE_COMMAND, "--install", KESTRUM_BUILD_DIR, "--prefix",
                          prefix.string()}),
              0);

    for (const char* program : {"Kestrum", "kestrum-convert"}) {
        const fs::path path = prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }
    const std::vector<std::string> version = kestrum::ReadVersionStrings(
        (prefix / "bin" / "Kestrum").string(), {"ProductName", "OriginalFilename"});
    EXPECT_EQ(version, (std::vector<std::string>{"Kestrum", "Kestrum"}));

    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const fs::path icon =
            prefix / "share/icons/hicolor" / (side + "x" + side) / "apps/kestrum.png";
        const QImage image(QString::fromStdString(icon.string()));
        EXPECT_EQ(image.width(), size) << icon;
        EXPECT_EQ(image.height(), size) << icon;
    }

    const fs::path entry = prefix / "share/applications/kestrum.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(ValueOf(entry, "Type"), "Application");
    EXPECT_EQ(ValueOf(entry, "Name"), "Kestrum");
    EXPECT_EQ(ExecProgram(ValueOf(entry, "Exec")), (prefix / "bin" / "Kestrum").string());
    EXPECT_TRUE(fs::is_regular_file(UnescapeString(ValueOf(entry, "Icon"))));
}

} // namespace
