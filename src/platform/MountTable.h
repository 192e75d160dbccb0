#pragma once
// The "drives" of this system: "/", the user's home folder, and the mount
// points of the real file systems a user browses (disks, removable media,
// network shares), read from /proc/self/mounts. The file systems the kernel
// and the services make up (proc, sysfs, tmpfs, cgroups, container layers...)
// and the system's own places (/boot, /run, /snap...) are left out.

#include "support/Seam.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string type;
};

// Parses the text of /proc/self/mounts (octal escapes such as "\040" decoded).
std::vector<MountEntry> ParseMountTable(std::string_view text);

// Whether a mounted file system is one the user browses: a disk or medium, a
// network share or a user's FUSE mount, outside the system's own places.
bool IsBrowsableMount(const MountEntry& entry);

struct Drive {
    std::string root;  // the mount point, "/" for the root
    std::string label; // the volume label ("Home" for the home folder), or empty
};

// "/" first, then `home` (unless empty or "/"), then the browsable mount
// points in order of path, each once.
std::vector<Drive> SelectDrives(const std::vector<MountEntry>& entries,
                                const std::string& home = std::string());

// The drive that holds `directory`: its longest mount-point prefix ("/" at least).
// Returns the index into `drives`, or -1 when `drives` is empty.
int DriveOf(const std::string& directory, const std::vector<Drive>& drives);

// Where the drives come from; replaceable by tests.
class DriveSource : public Seam<DriveSource> {
public:
    virtual ~DriveSource() = default;
    // The drives of the running system with their volume labels; "/" and the
    // home folder alone when the mount table cannot be read.
    virtual std::vector<Drive> ReadDrives();

    // Reads the running system's mount table.
    static DriveSource& Real();
};

} // namespace kestrum
