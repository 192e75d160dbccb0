#include "platform/UndoRuns.h"

#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/InPlaceCopy.h"
#include "platform/JournalRecords.h"
#include "platform/ReplaceSteps.h"
#include "platform/ReplacementBatch.h"
#include "platform/UndoJournal.h"
#include "support/Error.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace records = journal_records;

namespace {

// A run's folder with its journal open; locked when `Lock` says so.
class RunFolder {
public:
    explicit RunFolder(std::string id) : id_(std::move(id)), folder_(UndoFolder() + "/" + id_) {
        journal_ = FileDescriptor(
            ::open(JournalPath().c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    }

    bool Exists() const { return journal_.IsOpen(); }
    // False while another program writes or undoes the run.
    bool Lock() { return ::flock(journal_.Get(), LOCK_EX | LOCK_NB) == 0; }
    std::optional<records::Journal> Read() const {
        try {
            return records::Parse(RegularFile::Open(JournalPath()).ReadAll());
        } catch (const FileReadFailure&) {
            return std::nullopt;
        }
    }
    void Append(const std::string& line) {
        replace_steps::DescriptorSink sink(journal_.Get());
        sink.Write(line);
    }
    bool Sync() { return ::fdatasync(journal_.Get()) == 0; }

    std::string Original(int number) const { return folder_ + "/" + records::OriginalName(number); }
    std::uint64_t Bytes() const {
        std::uint64_t bytes = 0;
        ForEachFile([&](const std::string& path) {
            struct stat status {};
            if (::lstat(path.c_str(), &status) == 0)
                bytes += static_cast<std::uint64_t>(status.st_size);
        });
        return bytes;
    }
    void Remove() {
        ForEachFile([](const std::string& path) { ::unlink(path.c_str()); });
        ::rmdir(folder_.c_str());
    }
    const std::string& Id() const { return id_; }

private:
    std::string JournalPath() const { return folder_ + "/" + records::kJournalName; }

    template <class Visit> void ForEachFile(Visit&& visit) const {
        DIR* dir = ::opendir(folder_.c_str());
        if (dir == nullptr)
            return;
        std::vector<std::string> paths;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                paths.push_back(folder_ + "/" + entry->d_name);
        }
        ::closedir(dir);
        for (const std::string& path : paths)
            visit(path);
    }

    std::string id_;
    std::string folder_;
    FileDescriptor journal_;
};

// The ids of the runs kept, oldest first.
std::vector<std::string> RunIds() {
    std::vector<long> numbers;
    if (DIR* dir = ::opendir(UndoFolder().c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && number > 0)
                numbers.push_back(number);
        }
        ::closedir(dir);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> ids;
    for (const long number : numbers)
        ids.push_back(std::to_string(number));
    return ids;
}

// What a run's folder takes: as its journal says once the run ended, which is
// far cheaper than a look at each of thousands of files; counted anew once an
// undo put files back.
std::uint64_t BytesOf(const RunFolder& run, const std::optional<records::Journal>& journal) {
    if (journal && journal->ended && journal->bytes && !journal->undone &&
        std::none_of(journal->entries.begin(), journal->entries.end(),
                     [](const records::Entry& entry) { return entry.undone; }))
        return *journal->bytes;
    return run.Bytes();
}

RunSummary Summarise(const RunFolder& run, const records::Journal& journal) {
    RunSummary summary;
    summary.id = run.Id();
    summary.began = journal.began;
    summary.what = journal.what;
    summary.files = static_cast<int>(std::count_if(journal.entries.begin(), journal.entries.end(),
                                                   [](const auto& e) { return !e.dropped; }));
    summary.bytes = BytesOf(run, journal);
    summary.ended = journal.ended;
    summary.undone = journal.undone;
    return summary;
}

// Whether an original may be renamed into `folder` over `file`: the folder
// takes new names from us, and no sticky bit forbids it.
bool FolderTakesRename(const std::string& folder, const struct stat& file) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return false;
    const uid_t user = ::geteuid();
    return (status.st_mode & S_ISVTX) == 0 || user == 0 || user == file.st_uid ||
           user == status.st_uid;
}

// Puts the entries of one run back, and tells each file's outcome in the order
// of the run's files, a file put back only once that is durable.
//
// A file replaced by a rename gets its own old inode back by a rename, kept
// in the run's folder by a hard link ("linked"), where nothing else links
// either file and its folder takes the rename: the originals' data made
// durable, the renames made, then each folder synced once, as a conversion's
// group. The two swap names where the file system allows: the converted file
// stays in the run's folder, and goes with the run when it is dropped, as the
// original would have; removing a file can cost far more than renaming it (a
// mount that discards freed blocks at once frees each on its own). Anywhere
// else (a file hard-linked, a folder we may not write, an original kept as a
// copy, on another file system or cloned) the original's bytes are copied
// back, as a conversion writes.
//
// An entry is marked undone once its file is back for good; the originals
// copied back are removed only once the journal says so on disk. An undo cut
// short (killed, or a power cut) thus leaves each file converted, and its
// original kept, or back: a second undo finds it back by its inode or by its
// bytes, and says so.
class Undoing {
public:
    Undoing(RunFolder& run, const std::function<void(const UndoStep&)>& step)
        : run_(run), step_(step) {}

