#include "units/Settings.h"

#include "platform/JournalSettings.h"
#include "support/Error.h"

namespace kestrum {

namespace {

constexpr const char* kSection = "Settings";
// A text no INI value can hold (values are single lines): tells a missing key
// from one that holds the default.
constexpr const char* kMissing = "\x7f(missing)\x7f";

// The number a key holds; nothing when the key is missing or holds no number.
std::optional<int> SavedNumber(const IniText& ini, const char* key) {
    if (ini.ReadText(kSection, key, kMissing) == kMissing)
        return std::nullopt;
    // Two defaults tell a number from a text that is none.
    const int number = ini.ReadNumber(kSection, key, 0);
    if (number != 0 || ini.ReadNumber(kSection, key, 1) == 0)
        return number;
    return std::nullopt;
}

void WriteIfAny(IniText& ini, const char* key, const std::optional<int>& value) {
    if (value)
        ini.WriteNumber(kSection, key, *value);
}

// A value the file cannot hold (a folder whose name has a line break) is left
// out: the key keeps the value it had, and every other key is still saved.
void WriteTextIfItFits(IniText& ini, const char* key, const std::string& value) {
    try {
        ini.WriteText(kSection, key, value);
    } catch (const Error&) {
    }
}

} // namespace

Settings Settings::Read(const IniText& ini, const Settings& defaults) {
    Settings settings;
    settings.patchRoot = ini.ReadText(kSection, "PatchRoot", defaults.patchRoot);
    settings.title = ini.ReadText(kSection, "Title", defaults.title);
    settings.modularExe = ini.ReadText(kSection, "ModularExe", defaults.modularExe);
    settings.left = SavedNumber(ini, "Left");
    settings.top = SavedNumber(ini, "Top");
    settings.width = SavedNumber(ini, "Width");
    settings.height = SavedNumber(ini, "Height");
    settings.leftPanel = ini.ReadNumber(kSection, "LeftPanel", defaults.leftPanel);
    settings.midPanel = ini.ReadNumber(kSection, "MidPanel", defaults.midPanel);
    settings.detailsHeight = SavedNumber(ini, "DetailsHeight");
    if (!settings.detailsHeight)
        settings.detailsHeight = defaults.detailsHeight;
    settings.mapZoom = ini.ReadNumber(kSection, "MapZoom", defaults.mapZoom);
    settings.journalLimits = ReadJournalLimits(ini, defaults.journalLimits);
    return settings;
}

void Settings::Write(IniText& ini) const {
    WriteTextIfItFits(ini, "PatchRoot", patchRoot);
    WriteTextIfItFits(ini, "Title", title);
    WriteTextIfItFits(ini, "ModularExe", modularExe);
    WriteIfAny(ini, "Left", left);
    WriteIfAny(ini, "Top", top);
    WriteIfAny(ini, "Width", width);
    WriteIfAny(ini, "Height", height);
    ini.WriteNumber(kSection, "LeftPanel", leftPanel);
    ini.WriteNumber(kSection, "MidPanel", midPanel);
    WriteIfAny(ini, "DetailsHeight", detailsHeight);
    ini.WriteNumber(kSection, "MapZoom", mapZoom);
    WriteJournalLimits(ini, journalLimits);
}

} // namespace kestrum
