// The platform side of the file browser: masks, ordering, the mount table, reading
// directories and entering them.

#include "common/FakeVolumeCase.h"
#include "common/TestFiles.h"
#include "platform/CurrentDirectory.h"
#include "platform/DirectoryCase.h"
#include "platform/DirectoryScan.h"
#include "platform/MountTable.h"
#include "support/AsciiText.h"
#include "support/Error.h"
#include "support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrum {
namespace {

using test::FakeVolumeCase;

namespace fs = std::filesystem;

// ---- masks ----

struct MaskCase {
    const char* name;
    // May hold several patterns separated by ";", and the name matches as soon as one of them
    // fits: "a.txt" passes "*.pch;*.txt" through the second.
    const char* mask;
    bool matches;
};

// Each MaskCase runs as a test of its own, so one failing pair does not hide the others.
class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, matchesAsExpected) {
    EXPECT_EQ(MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
        << GetParam().name << " against " << GetParam().mask;
}

// A mask has to cover the whole name: "*.pch" rejects "bass.pchlist" and "bass.pch.bak". "?"
// stands for exactly one character, so "a?.pch" takes "a1.pch" but not "a12.pch". "*.*" is
// special, since it also accepts a name without a dot, while an empty mask accepts nothing.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(
        MaskCase{"Bass.pch", "*.pch", true}, MaskCase{"BASS.PCH", "*.pch", true},
        MaskCase{"bass.pchlist", "*.pch", false}, MaskCase{"bass.pch.bak", "*.pch", false},
        MaskCase{"noextension", "*.*", true}, MaskCase{"noextension", "*.pch", false},
        MaskCase{"a.txt", "*.pch;*.txt", true}, MaskCase{"a.doc", "*.pch;*.txt", false},
        MaskCase{"a1.pch", "a?.pch", true}, MaskCase{"a12.pch", "a?.pch", false},
        MaskCase{"aXbXc", "a*b*c", true}, MaskCase{"aXbX", "a*b*c", false},
        MaskCase{"x.pch", "", false}, MaskCase{"x.pch", "*", true},
        // only a to z fold: Latin-1 letters keep their case
        MaskCase{"\xC4.pch", "\xE4.pch", false}, MaskCase{"\xE4.PCH", "\xE4.pch", true}));

TEST(NameOrder, sortsWithoutCaseFoldingOnlyAtoZ) {
    // "[x" and "_x" tell the direction of folding: folded to lower case, letters would start at
    // 0x61 and both names would sort before "a". The pairs "a", "A" and "bass.pch", "Bass.pch" are
    // equal after folding, so they need the tie-break by bytes to get a fixed order.
    std::vector<std::string> names{"b", "_x", "a", "A", "Bass.pch", "bass.pch", "[x"};
    SortNamesNoCase(names);
    // folded upper case: "[" (0x5B) and "_" (0x5F) come after "Z"; ties by exact bytes
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "Bass.pch", "bass.pch", "[x", "_x"}));
}

TEST(NameComparison, ignoresCaseOfAtoZOnly) {
    // The third argument switches case folding on; with false the comparison is exact.
    EXPECT_TRUE(SameName("/x/Patches", "/X/PATCHES", true));
    EXPECT_FALSE(SameName("/x/Patches", "/x/patches", false));
    // 0xC4 and 0xE4 differ by 0x20, just as "A" and "a" do, so a fold that flips that bit without
    // checking the range A to Z would fail here.
    EXPECT_FALSE(SameName("/x/\xC4", "/x/\xE4", true));
    // A name that is only the beginning of the other is not the same name.
    EXPECT_FALSE(SameName("/x/a", "/x/ab", true));
}

// The argument is the file system type number that statfs reports on Linux, so the rule can be
// checked without mounting such volumes.
TEST(FileSystemCase, windowsFileSystemsIgnoreCase) {
    EXPECT_TRUE(IsCaseInsensitiveFileSystem(0x4d44));      // FAT
    EXPECT_TRUE(IsCaseInsensitiveFileSystem(0x2011BAB0));  // exFAT
    EXPECT_TRUE(IsCaseInsensitiveFileSystem(0x7366746e));  // ntfs3
    EXPECT_TRUE(IsCaseInsensitiveFileSystem(0xFF534D42));  // CIFS
    EXPECT_FALSE(IsCaseInsensitiveFileSystem(0xEF53));     // ext4
    EXPECT_FALSE(IsCaseInsensitiveFileSystem(0x9123683E)); // btrfs
    EXPECT_FALSE(IsCaseInsensitiveFileSystem(0x01021994)); // tmpfs
}