    void Entry(const records::Entry& entry) {
        if (entry.dropped)
            return;
        if (entry.undone) {
            RemoveLater(run_.Original(entry.number)); // left by an undo cut short
            return;
        }
        const std::size_t slot = told_ + waiting_.size();
        waiting_.emplace_back();
        Settle(entry, slot, true);
        SettleThoseThatCannotMove();
    }

    void Commit() {
        batch_.Commit();
        while (!cannotMove_.empty()) {
            SettleThoseThatCannotMove();
            batch_.Commit();
        }
    }

    // Once the journal's records are on disk.
    void RemoveOriginalsPutBack() {
        for (const std::string& path : removeLater_)
            ::unlink(path.c_str());
        removeLater_.clear();
    }

    const UndoCounts& Counts() const { return counts_; }

private:
    struct Postponed {
        records::Entry entry;
        std::size_t slot;
    };

    void Settle(const records::Entry& entry, std::size_t slot, bool mayMove) {
        struct stat now {};
        const bool there = ::lstat(entry.path.c_str(), &now) == 0;
        if (!entry.left) {
            LeftBehind(entry, slot, there && StillTheOriginal(entry, now));
            return;
        }
        if (!there || !(records::LeftIdentity::Of(now) == *entry.left)) {
            if (there && BackAlready(entry, now)) {
                MarkUndone(entry);
                RemoveLater(run_.Original(entry.number));
                Tell(slot,
                     {UndoStep::Outcome::Restored, entry.path, entry.path + " was put back."});
                return;
            }
            ChangedSince(entry, slot);
            return;
        }
        if (mayMove && MayRenameBack(entry, now))
            RenameBack(entry, slot, now);
        else
            PutBack(entry, slot, now);
    }

    // The run was cut short between keeping the original and recording what
    // it left: only a file that is still its original is known not to be ours.
    void LeftBehind(const records::Entry& entry, std::size_t slot, bool stillTheOriginal) {
        if (stillTheOriginal) {
            Tell(slot, {UndoStep::Outcome::NotReplaced, entry.path,
                        entry.path + " was not converted by that run: left as it is."});
            return;
        }
        ChangedSince(entry, slot);
    }

    void ChangedSince(const records::Entry& entry, std::size_t slot) {
        Tell(slot, {UndoStep::Outcome::ChangedSince, entry.path,
                    entry.path + " changed since it was converted: left as it is."});
    }

