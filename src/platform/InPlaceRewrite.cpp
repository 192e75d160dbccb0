// Rewriting a file in place, for when a rename would change what the file is.
// The order of the steps is what keeps the user's bytes: the new content is
// made and the old content copied to the recovery folder before a byte of the
// file changes, the space is reserved before the first byte is written, and
// a note of what is under way is on disk before that byte (RewriteNotes.h),
// so that a rewrite cut short by a crash is put right at the next start.

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/InPlaceCopy.h"
#include "platform/ProgramPaths.h"
#include "platform/ReplaceSteps.h"
#include "platform/RewriteNotes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;

namespace {

using namespace replace_steps;

// The notes of one rewrite in the recovery folder, removed again unless the
// file could not be made whole.
class Notes {
public:
    Notes(const std::string& folder, const std::string& name) : folder_(folder) {
        std::string stem = name;
        if (stem.size() > 200)
            stem.resize(200);
        std::string path = folder + "/" + stem + ".XXXXXX" + std::string(rewrite_notes::kNew);
        newContent_ = FileDescriptor(
            ::mkostemps(path.data(), static_cast<int>(rewrite_notes::kNew.size()), O_CLOEXEC));
        if (!newContent_.IsOpen())
            Fail(Stage::Recovery, errno, folder + "/" + stem);
        stem_ = path.substr(0, path.size() - rewrite_notes::kNew.size());
    }
    Notes(const Notes&) = delete;
    Notes& operator=(const Notes&) = delete;
    ~Notes() {
        if (!kept_)
            Remove();
    }

    int NewContent() const { return newContent_.Get(); }
    std::string Old() const { return stem_ + std::string(rewrite_notes::kOld); }

    // Copies every old byte and makes the copy durable; the file is untouched.
    void KeepOld(int original) {
        FileDescriptor fd(::open(Old().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.IsOpen())
            Fail(Stage::Recovery, errno, Old());
        try {
            DescriptorSink sink(fd.Get());
            CopyFileBytes(original, sink, Stage::Recovery, Old());
            if (FileSystem::Current().SyncData(fd.Get()) != 0 || fd.Close() != 0)
                Fail(Stage::Recovery, errno, Old());
        } catch (FileReplaceFailure& failure) {
            failure.stage = Stage::Recovery; // nothing of the file has changed
            failure.recoveryCopy = Old();
            throw;
        }
    }

    // Puts the note of what is rewritten on disk, its name last, and holds its
    // lock until the notes are removed.
    void RecordIntent(const rewrite_notes::Intent& intent) {
        const std::string part = stem_ + ".part";
        intent_ = FileDescriptor(::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!intent_.IsOpen())
            Fail(Stage::Recovery, errno, Old());
        FileSystem& fs = FileSystem::Current();
        try {
            if (::flock(intent_.Get(), LOCK_EX) != 0)
                Fail(Stage::Recovery, errno, Old());
            DescriptorSink sink(intent_.Get(), Old());
            sink.Write(rewrite_notes::FormatIntent(intent));
            if (fs.SyncData(intent_.Get()) != 0)
                Fail(Stage::Recovery, errno, Old());
        } catch (...) {
            ::unlink(part.c_str());
            throw;
        }
        if (fs.Rename(part.c_str(), Intent().c_str()) != 0) {
            const int error = errno;
            ::unlink(part.c_str());
            Fail(Stage::Recovery, error, Old());
        }
        FileDescriptor folderFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folderFd.IsOpen() || fs.SyncFolder(folderFd.Get()) != 0)
            Fail(Stage::Recovery, errno, Old());
    }

    // The file may now hold neither content: the notes stay for the next start.
    void Keep() { kept_ = true; }

    // The note of the intent goes last: without it the other two mean nothing.
    void Remove() {
        ::unlink((stem_ + std::string(rewrite_notes::kNew)).c_str());
        ::unlink(Old().c_str());
        if (intent_.IsOpen())
            ::unlink(Intent().c_str());
        intent_.Close();
        kept_ = false;
    }

private:
    std::string Intent() const { return stem_ + std::string(rewrite_notes::kIntent); }

    std::string folder_;
    std::string stem_;
    FileDescriptor newContent_;
    FileDescriptor intent_;
    bool kept_ = false;
};

// A file system that cannot reserve space still takes the rewrite; only an
// answer that the space is not there stops it.
bool ReservationRefused(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

std::string RecoveryFolder() {
    return UserStateFolder() + "/kestrum/recovery";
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
    Notes notes(folder, LastPart(target.path));
    try {
        DescriptorSink sink(notes.NewContent());
        write(sink);
    } catch (FileReplaceFailure& failure) {
        failure.stage = Stage::Recovery; // the recovery folder is full, not the file's disk
        failure.recoveryCopy = folder;
        throw;
    }
    const off_t newSize = ::lseek(notes.NewContent(), 0, SEEK_END);

    notes.KeepOld(file.Get());
    // Checked before the reservation, which sets the file's times itself.
    CheckUnchanged(file.Get(), expected);
    if (FileSystem::Current().Reserve(file.Get(), newSize) != 0 && ReservationRefused(errno))
        Fail(Stage::Write, errno);

    notes.RecordIntent({target.path, status.st_dev, status.st_ino});
    notes.Keep();
    try {
        OverwriteInPlace(file.Get(), notes.NewContent(), notes.Old());
    } catch (FileReplaceFailure& failure) {
        // Put back at once where the old bytes can be written again; else the
        // next start tries, and the error names where they are.
        if (RestoreInPlace(file.Get(), notes.Old())) {
            notes.Remove();
            failure.recoveryCopy.clear();
        }
        throw;
    }
    notes.Remove();
}

} // namespace replace_steps

} // namespace kestrum
