// A stand-in for the editor: writes what it was started with to the file named
// by KESTRUM_PROBE_OUT, as NUL-terminated records: the working directory, the
// open file descriptors (blank-separated), then every argv entry. The file is
// written under another name and renamed, so a reader never sees half of it.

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

} // namespace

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

    const std::string partial = std::string(out) + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return 4;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return std::rename(partial.c_str(), out) == 0 ? 0 : 5;
}