    bool StillTheOriginal(const records::Entry& entry, const struct stat& now) const {
        FileDescriptor original(::open(run_.Original(entry.number).c_str(), O_RDONLY | O_CLOEXEC));
        FileDescriptor file(
            ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat kept {};
        if (!original.IsOpen() || !file.IsOpen() || ::fstat(original.Get(), &kept) != 0)
            return false;
        return (kept.st_dev == now.st_dev && kept.st_ino == now.st_ino) ||
               replace_steps::SameBytes(original.Get(), file.Get());
    }

    // Whether an undo cut short put the file back already: renamed back (its
    // own old inode), or copied back (the original's bytes).
    bool BackAlready(const records::Entry& entry, const struct stat& now) const {
        if (!S_ISREG(now.st_mode))
            return false;
        if (entry.linked && entry.linked->Is(now))
            return true;
        FileDescriptor original(::open(run_.Original(entry.number).c_str(), O_RDONLY | O_CLOEXEC));
        struct stat kept {};
        if (!original.IsOpen() || ::fstat(original.Get(), &kept) != 0 ||
            kept.st_size != now.st_size)
            return false;
        FileDescriptor file(
            ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return file.IsOpen() && replace_steps::SameBytes(original.Get(), file.Get());
    }

    // The file's own old inode can take its place again, and be what the file
    // is (mode, owner, links) as a copy would.
    bool MayRenameBack(const records::Entry& entry, const struct stat& now) {
        if (!entry.linked || now.st_nlink != 1)
            return false;
        struct stat kept {};
        if (::lstat(run_.Original(entry.number).c_str(), &kept) != 0 || !S_ISREG(kept.st_mode) ||
            !entry.linked->Is(kept) || kept.st_nlink != 1 || kept.st_dev != now.st_dev)
            return false;
        if (kept.st_uid != now.st_uid || kept.st_gid != now.st_gid ||
            (kept.st_mode & 07777) != (now.st_mode & 07777))
            return false;
        const std::string folder = FolderOf(entry.path);
        if (folder != lastFolder_ || now.st_uid != lastOwner_) {
            lastFolder_ = folder;
            lastOwner_ = now.st_uid;
            lastFolderTakesRename_ = FolderTakesRename(folder, now);
        }
        return lastFolderTakesRename_;
    }

    void RenameBack(const records::Entry& entry, std::size_t slot, const struct stat& now) {
        const MoveRequest request{run_.Original(entry.number), entry.path, FileIdentity::Of(now),
                                  now.st_ctim};
        batch_.AddMove(request, [this, entry, slot](const FileReplaceFailure* failure) {
            if (failure == nullptr) {
                MarkUndone(entry);
                Tell(slot,
                     {UndoStep::Outcome::Restored, entry.path, entry.path + " was put back."});
            } else if (failure->stage == FileReplaceFailure::Stage::Changed) {
                ChangedSince(entry, slot);
            } else if (RenameRefused(*failure)) {
                // Another file system under the same device, a folder's
                // rights changed meanwhile: the bytes are copied instead.
                cannotMove_.push_back({entry, slot});
            } else {
                Tell(slot,
                     {UndoStep::Outcome::Failed, entry.path,
                      "Cannot put back " + entry.path + ": " + std::strerror(failure->error)});
            }
        });
    }

    static bool RenameRefused(const FileReplaceFailure& failure) {
        return failure.stage == FileReplaceFailure::Stage::Create || failure.error == EXDEV ||
               failure.error == EACCES || failure.error == EPERM;
    }

    void SettleThoseThatCannotMove() {
        while (!cannotMove_.empty()) {
            const Postponed postponed = std::move(cannotMove_.front());
            cannotMove_.pop_front();
            Settle(postponed.entry, postponed.slot, false);
        }
    }

    void PutBack(const records::Entry& entry, std::size_t slot, const struct stat& now) {
        const std::string original = run_.Original(entry.number);
        ReplaceRequest request;
        request.path = entry.path;
        request.expected = FileIdentity::Of(now);
        request.link = FinalLink::Refuse;
        request.write = [original](TextSink& out) {
            FileDescriptor from(::open(original.c_str(), O_RDONLY | O_CLOEXEC));
            if (!from.IsOpen())
                throw FileReplaceFailure{FileReplaceFailure::Stage::Write, errno, {}};
            replace_steps::CopyFileBytes(from.Get(), out, FileReplaceFailure::Stage::Write, {});
        };
        batch_.Add(request, [this, entry, slot, original](const FileReplaceFailure* failure) {
            if (failure == nullptr) {
                MarkUndone(entry);
                RemoveLater(original);
                Tell(slot,
                     {UndoStep::Outcome::Restored, entry.path, entry.path + " was put back."});
            } else if (failure->stage == FileReplaceFailure::Stage::Changed) {
                ChangedSince(entry, slot);
            } else {
                Tell(slot,
                     {UndoStep::Outcome::Failed, entry.path,
                      "Cannot put back " + entry.path + ": " + std::strerror(failure->error)});
            }
        });
    }

    void MarkUndone(const records::Entry& entry) {
        run_.Append(records::UndoneEntry(entry.number));
    }

    void RemoveLater(const std::string& original) { removeLater_.push_back(original); }

    // Settles the file in its slot, and tells every outcome that no earlier
    // file waits before.
    void Tell(std::size_t slot, UndoStep step) {
        waiting_[slot - told_] = std::move(step);
        while (!waiting_.empty() && waiting_.front()) {
            const UndoStep settled = std::move(*waiting_.front());
            waiting_.pop_front();
            ++told_;
            Count(settled);
            step_(settled);
        }
    }

    void Count(const UndoStep& step) {
        switch (step.outcome) {
        case UndoStep::Outcome::Restored:
            ++counts_.restored;
            break;
        case UndoStep::Outcome::Failed:
            ++counts_.failed;
            break;
        default:
            ++counts_.leftAlone;
        }
    }

    RunFolder& run_;
    const std::function<void(const UndoStep&)>& step_;
    ReplacementBatch batch_;
    UndoCounts counts_;
    std::deque<std::optional<UndoStep>> waiting_; // the outcomes not yet told, in order
    std::size_t told_ = 0;                        // the slot of waiting_.front()
    std::deque<Postponed> cannotMove_;
    std::vector<std::string> removeLater_;
    std::string lastFolder_;
    uid_t lastOwner_ = 0;
    bool lastFolderTakesRename_ = false;
};

} // namespace

std::vector<RunSummary> ListRuns() {
    std::vector<RunSummary> runs;
    for (const std::string& id : RunIds()) {
        const RunFolder run(id);
        if (const auto journal = run.Read())
            runs.push_back(Summarise(run, *journal));
    }
    std::reverse(runs.begin(), runs.end());
    return runs;
}

std::string NewestRun() {
    const std::vector<std::string> ids = RunIds();
    return ids.empty() ? std::string() : ids.back();
}

UndoCounts UndoRun(const std::string& id, const std::function<void(const UndoStep&)>& step,
                   const std::function<bool()>& stop) {
    // A run's name is its folder's number: any other name, a path above all,
    // names no run.
    const bool number = !id.empty() && std::all_of(id.begin(), id.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    if (!number)
        throw Error("There is no run " + id + " to undo.");
    RunFolder run(id);
    const auto journal = run.Exists() ? run.Read() : std::nullopt;
    if (!journal)
        throw Error("There is no run " + id + " to undo.");
    if (!run.Lock())
        throw Error("Run " + id + " is being written or undone by another Kestrum.");
    if (journal->undone)
        throw Error("Run " + id + " was undone already.");
    Undoing undoing(run, step);
    for (const records::Entry& entry : journal->entries) {
        if (stop && stop())
            break;
        undoing.Entry(entry);
    }
    undoing.Commit();
    if (!(stop && stop()))
        run.Append(records::UndoneRun());
    // The originals copied back go only once the journal says so on disk.
    if (run.Sync())
        undoing.RemoveOriginalsPutBack();
    return undoing.Counts();
}

void PruneRuns(const JournalLimits& limits, const std::string& newest) noexcept try {
    std::vector<std::string> ids = RunIds();
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes;
    for (const std::string& id : ids) {
        const RunFolder run(id);
        sizes.push_back(BytesOf(run, run.Read()));
        total += sizes.back();
    }
    auto count = static_cast<long>(ids.size());
    // Oldest first; a run begun after `newest` (by this program beside, or by
    // another) may still be making its folder, and is newer anyway.
    for (std::size_t at = 0; at < ids.size() && ids[at] != newest; ++at) {
        if (count <= limits.runs && total <= limits.bytes)
            return;
        RunFolder run(ids[at]);
        if (run.Exists() && !run.Lock())
            continue; // being written or undone
        run.Remove();
        total -= sizes[at];
        --count;
    }
} catch (...) {
}

} // namespace kestrum
