#include "units/Globals.h"

#include "platform/ProgramPaths.h"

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

std::string ProgramTitle() {
    return Paths().title;
}

} // namespace kestrum
