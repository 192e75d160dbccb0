/*
 * Carries the undo journal's limits between the settings text and a JournalLimits. Sizes are bytes
 * in memory but whole MiB in the text, so both directions convert and cap the number at what a
 * 32-bit integer holds. ProgramJournalLimits finds the settings file from the running program's
 * own folder and passes its text to ReadJournalLimits.
 */
#include "platform/JournalSettings.h"

#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace kestrum {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kRunsKey = "UndoRuns";
constexpr const char* kMegabytesKey = "UndoMegabytes";
constexpr std::uint64_t kMegabyte = 1024 * 1024;
constexpr const char* kWindowProgram = "Kestrum";

int PositiveOr(const IniText& ini, const char* key, int fallback) {
    const int value = ini.ReadNumber(kSection, key, fallback);
    return value > 0 ? value : fallback;
}

} // namespace

JournalLimits ReadJournalLimits(const IniText& ini, const JournalLimits& defaults) {
    JournalLimits limits;
    limits.runs = PositiveOr(ini, kRunsKey, defaults.runs);
    const auto defaultMegabytes = static_cast<int>(std::min<std::uint64_t>(
        defaults.bytes / kMegabyte, std::numeric_limits<std::int32_t>::max()));
    // The cast comes before the multiplication so that it runs in 64 bits: 4096 MiB is 4294967296
    // bytes, more than an int holds.
    limits.bytes =
        static_cast<std::uint64_t>(PositiveOr(ini, kMegabytesKey, defaultMegabytes)) * kMegabyte;
    return limits;
}

void WriteJournalLimits(IniText& ini, const JournalLimits& limits) {
    ini.WriteNumber(kSection, kRunsKey, limits.runs);
    ini.WriteNumber(kSection, kMegabytesKey,
                    static_cast<std::int32_t>(std::min<std::uint64_t>(
                        limits.bytes / kMegabyte, std::numeric_limits<std::int32_t>::max())));
}

JournalLimits ProgramJournalLimits() {
    std::string self;
    try {
        self = CurrentExecutablePath();
    } catch (const std::exception&) {
        // Without its own path the program knows only the user's settings.
    }
    // Keeps the final slash: "/opt/k/tool" gives "/opt/k/". With no slash, or an empty path, rfind
    // gives npos, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    const std::string beside =
        folder.empty() ? std::string() : IniPathForExecutable(folder + kWindowProgram);
    const std::string file = SettingsFileToRead(beside);
    return ReadJournalLimits(IniFile(file).Text());
}

} // namespace kestrum
