// A rewrite in place cut short at any step, by a kill or a power cut, leaves
// the file whole at the next start: its old content or its new, never a mix,
// and nothing of the rewrite's own behind. What a live rewrite of another
// program has under way is left alone.

#include "common/FakeFileSystem.h"
#include "common/TestFiles.h"
#include "platform/FileReplace.h"
#include "platform/InterruptedRewrites.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <utime.h>

namespace kestrum {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Counts the file system's calls and ends the process, as SIGKILL does, at
// the one chosen; writes go through in small pieces so that a kill can land
// in the middle of each.
class KillingFileSystem : public FileSystem {
public:
    // A killAt of 0 never matches, because the count is raised before it is compared and so starts
    // at 1. Such a run only counts the calls.
    explicit KillingFileSystem(long killAt) : killAt_(killAt) {}
    long calls = 0;

    // Like the other overrides, this counts before it passes the call on. A kill at step n
    // therefore finds n - 1 calls done and the nth not begun.
    long ReadAt(int fd, char* data, unsigned long size, off_t offset) override {
        Step();
        return FileSystem::ReadAt(fd, data, size, offset);
    }
    long Write(int fd, const char* data, unsigned long size) override {
        Step();
        // At most 64 KiB go through at once, so 300 KiB take 5 writes and 400 KiB take 7. The
        // caller has to carry on after a short count.
        return FileSystem::Write(fd, data, std::min(size, 64ul * 1024));
    }
    int Rename(const char* from, const char* to) override {
        Step();
        return FileSystem::Rename(from, to);
    }
    int SyncData(int fd) override {
        Step();
        return FileSystem::SyncData(fd);
    }
    int SyncFolder(int fd) override {
        Step();
        return FileSystem::SyncFolder(fd);
    }
    int Reserve(int fd, off_t size) override {
        Step();
        return FileSystem::Reserve(fd, size);
    }

private:
    // SIGKILL cannot be caught: no destructor, handler or clean-up of the rewrite runs, and the
    // recovery has only what is on disk to go by.
    void Step() {
        if (++calls == killAt_)
            ::kill(::getpid(), SIGKILL);
    }
    long killAt_;
    // Makes this object the file system in use for as long as it lives. It comes last so that the
    // counters are set before a call can arrive.
    Override override_{*this};
};

// Fills size bytes with one letter and puts a line feed at 0, 100, 200 and so on. Two contents
// made with different letters cannot be mixed without it showing.
std::string Content(char fill, std::size_t size) {
    std::string text(size, fill);
    for (std::size_t at = 0; at < size; at += 100)
        text[at] = '\n';
    return text;
}

class InterruptedRewriteTest : public testing::Test {
protected:
    // Only names the state folder. The rewrite makes the folders it needs; tests that plant notes
    // by hand create them first.
    InterruptedRewriteTest() : state_("XDG_STATE_HOME", dir.File("state").c_str()) {}

    std::string Recovery() const { return dir.File("state/kestrum/recovery"); }
    // Skips just "." and "..", so hidden leftovers are listed too. A folder that does not exist
    // gives an empty list.
    std::vector<std::string> RecoveryFiles() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(Recovery().c_str())) {
            while (const dirent* entry = ::readdir(d)) {
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            }
            ::closedir(d);
        }
        return names;
    }

    // A patch with a second hard link, which is rewritten in place.
    std::string LinkedFile(const std::string& content) const {
        const std::string path = dir.File("big.pch");
        WriteFile(path, content);
        ::link(path.c_str(), dir.File("other name.pch").c_str());
        return path;
    }

    // Rewrites `path` in a child that is killed at its `killAt`th call to the
    // file system; the number of calls it made when it was not killed.
    long RewriteKilledAt(const std::string& path, const std::string& content, long killAt) {
        // Output still in the buffers would be copied into the child by fork.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            KillingFileSystem fs(killAt);
            try {
                ReplaceFileContents(path, content);
            } catch (...) {
                // An exception ends the child with status 2, which the callers' checks turn down
                // both as a number of steps and as a kill.
                std::_Exit(2);
            }
            // An exit status holds 8 bits, so the count is capped at 250 instead of wrapping
            // round. _Exit runs no destructors; the child's copy of dir must not clear the
            // parent's folder away.
            std::_Exit(fs.calls > 250 ? 250 : static_cast<int>(fs.calls));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // -1 stands for a child ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir;
    test::ScopedEnvironment state_;
};

