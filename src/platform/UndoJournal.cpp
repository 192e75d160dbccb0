/*
 * Keeps the originals of replaced files in a numbered folder per run, beside a journal of records
 * that tells an undo what was done. Begin makes and locks the run, Keep stores an original and
 * appends its record, and the copies are then synced by MakeDurable, or by the caller through
 * FilesToWriteOut and DurableWithTheGroup. Left or Dropped closes each entry, and End writes the
 * totals. The public methods share one mutex; Append and the OrRefuse methods do not take it
 * themselves.
 */
#include "platform/UndoJournal.h"

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/InPlaceCopy.h"
#include "platform/JournalRecords.h"
#include "platform/ProgramPaths.h"
#include "platform/ReplaceSteps.h"
#include "platform/UndoRuns.h"
#include "support/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace records = journal_records;

namespace {

[[noreturn]] void Refuse(const std::string& what, int error) {
    throw JournalRefused(what, error);
}

// What the keeper's callers are told: the file is not replaced, for want of
// the copy that would undo it (ReplacementKeeper).
[[noreturn]] void RefuseTheFile(const JournalRefused& refused) {
    throw FileReplaceFailure{FileReplaceFailure::Stage::Recovery, refused.Code(), refused.Folder()};
}

// The number after the highest run kept; runs are folders named by number.
long NextRunNumber(const std::string& folder) {
    // Names that are not wholly a number are skipped: folders 3, 12 and 7x give 13. An empty or
    // unreadable folder gives 1.
    long highest = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && number > highest)
                highest = number;
        }
        ::closedir(dir);
    }
    return highest + 1;
}

bool SameFile(const struct stat& status, const FileIdentity& original) {
    return FileIdentity::Of(status) == original;
}

void SyncFolderOrRefuse(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen() || FileSystem::Current().SyncFolder(fd.Get()) != 0)
        Refuse(folder, errno);
}

} // namespace

std::string UndoFolder() {
    return UserStateFolder() + "/kestrum/undo";
}

std::unique_ptr<UndoJournal> UndoJournal::Begin(const std::string& what) {
    const std::string undo = UndoFolder();
    if (!MakeFolders(undo))
        Refuse(undo, errno);
    // The number found is only a first guess; mkdir decides, since it fails for a folder that
    // exists. If 13 was taken meanwhile, 14 is tried.
    for (long number = NextRunNumber(undo);; ++number) {
        const std::string id = std::to_string(number);
        const std::string folder = undo + "/" + id;
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue; // another program began a run meanwhile
            Refuse(undo, errno);
        }
        // The lock belongs to this open descriptor, which the run object takes over, so it is held
        // until that object is destroyed.
        FileDescriptor journal(::open((folder + "/" + records::kJournalName).c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!journal.IsOpen() || ::flock(journal.Get(), LOCK_EX) != 0)
            Refuse(folder, errno);
        std::unique_ptr<UndoJournal> run(new UndoJournal(id, folder, std::move(journal)));
        run->Append({records::HeadingAndRun(std::time(nullptr), what)});
        return run;
    }
}

UndoJournal::UndoJournal(std::string id, std::string folder, FileDescriptor journal)
    : id_(std::move(id)), folder_(std::move(folder)), journal_(std::move(journal)) {}

UndoJournal::~UndoJournal() {
    // Also true when every entry was dropped. The rmdir takes only an empty folder, so it relies
    // on Dropped having unlinked the originals.
    if (!ended_ && live_ == 0) {
        // Nothing was replaced: there is nothing to undo.
        ::unlink((folder_ + "/" + records::kJournalName).c_str());
        ::rmdir(folder_.c_str());
    }
}

// Writes without syncing; a failed write becomes a JournalRefused that names the run's folder.
void UndoJournal::Append(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        replace_steps::DescriptorSink sink(journal_.Get());
        try {
            sink.Write(line);
        } catch (const FileReplaceFailure& failure) {
            Refuse(folder_, failure.error);
        }
    }
}

// The base class is built first, so the message reads folder before it is moved from.
JournalRefused::JournalRefused(std::string folder, int error)
    : Error("Cannot keep the originals for undo in " + folder + ": " + std::strerror(error)),
      folder_(std::move(folder)), code_(error) {}

// Only JournalRefused is translated here; the Changed failure of KeepByCopy passes through as it
// is.
int UndoJournal::Keep(const std::string& path, const FileIdentity& original, How how) {
    const std::lock_guard lock(mutex_);
    try {
        return KeepOrRefuse(path, original, how);
    } catch (const JournalRefused& refused) {
        RefuseTheFile(refused);
    }
}

int UndoJournal::KeepOrRefuse(const std::string& path, const FileIdentity& original, How how) {
    // Entries count from 1, and a number is spent even when keeping the file then fails.
    const int entry = ++entries_;
    const std::string kept = folder_ + "/" + records::OriginalName(entry);
    bool linked = false;
    struct stat status {};
    // A link costs no copying but shares the file's bytes, so it serves only where a rename leaves
    // the old file untouched; a rewrite in place would change the kept original too. The identity
    // is checked after linking, because the path may have come to name another file. Where linking
    // fails, as across file systems, a copy is made.
    if (how == How::Rename && ::link(path.c_str(), kept.c_str()) == 0) {
        linked = ::lstat(kept.c_str(), &status) == 0 && SameFile(status, original);
        if (!linked)
            ::unlink(kept.c_str()); // the name leads to another file now
    }
    if (!linked)
        KeepByCopy(path, original, kept);
    // One write for both records: the journal costs a run no more calls.
    Append({linked ? records::Kept(entry, path) +
                         records::Linked(entry, {status.st_dev, status.st_ino})
                   : records::Kept(entry, path)});
    // Slot entry - 1 holds the size. If entry 3 failed, entry 4 grows the list from 2 to 4 and
    // leaves a 0 for entry 3.
    keptSizes_.resize(static_cast<std::size_t>(entry));
    keptSizes_.back() = original.size;
    ++live_;
    return entry;
}

