#include "platform/MetadataOrder.h"

#include "support/Paths.h"

#include <fstream>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrum {

namespace {

// The kernel's name of the block device that holds `fd` ("sda2", "dm-0",
// "loop0"): the name ext4 files its options under. Empty when unknown.
std::string BlockDeviceName(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    const std::string link = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                             std::to_string(minor(status.st_dev));
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0)
        return {};
    target.resize(static_cast<std::size_t>(length));
    return LastPart(target);
}

// ext2, ext3 and ext4 share one magic number, and ext4 may be made without a
// journal: only a mount with a journal lists a "data=" mode among its options.
bool Ext4HasJournal(int fd) {
    const std::string device = BlockDeviceName(fd);
    if (device.empty() || device.find("..") != std::string::npos)
        return false;
    std::ifstream options("/proc/fs/ext4/" + device + "/options");
    for (std::string line; std::getline(options, line);) {
        if (line.starts_with("data="))
            return true;
    }
    return false;
}

} // namespace

bool FileSystemOrdersMetadata(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<long>(info.f_type)) {
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    case EXT4_SUPER_MAGIC:
        return Ext4HasJournal(fd);
    default:
        return false;
    }
}

} // namespace kestrum
