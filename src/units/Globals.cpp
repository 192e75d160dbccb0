#include "units/Globals.h"

#include "platform/FileAccess.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/RegularFile.h"

#include <exception>

namespace kestrum {

namespace {

struct ProgramPaths {
    std::string iniFileName;
    std::string title;
};

ProgramPaths& Paths() {
    static ProgramPaths paths;
    return paths;
}

constexpr const char* kUserSettingsFolder = "kestrum";

std::string UserSettingsFolder() {
    const std::string config = UserConfigFolder();
    return config.empty() ? config : config + "/" + kUserSettingsFolder;
}

// A settings file beside the executable is written when it is there already
// (settings that came with a copy); a new one is made only outside the
// system's folders, so that a package's program run by root leaves nothing
// behind that its removal would miss.
bool MayWriteBeside(const std::string& beside) {
    if (!CanReplaceFile(beside))
        return false;
    return IsRegularFile(beside) || !IsSystemProgramFolder(beside.substr(0, beside.rfind('/') + 1));
}

void WriteTo(const std::string& path, const std::function<void(IniText&)>& write) {
    IniFile(path).Update(write);
}

} // namespace

void InitProgramPaths() {
    InitProgramPaths(CurrentExecutablePath());
}

void InitProgramPaths(const std::string& executablePath) {
    Paths().iniFileName = IniPathForExecutable(executablePath);
    Paths().title = ProgramTitleForExecutable(executablePath);
}

std::string GetIniFileName() {
    return Paths().iniFileName;
}

std::string UserIniFileName() {
    return UserSettingsFile();
}

std::string ProgramTitle() {
    return Paths().title;
}

std::string SettingsFileToRead() {
    return kestrum::SettingsFileToRead(GetIniFileName());
}

IniText ReadSettingsText() {
    return IniFile(SettingsFileToRead()).Text();
}

void WriteSettings(const std::function<void(IniText&)>& write) {
    const std::string beside = GetIniFileName();
    const std::string user = UserIniFileName();
    std::exception_ptr besideError;
    if (MayWriteBeside(beside) || user.empty()) {
        try {
            WriteTo(beside, write);
            return;
        } catch (...) {
            // The folder said yes and the file system no (a read-only mount, say).
            besideError = std::current_exception();
        }
        if (user.empty())
            std::rethrow_exception(besideError);
    }
    try {
        MakeFolders(UserSettingsFolder());
        WriteTo(user, write);
    } catch (...) {
        if (besideError)
            std::rethrow_exception(besideError);
        throw;
    }
}

} // namespace kestrum