void UndoJournal::KeepByCopy(const std::string& path, const FileIdentity& original,
                             const std::string& kept) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO.
    // The identity is then checked on the descriptor, so the file checked is the file copied.
    FileDescriptor from(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!from.IsOpen() || ::fstat(from.Get(), &status) != 0)
        Refuse(folder_, errno);
    if (!SameFile(status, original))
        throw FileReplaceFailure{FileReplaceFailure::Stage::Changed, 0, {}};
    FileDescriptor to(::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!to.IsOpen())
        Refuse(folder_, errno);
    // A clone shares the data blocks where the file system can do it; otherwise the bytes are
    // copied.
    if (::ioctl(to.Get(), FICLONE, from.Get()) != 0) {
        try {
            replace_steps::DescriptorSink sink(to.Get());
            replace_steps::CopyFileBytes(from.Get(), sink, FileReplaceFailure::Stage::Recovery,
                                         kept);
        } catch (const FileReplaceFailure& failure) {
            ::unlink(kept.c_str());
            Refuse(folder_, failure.error);
        }
    }
    // The copy stays open, not yet synced, until MakeDurable or DurableWithTheGroup lets it go.
    unsynced_.push_back(std::move(to));
}

void UndoJournal::MakeDurable() {
    const std::lock_guard lock(mutex_);
    try {
        MakeDurableOrRefuse();
    } catch (const JournalRefused& refused) {
        RefuseTheFile(refused);
    }
}

void UndoJournal::MakeDurableOrRefuse() {
    FileSystem& fs = FileSystem::Current();
    // Copies are synced before the journal that names them, and the folder last, for the names in
    // it. If a sync fails, the list is kept whole, so another call syncs every copy again.
    for (FileDescriptor& copy : unsynced_) {
        if (fs.SyncData(copy.Get()) != 0)
            Refuse(folder_, errno);
    }
    unsynced_.clear();
    if (fs.SyncData(journal_.Get()) != 0)
        Refuse(folder_, errno);
    SyncFolderOrRefuse(folder_);
}

// The descriptors still belong to the journal, so the caller must not close them. The journal's
// own comes last, even when no copy waits.
std::vector<int> UndoJournal::FilesToWriteOut() const {
    const std::lock_guard lock(mutex_);
    std::vector<int> files;
    for (const FileDescriptor& copy : unsynced_)
        files.push_back(copy.Get());
    files.push_back(journal_.Get());
    return files;
}

void UndoJournal::DurableWithTheGroup(const std::vector<int>& files) {
    const std::lock_guard lock(mutex_);
    // Copies kept after the list was taken are not in it and stay waiting. The journal's
    // descriptor matches no copy and remains open.
    std::erase_if(unsynced_, [&files](const FileDescriptor& copy) {
        return std::find(files.begin(), files.end(), copy.Get()) != files.end();
    });
}

void UndoJournal::Left(int entry, const std::string& path) noexcept {
    const std::lock_guard lock(mutex_);
    struct stat status {};
    // The record describes what stands at the path now, so this must be called after the
    // replacement is in place.
    if (::lstat(path.c_str(), &status) != 0)
        return; // gone already: nothing could be put back there
    try {
        Append({records::Left(entry, records::LeftIdentity::Of(status))});
    } catch (const JournalRefused&) {
        // The file is converted and durable; without its record an undo
        // takes it for one the run never replaced, and leaves it converted.
        ++unrecorded_;
    }
}

void UndoJournal::Dropped(int entry) {
    const std::lock_guard lock(mutex_);
    ::unlink((folder_ + "/" + records::OriginalName(entry)).c_str());
    // The size becomes 0 rather than being erased, so the slots of later entries do not shift and
    // End's sum leaves this one out.
    keptSizes_.at(static_cast<std::size_t>(entry - 1)) = 0;
    Append({records::Dropped(entry)});
    --live_;
}

void UndoJournal::End() {
    const std::lock_guard lock(mutex_);
    if (live_ == 0)
        return; // the destructor removes the run
    struct stat journal {};
    ::fstat(journal_.Get(), &journal);
    // A journal of 500 bytes with kept sizes 1000, 0 and 2000 gives 3500; the two records appended
    // next are not counted.
    std::uint64_t bytes = static_cast<std::uint64_t>(journal.st_size);
    for (const off_t size : keptSizes_)
        bytes += static_cast<std::uint64_t>(size);
    Append({records::Bytes(bytes), records::Ended()});
    if (FileSystem::Current().SyncData(journal_.Get()) != 0)
        Refuse(folder_, errno);
    // Set only once the records are synced. If End throws before this, live_ is above 0, so the
    // destructor still leaves the run in place.
    ended_ = true;
}

} // namespace kestrum
