// Replacing one file: every byte and every link kept, durably, and never a
// half-written file, whatever fails.

#include "platform/FileReplace.h"

#include "common/FakeFileSystem.h"
#include "common/TestFiles.h"
#include "platform/InterruptedRewrites.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace kestrum {
namespace {

using test::FakeFileSystem;
using test::HiddenFileCount;
using test::InodeOf;
using test::ModeOf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Kind = test::FileSystemCall::Kind;
using Stage = FileReplaceFailure::Stage;

// Runs real replacements on files in a temporary folder and compares bytes, inode, owner, mode,
// links and leftovers before and after. ExpectFailure turns the exception of a failed replacement
// into a value whose stage, error and recovery copy can be checked. The fixture moves the recovery
// folder into the same temporary folder. Where a system call has to fail or fall short, a fake
// file system is set up first and takes effect without being passed in. Two ways of replacing are
// covered: a temporary file renamed over the name, and a rewrite in place where a rename would
// change more than the content.
FileReplaceFailure ExpectFailure(const std::function<void()>& replace) {
    try {
        // An exception of another type is not caught here; it leaves the helper and googletest
        // reports it as a failure of the test.
        replace();
    } catch (const FileReplaceFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the replacement did not fail";
    // ADD_FAILURE records the failure without leaving the function, so something must still be
    // returned. The error of 0 matches none of the error codes the callers compare with.
    return {Stage::Commit, 0, {}};
}

FileReplaceFailure ExpectFailure(const std::string& path, std::string_view content) {
    return ExpectFailure([&] { ReplaceFileContents(path, content); });
}

// Every test gets a recovery folder of its own, open to the unprivileged user.
class FileReplaceTest : public testing::Test {
protected:
    // The member dir is declared before state_, so the temporary folder exists when its path goes
    // into the environment. The mode is set a second time with chmod because mkdir's mode is cut
    // by the umask: under 022, 0777 would become 0755 and another user could not create anything
    // inside.
    FileReplaceTest() : state_("XDG_STATE_HOME", dir.File("state").c_str()) {
        ::mkdir(dir.File("state").c_str(), 0777);
        ::chmod(dir.File("state").c_str(), 0777);
    }
    std::string Recovery() const { return dir.File("state/kestrum/recovery"); }
    // A folder that cannot be opened gives an empty list, so a recovery folder that was never
    // created counts the same as one with nothing left in it. Names starting with a dot are
    // skipped.
    std::vector<std::string> RecoveryCopies() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(Recovery().c_str())) {
            while (const dirent* entry = ::readdir(d)) {
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            }
            ::closedir(d);
        }
        return names;
    }

    TempDir dir;

private:
    // Declared after dir, and therefore destroyed first: the variable is dealt with while the
    // folder it points into still exists.
    test::ScopedEnvironment state_;
};