TEST(DirectoryText, comparesAsTheVolumeOfTheShownDirectory) {
    {
        // SameDirectoryText takes no case argument; the same two paths give different answers
        // depending on which fake is alive. The inner block ends the first fake before the second
        // one is created, so the two never overlap.
        FakeVolumeCase caseSensitive(false);
        EXPECT_FALSE(SameDirectoryText("/x/patches", "/x/Patches"));
        EXPECT_TRUE(SameDirectoryText("/x/Patches", "/x/Patches"));
    }
    FakeVolumeCase caseInsensitive(true);
    EXPECT_TRUE(SameDirectoryText("/x/patches", "/x/Patches"));
    // Only case is forgiven: a trailing slash still makes the texts differ, even on a volume that
    // ignores case.
    EXPECT_FALSE(SameDirectoryText("/x/patches/", "/x/Patches"));
}

// ---- mount table ----

const char* const kMounts = "/dev/sda2 / ext4 rw,relatime 0 0\n"
                            "proc /proc proc rw 0 0\n"
                            "sysfs /sys sysfs rw 0 0\n"
                            "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                            "devpts /dev/pts devpts rw 0 0\n"
                            "tmpfs /run tmpfs rw 0 0\n"
                            "tmpfs /dev/shm tmpfs rw 0 0\n"
                            "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                            "/dev/sda3 /home ext4 rw 0 0\n"
                            "/dev/sdb1 /media/user/NORD\\040DISK vfat rw 0 0\n"
                            "/dev/sdc1 /run/media/user/STICK exfat rw 0 0\n"
                            "/dev/sdd1 /mnt/backup ntfs3 rw 0 0\n"
                            "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
                            "//server/share /mnt/share cifs rw 0 0\n"
                            "tmpfs /tmp tmpfs rw 0 0\n"
                            "/dev/sda3 /home ext4 rw 0 0\n"
                            "broken line\n";

TEST(MountTable, parsesFieldsAndDecodesEscapes) {
    const std::vector<MountEntry> entries = ParseMountTable(kMounts);
    // ASSERT rather than EXPECT, because entries[9] is read next. The 17 lines give 16 entries,
    // with /home in there twice: the parser keeps duplicates and leaves removing them to
    // SelectDrives.
    ASSERT_EQ(entries.size(), 16u); // the broken line is skipped
    EXPECT_EQ(entries[9].device, "/dev/sdb1");
    // Blanks separate the fields of the table, so a space inside a path is written as octal 040,
    // which is 32, the code of a space.
    EXPECT_EQ(entries[9].mountPoint, "/media/user/NORD DISK");
    EXPECT_EQ(entries[9].type, "vfat");
}

// Reduces drives to their paths but keeps their order, so the comparisons below check the sequence
// as well as the selection.
std::vector<std::string> Roots(const std::vector<Drive>& drives) {
    std::vector<std::string> roots;
    for (const Drive& drive : drives)
        roots.push_back(drive.root);
    return roots;
}

TEST(MountTable, drivesAreRootAndBrowsableMountsOnce) {
    // /home is in the table twice and comes out once. The result is ordered by path, not by table
    // position: /run/media/user/STICK is mounted before /mnt/backup in the table but is listed
    // last.
    EXPECT_EQ(Roots(SelectDrives(ParseMountTable(kMounts))),
              (std::vector<std::string>{"/", "/home", "/media/user/NORD DISK", "/mnt/backup",
                                        "/mnt/share", "/run/media/user/STICK"}));
}

// What a desktop and a container really mount: only disks, media and shares
// remain, after "/" and the home folder.
const char* const kBusyMounts = "overlay / overlay rw,lowerdir=/var/lib/docker/overlay2/l/X 0 0\n"
                                "proc /proc proc rw 0 0\n"
                                "tmpfs /dev tmpfs rw 0 0\n"
                                "mqueue /dev/mqueue mqueue rw 0 0\n"
                                "sysfs /sys sysfs ro 0 0\n"
                                "cgroup /sys/fs/cgroup/memory cgroup ro 0 0\n"
                                "/dev/vda /etc/hosts ext4 rw 0 0\n"
                                "/dev/vda /work ext4 rw 0 0\n"
                                "shm /dev/shm tmpfs rw 0 0\n"
                                "tmpfs /mnt/tools tmpfs ro 0 0\n"
                                "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
                                "/dev/nvme0n1p3 /home/ann/archive btrfs rw 0 0\n"
                                "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                                "portal /run/user/1000/doc fuse.portal rw 0 0\n"
                                "/dev/loop0 /snap/core22/1 squashfs ro 0 0\n"
                                "lxcfs /var/lib/lxcfs fuse.lxcfs rw 0 0\n"
                                "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
                                "nas:/export/patches /mnt/nas nfs4 rw 0 0\n"
                                "ann@studio:/srv /home/ann/studio fuse.sshfs rw 0 0\n"
                                "tank/music /tank/music zfs rw 0 0\n"
                                "/dev/sr0 /media/ann/CD iso9660 ro 0 0\n"
                                "none /mnt/fake ext4 rw 0 0\n";

