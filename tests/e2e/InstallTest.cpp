// `cmake --install` of this build tree into a fresh prefix whose path holds a
// blank and characters that the desktop entry must escape: the programs, the
// icons, the file types, a desktop entry that starts the installed program
// with the file it is given, the metainfo, the manuals and the completion.

#include "common/TestFiles.h"
#include "platform/VersionInfo.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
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

using kestrum::test::ReadFile;
using kestrum::test::TempDir;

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

// The picture rendered at the size of `bitmap`, and the largest difference
// of any channel between the two, pixel by pixel, on average.
double MeanDifference(const fs::path& scalable, const QImage& bitmap) {
    QImage rendered(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromStdString(scalable.string()));
    if (!renderer.isValid())
        return 255;
    QPainter painter(&rendered);
    renderer.render(&painter);
    painter.end();
    const QImage expected = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = rendered.pixel(x, y), b = expected.pixel(x, y);
            total += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                               std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    return total / (expected.width() * expected.height());
}

TEST(Install, intoAFreshPrefix_programsIconsAndADesktopEntryThatStartsTheProgram) {
    TempDir folder("kestrum-install");
    const fs::path prefix = fs::path(folder.Path()) / "my apps $HOME \"quoted\" 100%";
    ASSERT_EQ(RunProgram({KESTRUM_CMAKE_COMMAND, "--install", KESTRUM_BUILD_DIR, "--prefix",
                          prefix.string()}),
              0);

    for (const char* program : {"Kestrum", "kestrum-convert", "kestrum-info", "kestrum-find"}) {
        const fs::path path = prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }
    const std::vector<std::string> version = kestrum::ReadVersionStrings(
        (prefix / "bin" / "Kestrum").string(), {"ProductName", "OriginalFilename"});
    EXPECT_EQ(version, (std::vector<std::string>{"Kestrum", "Kestrum"}));

    // The program's icon and one for each file type, at every size and scalable.
    const fs::path theme = prefix / "share/icons/hicolor";
    for (const char* icon : {"apps/kestrum", "mimetypes/application-x-nord-modular-patch",
                             "mimetypes/application-x-nord-modular-patch-list"}) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const std::string side = std::to_string(size);
            const fs::path file = theme / (side + "x" + side) / (std::string(icon) + ".png");
            const QImage image(QString::fromStdString(file.string()));
            EXPECT_EQ(image.width(), size) << file;
            EXPECT_EQ(image.height(), size) << file;
        }
        // Drawn from the same art: the picture looks like the bitmap of its size.
        const fs::path scalable = theme / "scalable" / (std::string(icon) + ".svg");
        const QImage bitmap(QString::fromStdString((theme / "64x64" / icon).string() + ".png"));
        EXPECT_LT(MeanDifference(scalable, bitmap), 8.0) << scalable;
    }

    const fs::path entry = prefix / "share/applications/kestrum.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(ValueOf(entry, "Type"), "Application");
    EXPECT_EQ(ValueOf(entry, "Name"), "Kestrum");
    const std::string exec = ValueOf(entry, "Exec");
    ASSERT_TRUE(exec.ends_with(" %f")) << exec;
    EXPECT_EQ(ExecProgram(exec.substr(0, exec.size() - 3)), (prefix / "bin" / "Kestrum").string());
    EXPECT_EQ(ValueOf(entry, "Icon"), "kestrum");
    EXPECT_EQ(ValueOf(entry, "MimeType"),
              "application/x-nord-modular-patch;application/x-nord-modular-patch-list;");
    // The program calls itself by the entry's name (its desktop file name and
    // the class of its windows), and the entry says so.
    EXPECT_EQ(ValueOf(entry, "StartupWMClass"), KESTRUM_DESKTOP_ENTRY_NAME);
    EXPECT_EQ(entry.stem(), KESTRUM_DESKTOP_ENTRY_NAME);

    const std::string types = ReadFile(prefix / "share/mime/packages/kestrum.xml");
    EXPECT_NE(types.find("<glob pattern=\"*.pch\"/>"), std::string::npos);
    EXPECT_NE(types.find("<glob pattern=\"*.pchlist\"/>"), std::string::npos);
    EXPECT_NE(types.find("value=\"[Header]\""), std::string::npos);

    const std::string metainfo =
        ReadFile(prefix / "share/metainfo" / (KESTRUM_APPSTREAM_ID ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">kestrum.desktop</launchable>"),
              std::string::npos);

    for (const char* page :
         {"Kestrum.1.gz", "kestrum-convert.1.gz", "kestrum-info.1.gz", "kestrum-find.1.gz"}) {
        const std::string bytes = ReadFile(prefix / "share/man/man1" / page);
        ASSERT_GE(bytes.size(), 10u) << page;
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << page << " is not compressed";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << page << " holds a time stamp";
    }
    for (const char* program : {"kestrum-convert", "kestrum-info", "kestrum-find"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/bash-completion/completions" / program));
}

} // namespace
