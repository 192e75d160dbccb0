// The least work a safe rewrite of every patch in a directory can do: read each
// file whole, write the bytes to a temporary file beside it, rename that over
// the original. batch.sh times kestrum-convert against this.
//
//   kestrum-rewrite-floor [--sync-each | --batch] DIR
//
// With --sync-each every file is made durable on its own, as a careful program
// that knows no grouping would: its data synced before the rename, the folder
// synced after it. With --batch the files are made durable 128 at a time the
// way git's core.fsyncMethod=batch does it: each temporary's writeout is
// started as it is written, then for the group the writeouts are waited for,
// one fdatasync flushes the disk, the temporaries are renamed and the folder
// is synced once.

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kGroupSize = 128;

bool EndsWithPch(const char* name) {
    const std::string_view view(name);
    return view.size() >= 4 && view.substr(view.size() - 4) == ".pch";
}

bool ReadWhole(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    ::fstat(fd, &status);
    content.resize(static_cast<std::size_t>(status.st_size));
    std::size_t used = 0;
    while (used < content.size()) {
        const ssize_t got = ::read(fd, content.data() + used, content.size() - used);
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    ::close(fd);
    return true;
}

// A temporary written and on its way to the disk, waiting for its group.
struct Waiting {
    std::string temporary;
    std::string path;
    int fd;
};

// The group made durable and renamed, as git's batch mode does it.
bool CommitGroup(std::vector<Waiting>& group, int folder) {
    bool ok = true;
    for (const Waiting& file : group)
        ok = ok && ::sync_file_range(file.fd, 0, 0,
                                     SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                         SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    ok = ok && (group.empty() || ::fdatasync(group.back().fd) == 0);
    for (const Waiting& file : group) {
        ok = ::close(file.fd) == 0 && ok;
        ok = ok && ::rename(file.temporary.c_str(), file.path.c_str()) == 0;
    }
    group.clear();
    return ok && ::fsync(folder) == 0;
}

bool WriteToGroup(const std::string& path, const std::string& content,
                  std::vector<Waiting>& group) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    group.push_back({temporary, path, fd});
    return true;
}

bool RewriteSafely(const std::string& path, const std::string& content, int syncFolder) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
        (syncFolder < 0 || ::fdatasync(fd) == 0);
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return syncFolder < 0 || ::fsync(syncFolder) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool syncEach = argc == 3 && std::string_view(argv[1]) == "--sync-each";
    const bool batch = argc == 3 && std::string_view(argv[1]) == "--batch";
    if (argc != 2 && !syncEach && !batch) {
        std::fprintf(stderr, "usage: kestrum-rewrite-floor [--sync-each | --batch] DIR\n");
        return 2;
    }
    const std::string directory = argv[argc - 1];
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        std::perror(directory.c_str());
        return 1;
    }
    const int syncFolder = syncEach ? ::dirfd(dir) : -1;
    long rewritten = 0;
    std::string path;
    std::string content;
    std::vector<Waiting> group;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG || !EndsWithPch(entry->d_name))
            continue;
        path = directory + "/" + entry->d_name;
        const bool done =
            ReadWhole(path, content) &&
            (batch ? WriteToGroup(path, content, group) &&
                         (group.size() < kGroupSize || CommitGroup(group, ::dirfd(dir)))
                   : RewriteSafely(path, content, syncFolder));
        if (!done) {
            std::perror(path.c_str());
            return 1;
        }
        ++rewritten;
    }
    if (batch && !CommitGroup(group, ::dirfd(dir))) {
        std::perror(directory.c_str());
        return 1;
    }
    ::closedir(dir);
    std::printf("%ld rewritten\n", rewritten);
    return 0;
}