TEST(MountTable, onlyDisksMediaAndSharesAfterRootAndHome) {
    // The home folder is passed with a trailing slash and comes out without it. It gets an entry
    // although nothing is mounted there. Type or device alone does not decide: /dev/vda gives
    // /work but not /etc/hosts, a vfat mount at /boot/efi is dropped, fuse.sshfs stays while
    // fuse.portal goes, and ext4 on the device "none" is left out.
    const std::vector<Drive> drives = SelectDrives(ParseMountTable(kBusyMounts), "/home/ann/");
    EXPECT_EQ(Roots(drives),
              (std::vector<std::string>{"/", "/home/ann", "/home/ann/archive", "/home/ann/studio",
                                        "/media/ann/CD", "/mnt/nas", "/tank/music", "/work"}));
    EXPECT_EQ(drives[1].label, "Home");
}

TEST(MountTable, homeFolderIsListedOnceAndNeverAsTheRoot) {
    // With "/" as the home folder the list is the same as with no home folder at all, so the root
    // does not appear a second time.
    EXPECT_EQ(Roots(SelectDrives(ParseMountTable(kMounts), "/")),
              Roots(SelectDrives(ParseMountTable(kMounts))));
    EXPECT_EQ(Roots(SelectDrives(ParseMountTable(kMounts), "/home")),
              (std::vector<std::string>{"/", "/home", "/media/user/NORD DISK", "/mnt/backup",
                                        "/mnt/share", "/run/media/user/STICK"}));
}

TEST(MountTable, driveOfIsTheLongestMountPrefixOnWholeNames) {
    // DriveOf returns an index into this list, or -1, so the expected numbers below depend on the
    // order of these entries.
    const std::vector<Drive> drives{
        {"/", ""}, {"/media/usb", ""}, {"/media/usb/inner", ""}, {"/home", ""}};
    EXPECT_EQ(DriveOf("/", drives), 0);
    EXPECT_EQ(DriveOf("/etc", drives), 0);
    EXPECT_EQ(DriveOf("/media/usb", drives), 1);
    EXPECT_EQ(DriveOf("/media/usb/patches", drives), 1);
    // "/media/usb" is a prefix of this path as text, but the next character is "2" and not "/", so
    // the path falls back to the root at index 0.
    EXPECT_EQ(DriveOf("/media/usb2/patches", drives), 0);
    EXPECT_EQ(DriveOf("/media/usb/inner/x", drives), 2);
    EXPECT_EQ(DriveOf("/homework", drives), 0);
    EXPECT_EQ(DriveOf("/x", {}), -1);
}

TEST(MountTable, theRunningSystemHasTheRootFirst) {
    // Reads the mounts of the machine running the test, so only what holds on every machine is
    // checked: the root comes first and each root is a directory.
    const std::vector<Drive> drives = DriveSource::Current().ReadDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().root, "/");
    for (const Drive& drive : drives)
        EXPECT_TRUE(fs::is_directory(drive.root)) << drive.root;
}

// ---- reading and entering directories ----

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Symbolic links in the temporary path are resolved because tests compare Path() with
        // CurrentDirectory() as text; two spellings of one folder would not be equal.
        root_ = fs::canonical(dir_.Path());
        // an unprivileged child must be able to pass through
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        startDirectory_ = CurrentDirectory();
    }
    void TearDown() override {
        // The working directory belongs to the whole process, and a test may end inside the
        // temporary folder. Going back here happens before dir_ is destroyed and before the next
        // test starts.
        ASSERT_EQ(::chdir(startDirectory_.c_str()), 0);
        std::error_code ignored;
        // Gives the owner access again so that the folder can be cleaned up. Only one test creates
        // "locked"; for the others the error code takes up the failure instead of an exception.
        fs::permissions(root_ / "locked", fs::perms::owner_all, ignored);
    }
    void Touch(const std::string& name) { std::ofstream(root_ / name) << "x"; }
    std::string Path(const std::string& name = "") const {
        // An empty name is handled apart because root_ / "" would append a slash, and the paths
        // are compared as text.
        return name.empty() ? root_.string() : (root_ / name).string();
    }

    // The message of the IoError that `act` raises, run as an unprivileged user.
    template <class Act> std::string MessageAsUnprivileged(Act&& act) {
        // Root passes permission checks, so only a root process needs the detour through a child.
        // Otherwise `act` runs right here, and its effects on this process remain.
        if (::geteuid() != 0)
            return MessageOf(act);
        // The child works on a copy of the memory, so the message has to come back through a pipe.
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group has to change first: once the user id is no longer root, setgid would be
            // refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            // The child leaves through _exit, which runs no destructors or exit handlers, so it
            // neither destroys the fixture's dir_ nor goes on with the remaining tests. Codes 2
            // and 3 make the status check in the parent fail.
            const std::string message = MessageOf(act);
            const ssize_t written = ::write(pipeFds[1], message.data(), message.size());
            ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
        }
        ::close(pipeFds[1]);
        std::string message;
        char buffer[256];
        ssize_t got;
        // read returns 0 only when no write end is open any more, which is why the parent closed
        // its own copy first. Emptying the pipe before waitpid also keeps the child from blocking
        // on a full pipe.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return message;
    }
    // Only IoError is turned into text; other exceptions pass through. If nothing is thrown, "no
    // error" comes back, so a comparison with an expected message fails readably.
    template <class Act> static std::string MessageOf(Act&& act) {
        try {
            act();
        } catch (const IoError& error) {
            return error.what();
        }
        return "no error";
    }

    test::TempDir dir_{"kestrum-browser"};
    fs::path root_;
    std::string startDirectory_;
};

