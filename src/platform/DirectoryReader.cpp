/*
 * Opens a directory for reading, closes it on destruction and tells what kind each entry is. A
 * failed open is kept as an error number rather than thrown, so OpenError has to be checked before
 * entries are read.
 */
#include "platform/DirectoryReader.h"

#include "platform/CurrentDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrum {

DirectoryReader::DirectoryReader(const std::string& directory, bool throughLink)
    : dir_(DirectorySystem::Current().OpenDirectory(directory.c_str(), throughLink)) {
    // EIO stands in when errno is 0, so that a null stream never looks like a successful open.
    if (dir_ == nullptr)
        openError_ = errno != 0 ? errno : EIO;
}

DirectoryReader::~DirectoryReader() {
    if (dir_ != nullptr)
        ::closedir(dir_);
}

EntryKind DirectoryReader::KindOf(const dirent& entry, bool followLinks) const {
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        if (!followLinks)
            return EntryKind::Link;
        break;
    case DT_UNKNOWN:
        break; // a file system that gives no type is asked
    default:
        return EntryKind::Other;
    }
    // Resolved against the open directory's descriptor, so the bare entry name works whatever the
    // current directory is.
    struct stat info {};
    if (::fstatat(Fd(), entry.d_name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Other; // a dangling link, or an entry gone meanwhile
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
}

} // namespace kestrum
