// The main window's nine settings as a value, read from and written to the
// text of the settings file without any window.

#include "units/Settings.h"

#include <gtest/gtest.h>

namespace kestrum {
namespace {

Settings Defaults() {
    Settings defaults;
    defaults.patchRoot = "/start";
    defaults.title = "Kestrum - patch convertor";
    defaults.modularExe = "/opt/nm/editor";
    defaults.leftPanel = 150;
    defaults.midPanel = 200;
    return defaults;
}

TEST(Settings, writtenSettingsReadBackTheSame) {
    Settings saved;
    saved.patchRoot = "/home/ann/Patches";
    saved.title = "  My patches  ";
    saved.modularExe = "/home/ann/.wine/drive_c/Nord Modular/Editor.exe";
    saved.left = -3;
    saved.top = 40;
    saved.width = 700;
    saved.height = 500;
    saved.leftPanel = 0;
    saved.midPanel = 260;
    IniText ini;
    saved.Write(ini);
    const Settings read = Settings::Read(ini, Defaults());
    EXPECT_EQ(read.patchRoot, saved.patchRoot);
    EXPECT_EQ(read.title, saved.title);
    EXPECT_EQ(read.modularExe, saved.modularExe);
    EXPECT_EQ(read.left, saved.left);
    EXPECT_EQ(read.top, saved.top);
    EXPECT_EQ(read.width, saved.width);
    EXPECT_EQ(read.height, saved.height);
    EXPECT_EQ(read.leftPanel, saved.leftPanel);
    EXPECT_EQ(read.midPanel, saved.midPanel);
}

TEST(Settings, nineKeysInTheirOrderBehindLinesOfOthers) {
    Settings settings = Defaults();
    settings.title = "Studio";
    settings.left = 1;
    settings.top = 2;
    settings.width = 3;
    settings.height = 4;
    IniText ini("; kept\r\n[Other]\r\nA=1\r\n");
    settings.Write(ini);
    EXPECT_EQ(ini.Content(), "; kept\r\n[Other]\r\nA=1\r\n\r\n[Settings]\r\nPatchRoot=/start\r\n"
                             "Title=Studio\r\nModularExe=/opt/nm/editor\r\nLeft=1\r\nTop=2\r\n"
                             "Width=3\r\nHeight=4\r\nLeftPanel=150\r\nMidPanel=200\r\n");
}

// A folder named with a line break cannot be stored: PatchRoot keeps its last
// value, and the editor's path and the window's size are saved all the same.
TEST(Settings, valueTheFileCannotHold_isLeftOut_theOtherKeysAreSaved) {
    IniText ini("[Settings]\r\nPatchRoot=/home/ann/Patches\r\nModularExe=/old\r\n");
    Settings settings = Defaults();
    settings.patchRoot = "/home/ann/two\nlines";
    settings.modularExe = "/opt/nm/Editor.exe";
    settings.width = 900;
    settings.Write(ini);
    const Settings read = Settings::Read(ini, Defaults());
    EXPECT_EQ(read.patchRoot, "/home/ann/Patches");
    EXPECT_EQ(read.modularExe, "/opt/nm/Editor.exe");
    EXPECT_EQ(read.width, 900);
}

// Some editors start a text with a byte-order mark: the file is read as if it
// were not there, and written back without it, its keys kept in place.
TEST(Settings, byteOrderMarkBeforeTheFirstSection_isPassedOverAndNotWrittenBack) {
    IniText ini("\xEF\xBB\xBF[Settings]\r\nModularExe=/opt/nm/Editor.exe\r\n");
    EXPECT_EQ(Settings::Read(ini, Defaults()).modularExe, "/opt/nm/Editor.exe");
    Settings::Read(ini, Defaults()).Write(ini);
    EXPECT_EQ(ini.Content().rfind("[Settings]\r\nModularExe=/opt/nm/Editor.exe\r\n", 0), 0u)
        << ini.Content();
    EXPECT_EQ(ini.Content().find("[Settings]", 1), std::string::npos) << "one section";
}

TEST(Settings, missingKeysKeepTheDefaultsAndBoundsAreNone) {
    const Settings read = Settings::Read(IniText("[Settings]\r\nTitle=Mine\r\n"), Defaults());
    EXPECT_EQ(read.patchRoot, "/start");
    EXPECT_EQ(read.title, "Mine");
    EXPECT_EQ(read.modularExe, "/opt/nm/editor");
    EXPECT_EQ(read.left, std::nullopt);
    EXPECT_EQ(read.height, std::nullopt);
    EXPECT_EQ(read.leftPanel, 150);
    EXPECT_EQ(read.midPanel, 200);
}

struct BoundCase {
    const char* value;
    std::optional<int> read;
};

class SettingsBound : public testing::TestWithParam<BoundCase> {};

TEST_P(SettingsBound, aBoundIsANumberOrNone) {
    const IniText ini(std::string("[Settings]\r\nWidth=") + GetParam().value + "\r\n");
    EXPECT_EQ(Settings::Read(ini, Defaults()).width, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsBound,
                         testing::Values(BoundCase{"700", 700}, BoundCase{"0", 0},
                                         BoundCase{"-20", -20}, BoundCase{"$10", 16},
                                         BoundCase{"x", std::nullopt},
                                         BoundCase{"", std::nullopt}));

} // namespace
} // namespace kestrum