TEST_F(FileReplaceTest, existingFile_holdsExactlyTheNewBytes) {
    const std::string path = dir.File("patch.pch");
    // Much longer than the new content, so old bytes left over at the end would show in the
    // comparison.
    WriteFile(path, std::string(10000, 'x'));
    // The explicit length stops the constructor from ending at the inner NUL. The literal has 16
    // characters, so 17 takes in its terminating NUL too and the content ends in a zero byte.
    const std::string content("short\0with NUL\r\n", 17);
    ReplaceFileContents(path, content);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

TEST_F(FileReplaceTest, emptyContent_leavesEmptyFile) {
    const std::string path = dir.File("empty.pch");
    WriteFile(path, "old");
    ReplaceFileContents(path, "");
    // The inode tells an empty file from a missing one, for which InodeOf gives 0.
    EXPECT_NE(InodeOf(path), 0u);
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileReplaceTest, newFile_getsDefaultModeLessUmask) {
    // The umask belongs to the whole process, so the old one is put back before the checks; later
    // tests would otherwise create files under 027.
    const mode_t old = ::umask(027);
    ReplaceFileContents(dir.File("new.pch"), "new");
    ::umask(old);
    // 0666 less the bits of 027 is 0640: the group loses write, others lose everything.
    EXPECT_EQ(ModeOf(dir.File("new.pch")), 0640u);
    EXPECT_EQ(ReadFile(dir.File("new.pch")), "new");
}

TEST_F(FileReplaceTest, symbolicLink_staysLinkWhileTargetIsReplaced) {
    ::mkdir(dir.File("real").c_str(), 0777);
    WriteFile(dir.File("real/patch.pch"), "old");
    // The link text is relative and is resolved from the folder of the link, not from the working
    // directory of the test.
    ASSERT_EQ(::symlink("real/patch.pch", dir.File("link.pch").c_str()), 0);
    ReplaceFileContents(dir.File("link.pch"), "new");
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(::lstat(dir.File("link.pch").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(dir.File("real/patch.pch")), "new");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
    // The temporary could have been made beside the link or beside its target, so both folders are
    // searched for leftovers.
    EXPECT_EQ(HiddenFileCount(dir.File("real")), 0);
}

TEST_F(FileReplaceTest, danglingLink_createsItsTarget) {
    // Nothing named target.pch exists yet: the replacement has to create the file the link points
    // to instead of putting a file in the link's place.
    ASSERT_EQ(::symlink("target.pch", dir.File("link.pch").c_str()), 0);
    ReplaceFileContents(dir.File("link.pch"), "new");
    EXPECT_EQ(ReadFile(dir.File("target.pch")), "new");
}

TEST_F(FileReplaceTest, nameOfMaximumLength_canBeReplaced) {
    // 251 characters and the 4 of ".pch" make 255 bytes, the usual limit for one file name. A
    // temporary named by adding to the target's name would be too long to create.
    const std::string path = dir.File(std::string(251, 'n') + ".pch");
    WriteFile(path, "old");
    ReplaceFileContents(path, "new");
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(FileReplaceTest, shortWrites_areContinuedUntilEverythingIsWritten) {
    FakeFileSystem fs;
    // At 7 bytes a write, 1000 bytes need 143 writes: 142 full ones and a last one of 6. A writer
    // that ignored the returned count would lose data.
    fs.chunk = 7;
    const std::string content(1000, 'a');
    ReplaceFileContents(dir.File("chunks.pch"), content);
    EXPECT_EQ(ReadFile(dir.File("chunks.pch")), content);
}

// The new bytes are on disk before the name points at them, and the name is
// on disk before the replacement is reported done.
TEST_F(FileReplaceTest, newFileIsSyncedBeforeTheRename_andTheFolderAfterIt) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old");
    // Set up after the old file is written, so that the first recorded call belongs to the
    // replacement.
    FakeFileSystem fs;
    ReplaceFileContents(path, "new");
    // An assertion that ends the test, because the lines below index the four calls directly.
    ASSERT_EQ(fs.calls.size(), 4u);
    // The temporary's name is not known in advance, so it is taken from the write; the sync and
    // the source of the rename must then name the same file.
    const std::string temporary = fs.calls[0].path;
    EXPECT_EQ(fs.calls[0].kind, Kind::Write);
    EXPECT_EQ(fs.calls[1].kind, Kind::SyncData);
    EXPECT_EQ(fs.calls[1].path, temporary);
    EXPECT_EQ(fs.calls[2].kind, Kind::Rename);
    EXPECT_EQ(fs.calls[2].path, temporary);
    EXPECT_EQ(fs.calls[2].to, path);
    EXPECT_EQ(fs.calls[3].kind, Kind::SyncFolder);
    EXPECT_EQ(fs.calls[3].path, dir.Path());
}

// One row of the failure table: the kind of call that fails, the errno it fails with, and the
// stage the caller must be told.
struct InjectedFailure {
    const char* name;
    Kind call;
    int error;
    Stage stage;
    bool renamed; // the new content is in place although the step after failed
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const InjectedFailure& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring a second testing::Test
// base beside the one FileReplaceTest already has.
class FileReplaceFailureTest : public FileReplaceTest,
                               public testing::WithParamInterface<InjectedFailure> {};

TEST_P(FileReplaceFailureTest, failure_isReportedAndLeavesNoTemporary) {
    const InjectedFailure& c = GetParam();
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "the old content\r\n");
    FakeFileSystem fs;
    fs.chunk = 4;
    // With pieces of 4 bytes, two writes go through and the third fails once 8 bytes are written,
    // so a partly written temporary exists and has to be removed. The other kinds fail at their
    // first call.
    fs.fail = [&c](const test::FileSystemCall& call, std::size_t written) {
        return call.kind == c.call && (call.kind != Kind::Write || written >= 8) ? c.error : 0;
    };
    const FileReplaceFailure failure =
        ExpectFailure(path, "a longer new content that will not fit\r\n");
    EXPECT_EQ(failure.stage, c.stage);
    EXPECT_EQ(failure.error, c.error);
    // When only the folder sync fails, the rename has already happened: the caller gets an error
    // although the new content is in place. In the other cases the old bytes must be intact.
    EXPECT_EQ(ReadFile(path),
              c.renamed ? "a longer new content that will not fit\r\n" : "the old content\r\n");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

// Failed writes report Stage::Write, whatever the errno; failures of the sync, the rename and the
// folder sync report Stage::Commit.
INSTANTIATE_TEST_SUITE_P(
    Injected, FileReplaceFailureTest,
    testing::Values(InjectedFailure{"diskFull", Kind::Write, ENOSPC, Stage::Write, false},
                    InjectedFailure{"tooLarge", Kind::Write, EFBIG, Stage::Write, false},
                    InjectedFailure{"ioError", Kind::Write, EIO, Stage::Write, false},
                    InjectedFailure{"syncFailed", Kind::SyncData, EIO, Stage::Commit, false},
                    InjectedFailure{"renameRefused", Kind::Rename, EXDEV, Stage::Commit, false},
                    InjectedFailure{"folderSyncFailed", Kind::SyncFolder, EIO, Stage::Commit,
                                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileReplaceTest, writeOfZeroBytes_isADiskFull) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old");
    struct ZeroWrites : FileSystem {
        // A write that returns 0 sets no error and makes no progress. A loop that simply tried
        // again would never end, so the replacement has to turn it into ENOSPC itself.
        long Write(int, const char*, unsigned long) override { return 0; }
    } zero;
    // Declared after zero so that it is destroyed first; the override never refers to an object
    // that is gone.
    const FileSystem::Override useZeroWrites(zero);
    const FileReplaceFailure failure = ExpectFailure(path, "new");
    EXPECT_EQ(failure.stage, Stage::Write);
    EXPECT_EQ(failure.error, ENOSPC);
    EXPECT_EQ(ReadFile(path), "old");
}

// A target that cannot be replaced: make sets it up inside the test's folder, and stage is where
// the replacement must stop.
struct TargetCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // returns the path to replace
    Stage stage;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class FileReplaceTargetTest : public FileReplaceTest,
                              public testing::WithParamInterface<TargetCase> {};

TEST_P(FileReplaceTargetTest, unusableTarget_failsAndStaysAsItWas) {
    const std::string path = GetParam().make(dir);
    // Zeroed because lstat fails for the missing folder and the empty name. Both structs then keep
    // a mode of 0 and the comparison below still holds.
    struct stat before {};
    ::lstat(path.c_str(), &before);
    EXPECT_EQ(ExpectFailure(path, "x").stage, GetParam().stage);
    struct stat after {};
    ::lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

// The first two have no folder entry that could be created, so they fail at Stage::Create. The
// folder and the FIFO do exist and are turned down at Stage::CheckTarget, before anything is
// written.
INSTANTIATE_TEST_SUITE_P(
    Targets, FileReplaceTargetTest,
    testing::Values(
        TargetCase{"missingFolder", [](const TempDir& d) { return d.File("missing/patch.pch"); },
                   Stage::Create},
        TargetCase{"emptyName", [](const TempDir&) { return std::string(); }, Stage::Create},
        TargetCase{"folder",
                   [](const TempDir& d) {
                       ::mkdir(d.File("folder.pch").c_str(), 0777);
                       return d.File("folder.pch");
                   },
                   Stage::CheckTarget},
        TargetCase{"fifo",
                   [](const TempDir& d) {
                       ::mkfifo(d.File("fifo.pch").c_str(), 0666);
                       return d.File("fifo.pch");
                   },
                   Stage::CheckTarget}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder is open to everyone, so only the file's own bits can stop the
// replacement; renaming over it would otherwise succeed.
TEST_F(FileReplaceTest, readOnlyFile_isNotReplacedByUnprivilegedUser) {
    const std::string path = dir.File("readonly.pch");
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0444);
    // Root is not stopped by permission bits, so the attempt runs as another user. Stage and error
    // are joined into one string because that is what RunAsUnprivileged hands back.
    const std::string outcome = test::RunAsUnprivileged([&] {
        const FileReplaceFailure failure = ExpectFailure(path, "new");
        return std::to_string(static_cast<int>(failure.stage)) + " " + std::strerror(failure.error);
    });
    EXPECT_EQ(outcome,
              std::to_string(static_cast<int>(Stage::CheckTarget)) + " " + std::strerror(EACCES));
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

// ---------------------------------------------------------------- identity

// The ACL "user::rw-, user:nobody:r--, group::r--, mask::r--, other::---" as
// the kernel stores it.
std::string AccessControlList() {
    // Two 16-bit fields and one of 32 bits fill 8 bytes without padding, so the array can be
    // appended as raw memory: 4 bytes of version and 5 entries make 44.
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string blob(reinterpret_cast<const char*>(&version), sizeof version);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

// Gives "(none)" when the attribute is missing or cannot be read into the 256 bytes, and an empty
// string for an attribute that is there but empty. The 44-byte ACL fits.
std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(FileReplaceTest, replacement_keepsExtendedAttributesAndAcl) {
    const std::string path = dir.File("tagged.pch");
    WriteFile(path, "old");
    // The 7 is the length of "archive" without its terminating NUL, so the value read back later
    // compares equal. A file system without user attributes skips the test before the ACL is
    // tried.
    if (::setxattr(path.c_str(), "user.origin", "archive", 7, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    const std::string acl = AccessControlList();
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    // A rename brings in a new inode, which has none of the old file's attributes unless they were
    // copied. A changed inode below therefore shows that the copying was really tested.
    const ino_t before = InodeOf(path);

    ReplaceFileContents(path, "new");

    EXPECT_NE(InodeOf(path), before) << "replaced, not rewritten in place";
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Attribute(path, "user.origin"), "archive");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
}

// What a rename would change makes the file be rewritten in place: same file,
// same owner, new content, and no recovery copy left once it went through.
struct InPlaceCase {
    const char* name;
    // Sets up "folder/patch.pch" (content "old"); returns whether the case can run here.
    std::function<void(const TempDir&)> make;
    // The replacement itself runs as the unprivileged user. Such a case needs root for its set-up,
    // since it makes files that belong to others, and is skipped without it.
    bool unprivileged;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class InPlaceTest : public FileReplaceTest, public testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceTest, fileThatARenameWouldChange_isRewrittenInPlace) {
    if (GetParam().unprivileged && !test::IsRoot())
        GTEST_SKIP() << "needs root to set up files of other users";
    GetParam().make(dir);
    const std::string path = dir.File("folder/patch.pch");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // The outcome is turned into text so that it can come back from RunAsUnprivileged. A failure
    // then shows its stage and error in the test's message.
    auto replace = [&path] {
        try {
            ReplaceFileContents(path, "new content");
            return std::string("replaced");
        } catch (const FileReplaceFailure& failure) {
            return "failed at stage " + std::to_string(static_cast<int>(failure.stage)) + ": " +
                   std::strerror(failure.error);
        }
    };
    EXPECT_EQ(GetParam().unprivileged ? test::RunAsUnprivileged(replace) : replace(), "replaced");

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(path), "new content");
    // The same inode is the proof of a rewrite in place; a rename would have put another one under
    // the name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(HiddenFileCount(dir.File("folder")), 0);
    EXPECT_TRUE(RecoveryCopies().empty());
}

// chmod follows mkdir because the umask does not touch it. The owner's number is used for the
// group as well. The "!" is there because GCC still warns about an ignored chown result when it is
// only cast to void.
void MakeFolder(const TempDir& d, mode_t mode, uid_t owner) {
    ::mkdir(d.File("folder").c_str(), 0777);
    ::chmod(d.File("folder").c_str(), mode);
    (void)!::chown(d.File("folder").c_str(), owner, owner);
}

// Needs the folder from MakeFolder. Root can still create the file in a folder of mode 0555, which
// is how the case without write permission gets its patch.
void MakePatch(const TempDir& d, mode_t mode, uid_t owner) {
    WriteFile(d.File("folder/patch.pch"), "old");
    ::chmod(d.File("folder/patch.pch").c_str(), mode);
    (void)!::chown(d.File("folder/patch.pch").c_str(), owner, owner);
}

INSTANTIATE_TEST_SUITE_P(Reasons, InPlaceTest,
                         testing::Values(InPlaceCase{"hardLink",
                                                     [](const TempDir& d) {
                                                         // A rename would give patch.pch a new inode and
                                                         // leave other.pch with the old content.
                                                         MakeFolder(d, 0777, ::geteuid());
                                                         MakePatch(d, 0644, ::geteuid());
                                                         ::link(d.File("folder/patch.pch").c_str(),
                                                                d.File("other.pch").c_str());
                                                     },
                                                     false},
                                         InPlaceCase{"folderNotWritable",
                                                     [](const TempDir& d) {
                                                         // The user may write the file but cannot create a
                                                         // temporary beside it, since 0555 gives nobody write
                                                         // permission on the folder.
                                                         MakeFolder(d, 0555, 0);
                                                         MakePatch(d, 0666,
                                                                   test::kUnprivilegedUser);
                                                     },
                                                     true},
                                         InPlaceCase{"stickyFolderOfSomeoneElse",
                                                     [](const TempDir& d) {
                                                         // A temporary could be created here, but in a sticky
                                                         // folder only the owner of the file, the owner of
                                                         // the folder or root may rename over it.
                                                         MakeFolder(d, 01777, 0);
                                                         MakePatch(d, 0666, 0);
                                                     },
                                                     true},
                                         InPlaceCase{"ownerWeCannotGive",
                                                     [](const TempDir& d) {
                                                         // The folder belongs to the user, so a rename would
                                                         // succeed. The new file would then belong to that
                                                         // user, and only root could give it back to user 0.
                                                         MakeFolder(d, 0755,
                                                                    test::kUnprivilegedUser);
                                                         MakePatch(d, 0666, 0);
                                                     },
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileReplaceTest, hardLink_bothNamesShowTheNewContent) {
    const std::string path = dir.File("a.pch");
    WriteFile(path, "old");
    ASSERT_EQ(::link(path.c_str(), dir.File("b.pch").c_str()), 0);
    ReplaceFileContents(path, "new");
    EXPECT_EQ(ReadFile(dir.File("b.pch")), "new");
    // A link count of 2 shows that both names still share one file; after a rename each would
    // stand alone.
    EXPECT_EQ(test::LinkCountOf(path), 2u);
}

// A write that fails part way in place, and whose old bytes cannot be put
// back either, names the recovery copy, which holds every old byte; the next
// start puts them back.
TEST_F(FileReplaceTest, inPlaceWriteFailingPartWay_keepsAndNamesTheRecoveryCopy) {
    const std::string path = dir.File("a.pch");
    const std::string old = "the old content, long enough to be cut\r\n";
    WriteFile(path, old);
    ASSERT_EQ(::link(path.c_str(), dir.File("b.pch").c_str()), 0);
    FakeFileSystem fs;
    fs.chunk = 4;
    // Only writes to the file itself fail, from the ninth byte on. Those into the recovery folder
    // have another path and go through, so the copies are complete.
    fs.fail = [&path](const test::FileSystemCall& call, std::size_t written) {
        return call.kind == Kind::Write && call.path == path && written >= 8 ? EIO : 0;
    };
    const FileReplaceFailure failure = ExpectFailure(path, "a new content\r\n");
    EXPECT_EQ(failure.stage, Stage::Write);
    EXPECT_EQ(failure.error, EIO);
    const std::vector<std::string> copies = RecoveryCopies();
    ASSERT_EQ(copies.size(), 3u) << "the old bytes, the new ones and the note of the rewrite";
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The rest of the name is not known in advance.
    EXPECT_EQ(failure.recoveryCopy.rfind(Recovery() + "/a.pch.", 0), 0u);
    EXPECT_EQ(ReadFile(failure.recoveryCopy), old);
    EXPECT_EQ(ModeOf(failure.recoveryCopy), 0600u);

    // An empty function makes no call fail, so that the recovery below can write to the file
    // again.
    fs.fail = nullptr;
    EXPECT_EQ(RecoverInterruptedRewrites().size(), 1u);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_TRUE(RecoveryCopies().empty());
}

// The space is reserved before a byte changes: a full disk leaves the file
// as it was, and no recovery copy behind.
TEST_F(FileReplaceTest, inPlaceWithoutSpace_failsBeforeTheFileChanges) {
    const std::string path = dir.File("a.pch");
    WriteFile(path, "old");
    ASSERT_EQ(::link(path.c_str(), dir.File("b.pch").c_str()), 0);
    FakeFileSystem fs;
    // Only the reservation fails. Writes would still succeed, so the old content survives only if
    // the rewrite stops at this point.
    fs.fail = [](const test::FileSystemCall& call, std::size_t) {
        return call.kind == Kind::Reserve ? ENOSPC : 0;
    };
    const FileReplaceFailure failure = ExpectFailure(path, "new");
    EXPECT_EQ(failure.stage, Stage::Write);
    EXPECT_EQ(failure.error, ENOSPC);
    EXPECT_TRUE(failure.recoveryCopy.empty());
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_TRUE(RecoveryCopies().empty());
    // Each 3-byte content takes one write, so a third write would mean that the file itself had
    // been touched.
    EXPECT_EQ(fs.Count(Kind::Write), 2) << "the new content and the recovery copy only";
}

TEST_F(FileReplaceTest, inPlaceWithoutARecoveryFolder_leavesTheFileAlone) {
    const std::string path = dir.File("a.pch");
    WriteFile(path, "old");
    ASSERT_EQ(::link(path.c_str(), dir.File("b.pch").c_str()), 0);
    // A regular file in the place of a folder stops root too, which permission bits would not do.
    WriteFile(dir.File("blocked"), "a file where the state folder should be");
    test::ScopedEnvironment state("XDG_STATE_HOME", dir.File("blocked").c_str());
    const FileReplaceFailure failure = ExpectFailure(path, "new");
    EXPECT_EQ(failure.stage, Stage::Recovery);
    // With no copy made, recoveryCopy names the folder that could not be used.
    EXPECT_EQ(failure.recoveryCopy, dir.File("blocked/kestrum/recovery"));
    EXPECT_EQ(ReadFile(path), "old");
}

TEST(RecoveryFolderTest, followsTheStateFolderOfTheUser) {
    {
        test::ScopedEnvironment state("XDG_STATE_HOME", "/var/state");
        EXPECT_EQ(RecoveryFolder(), "/var/state/kestrum/recovery");
    }
    test::ScopedEnvironment home("HOME", "/home/me");
    // A null, an empty or a relative value is passed over in favour of the folder under HOME. The
    // cast gives the list one element type; with a bare nullptr it could not be deduced.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/state"}) {
        test::ScopedEnvironment state("XDG_STATE_HOME", ignored);
        EXPECT_EQ(RecoveryFolder(), "/home/me/.local/state/kestrum/recovery");
    }
}

// ---------------------------------------------------------------- changed meanwhile

TEST_F(FileReplaceTest, fileChangedSinceItWasRead_isLeftAsTheOtherWriterLeftIt) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old\r\n");
    const FileIdentity read = RegularFile::Open(path).Identity();
    // The file grows from 5 to 31 bytes, so the two states differ even where the clock behind the
    // file times is coarse.
    WriteFile(path, "old\r\nappended by someone else\r\n");

    const FileReplaceFailure failure = ExpectFailure([&] {
        // The request carries the path, a function that writes the content, the identity the file
        // must still have, and what to do with a link at the end of the path.
        ReplaceFile({path, [](TextSink& out) { out.Write("new"); }, read, FinalLink::Follow});
    });
    EXPECT_EQ(failure.stage, Stage::Changed);
    EXPECT_EQ(ReadFile(path), "old\r\nappended by someone else\r\n");
    EXPECT_EQ(HiddenFileCount(dir.Path()), 0);
}

TEST_F(FileReplaceTest, fileReplacedByALinkSinceItWasRead_isNotFollowed) {
    const std::string path = dir.File("patch.pch");
    WriteFile(path, "old");
    const FileIdentity read = RegularFile::Open(path, FinalLink::Refuse).Identity();
    WriteFile(dir.File("elsewhere"), "someone else's file");
    ::unlink(path.c_str());
    // symlink does not overwrite an existing name, hence the unlink before it.
    ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);

    const FileReplaceFailure failure = ExpectFailure([&] {
        ReplaceFile({path, [](TextSink& out) { out.Write("new"); }, read, FinalLink::Refuse});
    });
    EXPECT_EQ(failure.stage, Stage::Changed);
    // Following the link would have written "new" here, into a file the caller never read.
    EXPECT_EQ(ReadFile(dir.File("elsewhere")), "someone else's file");
}

} // namespace
} // namespace kestrum
