// `cmake --install --strip` of this build tree, as README gives it, into a
// fresh prefix whose path holds a blank and characters a shell would read: the
// programs, stripped and without build paths or a RUNPATH, the icons, the file
// types, a desktop entry that starts the installed program with the file it is
// given, the metainfo, the manuals, the completion, the copyright and the
// changelog.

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
                          prefix.string(), "--strip"}),
              0);

    for (const char* program : {"Kestrum", "kestrum-convert", "kestrum-info", "kestrum-find"}) {
        const fs::path path = prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
        EXPECT_FALSE(kestrum::ReadElfSection(path, ".symtab")) << path << " is not stripped";
        EXPECT_FALSE(kestrum::ReadElfSection(path, ".debug_info")) << path << " is not stripped";
        const std::string bytes = ReadFile(path);
        EXPECT_EQ(bytes.find(KESTRUM_BUILD_DIR), std::string::npos) << path << " names the build";
        EXPECT_EQ(bytes.find("$ORIGIN"), std::string::npos) << path << " has a RUNPATH";
        EXPECT_NE(kestrum::ReadElfSection(path, ".kestrum_version"), std::nullopt)
            << path << " lost its version strings";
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
    // By name, as launchers that read only the first word (xdg-open's generic
    // one) can start it; the prefix's bin folder is on the PATH.
    EXPECT_EQ(ValueOf(entry, "Exec"), "Kestrum %f");
    EXPECT_EQ(ValueOf(entry, "Icon"), "kestrum");
    EXPECT_EQ(ValueOf(entry, "MimeType"),
              "application/x-nord-modular-patch;application/x-nord-modular-patch-list;");
    // The program calls itself by the entry's name (its desktop file name and
    // the class of its windows), and the entry says so.
    EXPECT_EQ(ValueOf(entry, "StartupWMClass"), KESTRUM_DESKTOP_ENTRY_NAME);
    EXPECT_EQ(entry.stem(), KESTRUM_DESKTOP_ENTRY_NAME);

    const std::string types = ReadFile(prefix / "share/mime/packages/kestrum.xml");
    EXPECT_EQ(types.find("<glob pattern=\"*.pch\"/>"), std::string::npos)
        << "a patch is known by its start, not by its name";
    EXPECT_NE(types.find("<glob pattern=\"*.pchlist\"/>"), std::string::npos);
    EXPECT_NE(types.find("value=\"[Header]\\n\""), std::string::npos);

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

    const fs::path doc = prefix / "share/doc/kestrum";
    EXPECT_NE(ReadFile(doc / "copyright").find("\nLicense: GPL-3+\n"), std::string::npos);
    const std::string changelog = ReadFile(doc / "changelog.gz");
    ASSERT_GE(changelog.size(), 10u);
    EXPECT_EQ(changelog.substr(0, 2), "\x1f\x8b") << "the changelog is not compressed";
    EXPECT_EQ(changelog.substr(4, 4), std::string(4, '\0')) << "the changelog holds a time stamp";
}

} // namespace
