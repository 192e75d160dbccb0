/*
 * Walks one folder, unlinks the entries that have a temporary's name and pass SurelyOurs, and
 * returns the paths removed. Status and removal both go through the reader's open folder, so they
 * concern the same folder even if its path is renamed meanwhile.
 */
#include "platform/StaleTemporaries.h"

#include "platform/DirectoryReader.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

bool SurelyOurs(const struct stat& status, std::time_t now) {
    // The later time counts, because a file whose mtime was set back still has a fresh ctime. With
    // the limit of 600 seconds, an age of 600 stays and 601 goes.
    const std::time_t touched = std::max(status.st_mtime, status.st_ctime);
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid() &&
           now - touched > kStaleTemporaryAge.count();
}

} // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& folder,
                                                std::time_t now) noexcept {
    std::vector<std::string> removed;
    try {
        DirectoryReader reader(folder, false);
        if (reader.OpenError() != 0)
            return removed;
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        reader.ForEach([&](const dirent& entry) {
            if (!IsReplacementTemporaryName(entry.d_name))
                return;
            struct stat status {};
            if (::fstatat(reader.Fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !SurelyOurs(status, now))
                return;
            if (::unlinkat(reader.Fd(), entry.d_name, 0) == 0)
                removed.push_back(prefix + entry.d_name);
        });
    } catch (...) {
        // No memory for a name: the rest waits for the next run.
    }
    return removed;
}

} // namespace kestrum
