// The main window's settings as a value, read from and written to the text of
// the settings file without any window: the nine keys it has always had, in
// their order, then those of the details, then how much the undo journal keeps.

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
    saved.detailsHeight = 140;
    saved.mapZoom = 244;
    saved.journalLimits = {3, 42ull << 20};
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
    EXPECT_EQ(read.detailsHeight, saved.detailsHeight);
    EXPECT_EQ(read.mapZoom, saved.mapZoom);
    EXPECT_EQ(read.journalLimits.runs, 3);
    EXPECT_EQ(read.journalLimits.bytes, 42ull << 20);
}

TEST(Settings, nineKeysInTheirOrderBehindLinesOfOthers_thenThoseOfTheDetails) {
    Settings settings = Defaults();
    settings.title = "Studio";
    settings.left = 1;
    settings.top = 2;
    settings.width = 3;
    settings.height = 4;
    settings.detailsHeight = 5;
    settings.mapZoom = 150;
    IniText ini("; kept\r\n[Other]\r\nA=1\r\n");
    settings.Write(ini);
    EXPECT_EQ(ini.Content(), "; kept\r\n[Other]\r\nA=1\r\n\r\n[Settings]\r\nPatchRoot=/start\r\n"
                             "Title=Studio\r\nModularExe=/opt/nm/editor\r\nLeft=1\r\nTop=2\r\n"
                             "Width=3\r\nHeight=4\r\nLeftPanel=150\r\nMidPanel=200\r\n"
                             "DetailsHeight=5\r\nMapZoom=150\r\nUndoRuns=10\r\n"
                             "UndoMegabytes=500\r\n");
}

// A file written before the details had keys gets them at the end of its
// section, its nine lines as they were.
TEST(Settings, keysOfTheDetailsFollowAnOlderFilesNine) {
    const std::string older = "[Settings]\r\nPatchRoot=/p\r\nTitle=T\r\nModularExe=/e\r\n"
                              "Left=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\nLeftPanel=5\r\n"
                              "MidPanel=6\r\n";
    IniText ini(older);
    Settings settings = Settings::Read(ini, Defaults());
    EXPECT_EQ(settings.detailsHeight, std::nullopt);
    EXPECT_EQ(settings.mapZoom, Settings::kFitZoomPercent);
    settings.detailsHeight = 90;
    settings.Write(ini);
    EXPECT_EQ(ini.Content(),
              older + "DetailsHeight=90\r\nMapZoom=100\r\nUndoRuns=10\r\nUndoMegabytes=500\r\n");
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
    EXPECT_EQ(read.detailsHeight, std::nullopt);
    EXPECT_EQ(read.mapZoom, 100);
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

struct LimitsCase {
    const char* lines;
    int runs;
    unsigned long long megabytes;
};

class SettingsUndoLimits : public testing::TestWithParam<LimitsCase> {};

// A value that is missing, no number or not above 0 keeps the default (the
// last 10 runs, 500 MB): undo is never turned off by a mistake in the file.
TEST_P(SettingsUndoLimits, feedTheJournalsBound) {
    const IniText ini(std::string("[Settings]\r\n") + GetParam().lines);
    const JournalLimits limits = Settings::Read(ini, Defaults()).journalLimits;
    EXPECT_EQ(limits.runs, GetParam().runs);
    EXPECT_EQ(limits.bytes, GetParam().megabytes << 20);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsUndoLimits,
                         testing::Values(LimitsCase{"", 10, 500},
                                         LimitsCase{"UndoRuns=3\r\nUndoMegabytes=20\r\n", 3, 20},
                                         LimitsCase{"UndoRuns=0\r\nUndoMegabytes=-5\r\n", 10, 500},
                                         LimitsCase{"UndoRuns=many\r\n", 10, 500},
                                         LimitsCase{"UndoMegabytes=4096\r\n", 10, 4096},
                                         LimitsCase{"UndoMegabytes=2147483647\r\n", 10,
                                                    2147483647ull}));

} // namespace
} // namespace kestrum