TEST_F(InterruptedRewriteTest, killAtEveryStep_leavesTheWholeOldOrTheWholeNewContent) {
    const std::string old = Content('o', 300 * 1024);
    // Longer than the old content, so putting the old bytes back over a finished or partly
    // finished rewrite must also shorten the file.
    const std::string fresh = Content('n', 400 * 1024);
    const std::string path = LinkedFile(old);
    // A first run without a kill finds out how many steps there are to stop at.
    const long steps = RewriteKilledAt(path, fresh, 0);
    ASSERT_GT(steps, 10);
    // The count is capped at 250, so a value below it is the true number.
    ASSERT_LT(steps, 250);
    for (long killAt = 1; killAt <= steps; ++killAt) {
        // The earlier run left its own result behind; each round starts from the old content
        // again.
        WriteFile(path, old);
        ASSERT_EQ(RewriteKilledAt(path, fresh, killAt), -1) << "killed at step " << killAt;
        const std::vector<std::string> told = RecoverInterruptedRewrites();
        const std::string now = ReadFile(path);
        EXPECT_TRUE(now == old || now == fresh) << "killed at step " << killAt;
        EXPECT_EQ(ReadFile(dir.File("other name.pch")), now);
        // Notes without an intent are old enough to go only after a while;
        // a later start removes them then.
        for (const std::string& name : RecoveryFiles()) {
            const std::string note = Recovery() + "/" + name;
            // Sets both times to one second after the epoch, which stands in for waiting until the
            // notes are old.
            const utimbuf longAgo{1, 1};
            ::utime(note.c_str(), &longAgo);
        }
        // The first recovery already dealt with the file, so the second has nothing to tell and
        // only clears away what is left.
        EXPECT_TRUE(RecoverInterruptedRewrites().empty());
        EXPECT_TRUE(RecoveryFiles().empty()) << "killed at step " << killAt;
        // An empty list passes. When something is told, it must be that the old content was put
        // back.
        for (const std::string& sentence : told)
            EXPECT_EQ(sentence, path + " was being rewritten when Kestrum was stopped: its old "
                                       "content was put back.");
    }
}

