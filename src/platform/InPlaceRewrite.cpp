// Rewriting a file in place, for when a rename would change what the file is.
// The order of the steps is what keeps the user's bytes: the new content is
// made and the old content copied to the recovery folder before a byte of the
// file changes, and the space is reserved before the first byte is written.

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;

namespace {

using namespace replace_steps;

// Copies all bytes of `from`, from its start, into `to`. A failure to read is
// reported as `readStage`.
void CopyBytes(int from, TextSink& to, Stage readStage, const std::string& recoveryCopy) {
    std::string block(256 * 1024, '\0');
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(readStage, errno, recoveryCopy);
        if (got == 0)
            return;
        to.Write(std::string_view(block.data(), static_cast<std::size_t>(got)));
        offset += got;
    }
}

// A file in the recovery folder without a name, gone when it is closed: the
// new content waits there until the old is safe.
FileDescriptor CreateScratchFile(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.IsOpen())
        return fd;
    std::string name = folder + "/.new-XXXXXX"; // a file system without unnamed files
    fd = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.IsOpen())
        Fail(Stage::Recovery, errno, folder);
    ::unlink(name.c_str());
    return fd;
}

// The copy of the old bytes, removed again unless it is kept.
class RecoveryCopy {
public:
    RecoveryCopy(const std::string& folder, const std::string& name, int original) {
        std::string stem = name;
        if (stem.size() > 200)
            stem.resize(200);
        path_ = folder + "/" + stem + ".XXXXXX";
        FileDescriptor fd(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd.IsOpen())
            Fail(Stage::Recovery, errno, folder + "/" + stem);
        created_ = true;
        try {
            DescriptorSink sink(fd.Get());
            CopyBytes(original, sink, Stage::Recovery, path_);
            if (FileSystem::Current().SyncData(fd.Get()) != 0 || fd.Close() != 0)
                Fail(Stage::Recovery, errno, path_);
            FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folderFd.IsOpen() || FileSystem::Current().SyncFolder(folderFd.Get()) != 0)
                Fail(Stage::Recovery, errno, path_);
        } catch (FileReplaceFailure& failure) {
            failure.stage = Stage::Recovery; // nothing of the file has changed
            failure.recoveryCopy = path_;
            throw;
        }
    }
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;
    ~RecoveryCopy() {
        if (created_ && !kept_)
            ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    // From here on the old bytes may be nowhere else.
    void Keep() { kept_ = true; }
    void Remove() {
        kept_ = false;
        ::unlink(path_.c_str());
        created_ = false;
    }

private:
    std::string path_;
    bool created_ = false;
    bool kept_ = false;
};

// A file system that cannot reserve space still takes the rewrite; only an
// answer that the space is not there stops it.
bool ReservationRefused(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

std::string RecoveryFolder() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user != nullptr ? user->pw_dir : "";
        }
        base = std::string(home) + "/.local/state";
    }
    return base + "/kestrum/recovery";
}

namespace replace_steps {

void RewriteInPlace(const Target& target, const ContentWriter& write,
                    const std::optional<FileIdentity>& expected) {
    FileDescriptor file(
        ::open(target.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!file.IsOpen())
        Fail(Stage::CheckTarget, errno);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        Fail(Stage::CheckTarget, errno);
    if (status.st_dev != target.status.st_dev || status.st_ino != target.status.st_ino)
        Fail(Stage::Changed, 0);
    CheckUnchanged(file.Get(), expected);

    const std::string folder = RecoveryFolder();
    if (!MakeFolders(folder))
        Fail(Stage::Recovery, errno, folder);
    FileDescriptor newContent = CreateScratchFile(folder);
    try {
        DescriptorSink sink(newContent.Get());
        write(sink);
    } catch (FileReplaceFailure& failure) {
        failure.stage = Stage::Recovery; // the recovery folder is full, not the file's disk
        failure.recoveryCopy = folder;
        throw;
    }
    const off_t newSize = ::lseek(newContent.Get(), 0, SEEK_END);

    RecoveryCopy copy(folder, NamePart(target.path), file.Get());
    // Checked before the reservation, which sets the file's times itself.
    CheckUnchanged(file.Get(), expected);
    FileSystem& fs = FileSystem::Current();
    if (fs.Reserve(file.Get(), newSize) != 0 && ReservationRefused(errno))
        Fail(Stage::Write, errno);

    copy.Keep();
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        Fail(Stage::Write, errno, copy.Path());
    DescriptorSink sink(file.Get(), copy.Path());
    CopyBytes(newContent.Get(), sink, Stage::Write, copy.Path());
    if (::ftruncate(file.Get(), newSize) != 0)
        Fail(Stage::Write, errno, copy.Path());
    if (fs.SyncData(file.Get()) != 0)
        Fail(Stage::Commit, errno, copy.Path());
    copy.Remove();
}

} // namespace replace_steps

} // namespace kestrum