TEST_F(DirectoryTest, listsPlainMatchingVisibleFilesSorted) {
    Touch("b.pch");
    Touch("A.PCH");
    Touch("c.txt");
    Touch(".hidden.pch");
    Touch("list.pchlist");
    // The name fits the mask, but a directory is not a file and must stay out of the list.
    fs::create_directory(root_ / "folder.pch");
    // Links are judged by their target: this one leads to a regular file and is listed, the
    // dangling one below is not.
    fs::create_symlink("b.pch", root_ / "link.pch");
    fs::create_symlink("missing.pch", root_ / "dangling.pch");
    // A pipe is neither a directory nor a regular file, so it shows that leaving out directories
    // alone would not be enough.
    ASSERT_EQ(::mkfifo(Path("pipe.pch").c_str(), 0600), 0);

    EXPECT_EQ(ListFiles(Path(), "*.pch"), (std::vector<std::string>{"A.PCH", "b.pch", "link.pch"}));
    EXPECT_EQ(ListFiles(Path(), "*.*"),
              (std::vector<std::string>{"A.PCH", "b.pch", "c.txt", "link.pch", "list.pchlist"}));
}

TEST_F(DirectoryTest, listsVisibleSubdirectoriesSorted) {
    fs::create_directory(root_ / "beta");
    fs::create_directory(root_ / "Alpha");
    fs::create_directory(root_ / ".git");
    // A link to a directory counts as a subdirectory and is listed under its own name.
    fs::create_directory_symlink(root_ / "beta", root_ / "gamma");
    Touch("file");
    EXPECT_EQ(ListSubdirectories(Path()), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
}

TEST_F(DirectoryTest, vanishedDirectoryIsFileNotFound) {
    const std::string gone = Path("gone");
    EXPECT_EQ(MessageOf([&] { ChangeDirectory(gone); }), "File not found");
    EXPECT_EQ(MessageOf([&] { ListFiles(gone, "*.pch"); }), "File not found");
    EXPECT_EQ(MessageOf([&] { ListSubdirectories(gone); }), "File not found");
    // The failed ChangeDirectory must leave the working directory where it was.
    EXPECT_EQ(CurrentDirectory(), startDirectory_);
}

TEST_F(DirectoryTest, directoryWithoutPermissionIsAccessDenied) {
    fs::create_directory(root_ / "locked");
    // Without any rights the folder can be neither entered nor read, which covers both calls
    // below. SetUp lets others pass through root_, so the refusal comes from "locked" itself.
    fs::permissions(root_ / "locked", fs::perms::none);
    const std::string locked = Path("locked");
    EXPECT_EQ(MessageAsUnprivileged([&] { ChangeDirectory(locked); }), "File access denied");
    EXPECT_EQ(MessageAsUnprivileged([&] { ListFiles(locked, "*.*"); }), "File access denied");
}

TEST_F(DirectoryTest, enteredDirectoryGoesBackUnlessKept) {
    fs::create_directory(root_ / "sub");
    const std::string start = CurrentDirectory();
    {
        // The guard enters the directory when constructed and returns to the previous one when its
        // block ends.
        EnteredDirectory entered(Path("sub"));
        EXPECT_EQ(CurrentDirectory(), Path("sub"));
    }
    EXPECT_EQ(CurrentDirectory(), start);
    {
        EnteredDirectory entered(Path("sub"));
        // Keep cancels the return, so the process is still in "sub" after the block; TearDown
        // brings it back.
        entered.Keep();
    }
    EXPECT_EQ(CurrentDirectory(), Path("sub"));
}

TEST(PathJoin, putsOneSlashBetween) {
    // The root already ends in a slash, so adding one without looking would give "//a.pch".
    EXPECT_EQ(JoinPath("/", "a.pch"), "/a.pch");
    EXPECT_EQ(JoinPath("/x", "a.pch"), "/x/a.pch");
}

} // namespace
} // namespace kestrum
