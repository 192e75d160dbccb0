// A stand-in for the editor: writes what it was started with to the file named
// by KESTRUM_PROBE_OUT, as NUL-terminated records: the working directory, the
// open file descriptors (blank-separated), then every argv entry; and its
// environment, one record per variable, to the same name with ".env" added,
// before the report. Each file is written under another name and renamed, so a
// reader never sees half of it.

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

std::string OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return "?";
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own)
            fds.insert(fd);
    }
    closedir(dir);
    std::string text;
    for (int fd : fds)
        text += (text.empty() ? "" : " ") + std::to_string(fd);
    return text;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace

extern char** environ;

int main(int argc, char** argv) {
    const char* out = std::getenv("KESTRUM_PROBE_OUT");
    if (out == nullptr)
        return 2;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return 3;
    std::string record = std::string(cwd) + '\0' + OpenDescriptors() + '\0';
    for (int i = 0; i < argc; ++i)
        record += std::string(argv[i]) + '\0';

    std::string environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment += std::string(*entry) + '\0';
    if (!WriteWhole(std::string(out) + ".env", environment))
        return 4;
    return WriteWhole(out, record) ? 0 : 5;
}
