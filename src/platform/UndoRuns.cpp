#include "platform/UndoRuns.h"

#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/InPlaceCopy.h"
#include "platform/JournalRecords.h"
#include "platform/ReplaceSteps.h"
#include "platform/ReplacementBatch.h"
#include "platform/UndoJournal.h"
#include "support/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    void Sync() { ::fdatasync(journal_.Get()); }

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

// Puts the entries of one run back.
class Undoing {
public:
    Undoing(RunFolder& run, const std::function<void(const UndoStep&)>& step)
        : run_(run), step_(step) {}

    void Entry(const records::Entry& entry) {
        if (entry.dropped || entry.undone)
            return;
        struct stat now {};
        const bool there = ::lstat(entry.path.c_str(), &now) == 0;
        if (!entry.left) {
            LeftBehind(entry, there && StillTheOriginal(entry, now));
            return;
        }
        if (!there || !(records::LeftIdentity::Of(now) == *entry.left)) {
            Tell({UndoStep::Outcome::ChangedSince, entry.path,
                  entry.path + " changed since it was converted: left as it is."});
            return;
        }
        PutBack(entry, now);
    }

    void Commit() { batch_.Commit(); }
    const UndoCounts& Counts() const { return counts_; }

private:
    // The run was cut short between keeping the original and recording what
    // it left: only a file that is still its original is known not to be ours.
    void LeftBehind(const records::Entry& entry, bool stillTheOriginal) {
        if (stillTheOriginal) {
            Tell({UndoStep::Outcome::NotReplaced, entry.path,
                  entry.path + " was not converted by that run: left as it is."});
            return;
        }
        Tell({UndoStep::Outcome::ChangedSince, entry.path,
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

    void PutBack(const records::Entry& entry, const struct stat& now) {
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
        batch_.Add(request, [this, entry, original](const FileReplaceFailure* failure) {
            if (failure == nullptr) {
                run_.Append(records::UndoneEntry(entry.number));
                ::unlink(original.c_str());
                Tell({UndoStep::Outcome::Restored, entry.path, entry.path + " was put back."});
            } else if (failure->stage == FileReplaceFailure::Stage::Changed) {
                Tell({UndoStep::Outcome::ChangedSince, entry.path,
                      entry.path + " changed since it was converted: left as it is."});
            } else {
                Tell({UndoStep::Outcome::Failed, entry.path,
                      "Cannot put back " + entry.path + ": " + std::strerror(failure->error)});
            }
        });
    }

    void Tell(const UndoStep& step) {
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
        step_(step);
    }

    RunFolder& run_;
    const std::function<void(const UndoStep&)>& step_;
    ReplacementBatch batch_;
    UndoCounts counts_;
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
    run.Sync();
    return undoing.Counts();
}

void PruneRuns(const JournalLimits& limits, const std::string& newest) {
    std::vector<std::string> ids = RunIds();
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes;
    for (const std::string& id : ids) {
        const RunFolder run(id);
        sizes.push_back(BytesOf(run, run.Read()));
        total += sizes.back();
    }
    auto count = static_cast<long>(ids.size());
    for (std::size_t at = 0; at < ids.size(); ++at) {
        if (count <= limits.runs && total <= limits.bytes)
            return;
        if (ids[at] == newest)
            continue;
        RunFolder run(ids[at]);
        if (run.Exists() && !run.Lock())
            continue; // being written or undone
        run.Remove();
        total -= sizes[at];
        --count;
    }
}

} // namespace kestrum
