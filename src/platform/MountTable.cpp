/*
 * Turns the kernel's mount table into the list of drives, and finds the drive that holds a given
 * folder. ReadDrives runs the whole path: ParseMountTable splits the text into entries,
 * SelectDrives keeps the browsable ones behind "/" and the home folder, and then mount points that
 * are not folders are dropped and volume labels filled in. Labels are matched by device node, with
 * links resolved on both sides. DriveOf needs only a finished list and reads nothing from the
 * system.
 */
#include "platform/MountTable.h"

#include "platform/FileAccess.h"
#include "platform/ProgramPaths.h"
#include "support/AsciiText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace kestrum {

namespace {

// File systems the kernel and the system's services make up, which hold
// nothing a user keeps patches in, whatever device they name.
constexpr std::array<std::string_view, 32> kPseudoTypes = {"proc",
                                                           "sysfs",
                                                           "cgroup",
                                                           "cgroup2",
                                                           "devpts",
                                                           "devtmpfs",
                                                           "tmpfs",
                                                           "ramfs",
                                                           "securityfs",
                                                           "debugfs",
                                                           "tracefs",
                                                           "configfs",
                                                           "fusectl",
                                                           "pstore",
                                                           "bpf",
                                                           "mqueue",
                                                           "hugetlbfs",
                                                           "autofs",
                                                           "binfmt_misc",
                                                           "efivarfs",
                                                           "rpc_pipefs",
                                                           "nsfs",
                                                           "selinuxfs",
                                                           "nfsd",
                                                           "overlay",
                                                           "squashfs",
                                                           "fuse.lxcfs",
                                                           "fuse.snapfuse",
                                                           "fuse.portal",
                                                           "fuse.gvfsd-fuse",
                                                           "fuse.xdg-document-portal",
                                                           "devfs"};

// File systems of a disk that do not name a device node, and network shares.
constexpr std::array<std::string_view, 14> kDeviceLessTypes = {
    "zfs",  "nfs", "nfs4",  "cifs",     "smb3",  "smbfs",     "9p",
    "ceph", "afs", "ncpfs", "virtiofs", "davfs", "glusterfs", "fuse.sshfs"};

// Places where the system mounts its own things; /run/media holds the user's media.
constexpr std::array<std::string_view, 8> kSystemPlaces = {"/proc", "/sys",     "/dev",  "/run",
                                                           "/snap", "/var/lib", "/boot", "/etc"};

template <std::size_t N>
bool IsOneOf(std::string_view value, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A disk or a medium (a device node), a network share, or a file system a
// user mounted through FUSE (sshfs, rclone and the like).
bool IsRealFileSystem(const MountEntry& entry) {
    // Has to come first: a squashfs image may name a device such as "/dev/loop0", and
    // "fuse.portal" has the "fuse." prefix, so either would pass the test below.
    if (IsOneOf(entry.type, kPseudoTypes))
        return false;
    return entry.device.starts_with("/dev/") || IsOneOf(entry.type, kDeviceLessTypes) ||
           entry.type.starts_with("fuse.");
}

// Compares whole path components: "/run/media" is under "/run", but "/runner" is not, because the
// character after the prefix must be a slash. `place` must therefore not end in a slash; "/" as a
// place matches only itself.
bool IsUnder(std::string_view path, std::string_view place) {
    return path == place || (path.size() > place.size() && path.substr(0, place.size()) == place &&
                             path[place.size()] == '/');
}

int OctalDigit(char c) {
    return (c >= '0' && c <= '7') ? c - '0' : -1;
}

// /proc/self/mounts writes blanks, tabs, newlines and backslashes as "\ooo".
std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash. One that is cut short or
        // holds a digit outside 0 to 7 is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const int a = OctalDigit(field[i + 1]), b = OctalDigit(field[i + 2]),
                      c = OctalDigit(field[i + 3]);
            if (a >= 0 && b >= 0 && c >= 0) {
                // Each octal digit gives three bits: "\040" is 0, 4, 0, so 4 << 3 = 32, a blank.
                out += static_cast<char>((a << 6) | (b << 3) | c);
                // Together with the loop's own step this passes all four characters of the escape.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// udev writes unsafe characters of a label as "\xHH".
std::string DecodeLabel(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The same scheme as in DecodeMountField, with two hex digits: "\x20" gives (2 << 4) | 0 =
        // 32, a blank. Anything that is not a complete escape stays as it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = HexDigitValue(name[i + 2]), lo = HexDigitValue(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>((hi << 4) | lo);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

// The path without links, or as it stands when it cannot be resolved.
std::string ResolvedOrAsIs(const std::string& path) {
    std::string real = RealPath(path);
    return real.empty() ? path : real;
}

// Device node -> volume label, from the links udev keeps.
std::map<std::string, std::string> ReadVolumeLabels() {
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    // Without the folder there are simply no labels; the drives are still listed.
    if (dir == nullptr)
        return labels;
    while (const dirent* entry = ::readdir(dir)) {
        // Passes over "." and "..", which readdir also returns, along with any other name that
        // starts with a dot.
        if (entry->d_name[0] == '.')
            continue;
        // The link is resolved under its raw, still escaped name, since that is its name on disk;
        // only the label to show is decoded. If several links lead to one node, the last one read
        // wins.
        labels[ResolvedOrAsIs(folder + "/" + entry->d_name)] = DecodeLabel(entry->d_name);
    }
    ::closedir(dir);
    return labels;
}

} // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
    std::vector<MountEntry> entries;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // Fields are split before they are decoded. A mount point "/media/My Disk" stands in the
        // table as "/media/My\040Disk"; decoded first, it would break into two fields. A line with
        // fewer than three fields is skipped, and whatever follows the type is ignored.
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        entries.push_back(
            {DecodeMountField(device), DecodeMountField(mountPoint), DecodeMountField(type)});
    }
    return entries;
}

bool IsBrowsableMount(const MountEntry& entry) {
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/' || !IsRealFileSystem(entry))
        return false;
    // Must be asked before the system places, because "/run" among them would refuse everything
    // under "/run/media".
    if (IsUnder(entry.mountPoint, "/run/media"))
        return true;
    return std::none_of(kSystemPlaces.begin(), kSystemPlaces.end(),
                        [&](std::string_view place) { return IsUnder(entry.mountPoint, place); });
}

std::vector<Drive> SelectDrives(const std::vector<MountEntry>& entries, const std::string& home) {
    std::vector<Drive> drives{{"/", ""}};
    // A home of "/" is already in the list, and a relative one is no mount point. One trailing
    // slash is cut, "/home/u/" to "/home/u", so that the comparison with mount points below and
    // IsUnder in DriveOf work.
    if (home.size() > 1 && home.front() == '/')
        drives.push_back({home.back() == '/' ? home.substr(0, home.size() - 1) : home, "Home"});
    // The one or two entries so far stay in front; the sort below starts after them.
    const std::size_t fixed = drives.size();
    for (const MountEntry& entry : entries) {
        if (entry.mountPoint == "/" || !IsBrowsableMount(entry))
            continue;
        // Covers several mounts on one place, and a home folder that is itself a mount point: its
        // existing entry stays, with the label "Home".
        const bool known = std::any_of(drives.begin(), drives.end(), [&](const Drive& drive) {
            return drive.root == entry.mountPoint;
        });
        if (!known)
            drives.push_back({entry.mountPoint, ""});
    }
    std::sort(drives.begin() + static_cast<std::ptrdiff_t>(fixed), drives.end(),
              [](const Drive& a, const Drive& b) { return a.root < b.root; });
    return drives;
}

int DriveOf(const std::string& directory, const std::vector<Drive>& drives) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& root = drives[i].root;
        // IsUnder cannot answer for "/", whose slash is already part of the place, so the root
        // holds every absolute path.
        const bool holds =
            root == "/" ? !directory.empty() && directory.front() == '/' : IsUnder(directory, root);
        // The longest root wins whatever the order of the list: for "/media/a/x", the roots "/",
        // "/media" and "/media/a" have lengths 1, 6 and 8, so the last is chosen.
        if (holds && (best < 0 || root.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    // An empty or relative directory matches no root and falls to the first drive, which is "/" in
    // a list from SelectDrives.
    if (best < 0 && !drives.empty())
        best = 0;
    return best;
}

std::vector<Drive> DriveSource::ReadDrives() {
    // If the table cannot be opened the text stays empty, no entries are parsed, and SelectDrives
    // returns just its fixed entries.
    std::ifstream file("/proc/self/mounts");
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<MountEntry> entries = ParseMountTable(text.str());
    // The list always starts with "/", so begin() + 1 below is valid even when nothing else was
    // found, and "/" itself is never dropped.
    std::vector<Drive> drives = SelectDrives(entries, HomeFolder());
    // A bind mount of a single file is no place to browse.
    drives.erase(std::remove_if(drives.begin() + 1, drives.end(),
                                [](const Drive& drive) { return !IsFolder(drive.root); }),
                 drives.end());
    const std::map<std::string, std::string> labels = ReadVolumeLabels();
    for (Drive& drive : drives) {
        for (const MountEntry& entry : entries) {
            // A label already set is kept, so the home folder stays "Home" and the first entry
            // with a known label decides. Devices without a leading slash, such as "host:/share",
            // are no nodes to look up.
            if (!drive.label.empty() || entry.mountPoint != drive.root || entry.device.empty() ||
                entry.device.front() != '/')
                continue;
            // Resolved like the keys of the map, so that a device named through a link, as under
            // "/dev/mapper", still meets its node.
            const auto label = labels.find(ResolvedOrAsIs(entry.device));
            if (label != labels.end())
                drive.label = label->second;
        }
    }
    return drives;
}

DriveSource& DriveSource::Real() {
    // Built on the first call and shared by all callers for the rest of the run.
    static DriveSource real;
    return real;
}

} // namespace kestrum