TEST_F(InterruptedRewriteTest, rewriteOfALiveProgram_isLeftAlone) {
    const std::string path = LinkedFile("old");
    ::mkdir(dir.File("state").c_str(), 0700);
    ::mkdir(dir.File("state/kestrum").c_str(), 0700);
    ::mkdir(Recovery().c_str(), 0700);
    // The files of one rewrite share this stem and differ in their suffix.
    const std::string stem = Recovery() + "/big.pch.AbCdEf";
    WriteFile(stem + ".old", "old");
    WriteFile(stem + ".new", "new");
    WriteFile(stem + ".intent", "Kestrum rewrite in place 1\n" + path + "\t0\t0\n");
    WriteFile(path, "ne"); // half written
    // The held lock marks the rewrite as alive. flock belongs to the open file, not the process,
    // so a second open of the note meets the lock even from this same process.
    const int lock = ::open((stem + ".intent").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_TRUE(RecoverInterruptedRewrites().empty());
    EXPECT_EQ(ReadFile(path), "ne");
    EXPECT_EQ(RecoveryFiles().size(), 3u);
    ::close(lock);
}

TEST_F(InterruptedRewriteTest, fileReplacedSinceTheCrash_keepsItsNewOwnerAndTheOldBytesStay) {
    const std::string path = LinkedFile("old");
    ::mkdir(dir.File("state").c_str(), 0700);
    ::mkdir(dir.File("state/kestrum").c_str(), 0700);
    ::mkdir(Recovery().c_str(), 0700);
    const std::string stem = Recovery() + "/big.pch.AbCdEf";
    // Taken before the file is removed, because the note has to name the device and inode of the
    // original.
    struct stat status {};
    ::stat(path.c_str(), &status);
    WriteFile(stem + ".old", "old");
    WriteFile(stem + ".intent", "Kestrum rewrite in place 1\n" + path + "\t" +
                                    std::to_string(status.st_dev) + "\t" +
                                    std::to_string(status.st_ino) + "\n");
    ::unlink(path.c_str());
    // The second hard link still holds the old inode, so the new file cannot be given the same
    // number and is told apart from the original.
    WriteFile(path, "someone else's file");
    const std::vector<std::string> told = RecoverInterruptedRewrites();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], path +
                           " was being rewritten when Kestrum was stopped, and has been "
                           "replaced or removed since: its old content is kept in " +
                           stem + ".");
    EXPECT_EQ(ReadFile(path), "someone else's file");
    // The copy loses its ".old" suffix. Under the bare stem it no longer counts as a note, which
    // is why the next recovery says nothing and leaves it.
    EXPECT_EQ(ReadFile(stem), "old");
    EXPECT_EQ(RecoveryFiles(), std::vector<std::string>{"big.pch.AbCdEf"});
    EXPECT_TRUE(RecoverInterruptedRewrites().empty()) << "told once";
}

TEST_F(InterruptedRewriteTest, onlyOurOwnOldNotes_areRemoved) {
    ::mkdir(dir.File("state").c_str(), 0700);
    ::mkdir(dir.File("state/kestrum").c_str(), 0700);
    ::mkdir(Recovery().c_str(), 0700);
    const utimbuf longAgo{1, 1};
    // The first three are old and end in .new, .old or .part, so they go. The next two are just as
    // old but lack such an ending, and the last has one but is too recent.
    for (const char* name : {"a.pch.X1.new", "a.pch.X1.old", "b.pch.X2.part", "kept.pch.X3",
                             "notes.txt", "fresh.pch.X4.old"}) {
        WriteFile(Recovery() + "/" + name, "bytes");
        if (std::string(name).find("fresh") == std::string::npos)
            ::utime((Recovery() + "/" + name).c_str(), &longAgo);
    }
    EXPECT_TRUE(RecoverInterruptedRewrites().empty());
    auto left = RecoveryFiles();
    // readdir gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fresh.pch.X4.old", "kept.pch.X3", "notes.txt"}));
}

TEST_F(InterruptedRewriteTest, writeFailingPartWay_putsTheOldContentBackAtOnce) {
    const std::string path = LinkedFile("the old content, long enough to be cut\r\n");
    test::FakeFileSystem fs;
    fs.chunk = 4;
    int failures = 0;
    fs.fail = [&](const test::FileSystemCall& call, std::size_t written) {
        // The counter comes last in the condition and is raised only for writes that would fail.
        // The first one does, after 8 bytes; the later ones pass, so the old bytes can be put
        // back.
        return call.kind == test::FileSystemCall::Kind::Write && call.path == path &&
                       written >= 8 && failures++ == 0
                   ? EIO
                   : 0;
    };
    try {
        ReplaceFileContents(path, "a new content\r\n");
        ADD_FAILURE() << "the rewrite did not fail";
    } catch (const FileReplaceFailure& failure) {
        EXPECT_EQ(failure.stage, FileReplaceFailure::Stage::Write);
        // A recovery copy is named only when the file could not be restored.
        EXPECT_TRUE(failure.recoveryCopy.empty()) << "the file is whole: nothing to name";
    }
    EXPECT_EQ(ReadFile(path), "the old content, long enough to be cut\r\n");
    EXPECT_TRUE(RecoveryFiles().empty());
}

} // namespace
} // namespace kestrum
