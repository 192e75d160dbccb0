#include "platform/ReplacementBatch.h"

#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;
using namespace replace_steps;

namespace {

// A new file that waits for its group, written and on its way to the disk.
struct WaitingFile {
    NewFile file;
    std::string target;
    std::optional<FileIdentity> expected;
    std::optional<timespec> changed; // a move: when the target's status last changed
    std::string leaves;              // a move: the folder the file leaves
    ReplacementBatch::Done done;
    dev_t device = 0;      // where the new file is
    ino_t targetInode = 0; // the file it replaces (on the same device)
    // Its file system refused to write it out on its own: it is synced alone.
    bool syncAlone = false;
    // A moved file, whose data were on the disk before the batch began.
    bool existing = false;
    std::optional<FileReplaceFailure> failure;
    KeptEntry kept; // what the request's keeper kept of the target
};

// What committing a group came to: how many files have their outcome (all,
// unless a failure stopped the rest), how long the part that grows with the
// group took, and the folders renamed into whose syncs are still to come.
struct CommitResult {
    std::size_t settled = 0;
    std::chrono::steady_clock::duration sizedPartTook{};
    std::vector<std::string> foldersLeft;
};

} // namespace

// The part of a commit that grows with its group (waiting for the files to be
// written out, renaming them) should take no longer than this: a window that
// stops or closes waits for a commit. Where it takes longer (a slow disk, a
// file system that frees blocks slowly), the groups are made smaller, and
// grow again once that part is quick. The syncs are left out of the measure:
// they take what the disk takes whatever the group's size (far longer while
// another program writes), and smaller groups would only mean more of them.
constexpr auto kCommitGoal = std::chrono::milliseconds(100);
constexpr std::size_t kLeastGroup = 8;

struct ReplacementBatch::Group {
    OnFailure policy;
    Commits commits;
    std::size_t most; // the size asked for
    std::size_t size; // the size now
    std::vector<WaitingFile> waiting;

    void Adjust(std::chrono::steady_clock::duration sizedPartTook) {
        if (sizedPartTook > kCommitGoal)
            size = std::max(size / 2, std::min(kLeastGroup, most));
        else if (sizedPartTook < kCommitGoal / 4)
            size = std::min(size * 2, most);
    }
};

// A group being committed on a thread of its own. The future is last, so that
// it is waited for before the files are let go. The commit never changes a
// file's device and target inode: Awaits reads them meanwhile.
struct ReplacementBatch::InFlight {
    std::vector<WaitingFile> waiting;
    // Set by the owner that commits the next group at once: the folders
    // renamed into are synced once for both groups, after the renames of both.
    std::atomic<bool> leaveFolders = false;
    std::future<CommitResult> result;
};

ReplacementBatch::ReplacementBatch(OnFailure policy, Commits commits, std::size_t groupSize)
    : group_(std::make_unique<Group>(Group{policy,
                                           commits,
                                           std::max<std::size_t>(groupSize, 1),
                                           std::max<std::size_t>(groupSize, 1),
                                           {}})) {}

// The group being committed is waited for (InFlight) before the batch goes.
ReplacementBatch::~ReplacementBatch() = default;

std::size_t ReplacementBatch::Waiting() const {
    return group_->waiting.size();
}

bool ReplacementBatch::Awaits(const FileIdentity& file) const {
    const auto holdsTheFile = [&file](const std::vector<WaitingFile>& group) {
        return std::any_of(group.begin(), group.end(), [&file](const WaitingFile& waiting) {
            return waiting.targetInode != 0 && waiting.device == file.device &&
                   waiting.targetInode == file.inode;
        });
    };
    return holdsTheFile(group_->waiting) || (inFlight_ && holdsTheFile(inFlight_->waiting));
}

void ReplacementBatch::Add(const ReplaceRequest& request, Done done) {
    try {
        Target target = InspectTarget(request);
        std::optional<NewFile> file;
        if (!MustRewriteInPlace(target))
            file = CreateBesideTarget(target, [this] { Commit(); });
        if (!file) {
            RewriteInPlaceKept(request, target);
            done(nullptr);
            return;
        }
        DescriptorSink sink(file->Descriptor().Get());
        request.write(sink);
        // The disk starts on the new bytes while the next files are converted;
        // the commit only waits for what is left.
        const bool syncAlone = FileSystem::Current().StartWriteout(file->Descriptor().Get()) != 0;
        struct stat status = target.status; // the new file is in the same folder
        if (!target.exists)
            ::fstat(file->Descriptor().Get(), &status);
        KeptEntry kept(request, target, ReplacementKeeper::How::Rename);
        group_->waiting.push_back({std::move(*file),
                                   target.path,
                                   request.expected,
                                   std::nullopt,
                                   {},
                                   std::move(done),
                                   status.st_dev,
                                   target.exists ? target.status.st_ino : 0,
                                   syncAlone,
                                   false,
                                   {},
                                   std::move(kept)});
    } catch (const FileReplaceFailure& failure) {
        done(&failure);
        return;
    }
    if (Waiting() >= group_->size)
        CommitFullGroup();
}

void ReplacementBatch::AddMove(const MoveRequest& request, Done done) {
    FileDescriptor fd(::open(request.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0) {
        const FileReplaceFailure failure{Stage::Create, errno, {}};
        done(&failure);
        return;
    }
    // Its data were made durable long ago, nearly always; what may be left
    // of them is handed to the disk before the rename, and the folders'
    // syncs flush the disk's cache after it.
    const bool syncAlone = FileSystem::Current().StartWriteout(fd.Get()) != 0;
    group_->waiting.push_back({NewFile::Existing(request.from, std::move(fd)),
                               request.to,
                               request.expected,
                               request.changed,
                               FolderOf(request.from),
                               std::move(done),
                               status.st_dev,
                               request.expected.inode,
                               syncAlone,
                               true,
                               {},
                               {}});
    if (Waiting() >= group_->size)
        CommitFullGroup();
}

namespace {

// The answer of a file system that does not do the call at all, as opposed
// to a disk that failed it.
bool Refused(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ESPIPE;
}

int Descriptor(const WaitingFile& file) {
    return file.file.Descriptor().Get();
}

void SyncAlone(WaitingFile& file) {
    if (FileSystem::Current().SyncData(Descriptor(file)) != 0)
        file.failure = FileReplaceFailure{Stage::Commit, errno, {}};
}

// Each file synced on its own, several at once: the disk and the file system
// merge the flushes of syncs that wait together, which a sequence of them
// would each pay for in full.
void SyncEach(const std::vector<WaitingFile*>& files) {
    constexpr std::size_t kMostAtOnce = 32;
    std::atomic<std::size_t> next = 0;
    const auto syncTheNext = [&] {
        for (std::size_t at; (at = next++) < files.size();)
            SyncAlone(*files[at]);
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 1; i < std::min(files.size(), kMostAtOnce); ++i)
            helpers.emplace_back(syncTheNext);
    } catch (const std::system_error&) {
        // No thread to be had: the syncs are only slower.
    }
    syncTheNext();
    for (std::thread& helper : helpers)
        helper.join();
}

// Waits until every new file's bytes are on the disk. A failure to write them
// out is the file's failure; a file system that refuses the wait has its file
// synced alone.
void WaitForWriteout(std::vector<WaitingFile>& waiting) {
    FileSystem& fs = FileSystem::Current();
    for (WaitingFile& file : waiting) {
        if (file.syncAlone || fs.WaitForWriteout(Descriptor(file)) == 0)
            continue;
        if (Refused(errno))
            file.syncAlone = true;
        else
            file.failure = FileReplaceFailure{Stage::Commit, errno, {}};
    }
}

// A keeper of the group's originals, with its own files that must be on disk
// before the renames.
struct KeeperFiles {
    ReplacementKeeper* keeper = nullptr;
    std::vector<int> files; // the one it changed last at the end
    bool onDisk = false;    // made durable by the group's one sync
};

std::vector<KeeperFiles> KeepersOf(const std::vector<WaitingFile>& waiting) {
    std::vector<KeeperFiles> keepers;
    for (const WaitingFile& file : waiting) {
        ReplacementKeeper* keeper = file.kept.Keeper();
        if (keeper != nullptr &&
            std::none_of(keepers.begin(), keepers.end(),
                         [keeper](const KeeperFiles& known) { return known.keeper == keeper; }))
            keepers.push_back({keeper, keeper->FilesToWriteOut()});
    }
    return keepers;
}

KeeperFiles* KeeperOf(const ReplacementKeeper* keeper, std::vector<KeeperFiles>& keepers) {
    const auto found =
        std::find_if(keepers.begin(), keepers.end(),
                     [keeper](const KeeperFiles& known) { return known.keeper == keeper; });
    return found == keepers.end() ? nullptr : &*found;
}

// True when the keeper's files are on `device` and written out, so that the
// group's one sync there covers them too.
bool WrittenOutOn(const KeeperFiles& keeper, dev_t device) {
    FileSystem& fs = FileSystem::Current();
    for (const int fd : keeper.files) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_dev != device)
            return false;
    }
    return !keeper.files.empty() &&
           std::all_of(keeper.files.begin(), keeper.files.end(),
                       [&fs](int fd) { return fs.WaitForWriteout(fd) == 0; });
}

// Makes the data of the new files, written out by now, durable, each file
// system's at once: where its metadata go to the disk in order, one sync of
// the file written out last flushes the disk's cache and, with it, every file
// written out before; elsewhere every file is synced (SyncEach). The keeper of
// the file written out last changed its record after that file: where the
// keeper's files are on the same disk, its record is the one synced, and the
// keeper's files are durable with the group's. A group of one syncs its file
// alone. Where the one sync fails, each file is synced on its own, so that the
// failure is found where it is. A moved file is only waited for: its data
// were durable before (see AddMove).
void MakeDataDurable(std::vector<WaitingFile>& waiting, std::vector<KeeperFiles>& keepers) {
    FileSystem& fs = FileSystem::Current();
    std::vector<dev_t> devices;
    for (const WaitingFile& file : waiting) {
        if (std::find(devices.begin(), devices.end(), file.device) == devices.end())
            devices.push_back(file.device);
    }
    for (const dev_t device : devices) {
        std::vector<WaitingFile*> files;
        bool oneSyncCovers = true;
        for (WaitingFile& file : waiting) {
            if (file.device != device || file.failure || (file.existing && !file.syncAlone))
                continue;
            files.push_back(&file);
            oneSyncCovers = oneSyncCovers && !file.syncAlone;
        }
        if (files.empty())
            continue;
        oneSyncCovers = oneSyncCovers && fs.OneSyncCoversOthers(Descriptor(*files.back()));
        if (oneSyncCovers) {
            KeeperFiles* riding = KeeperOf(files.back()->kept.Keeper(), keepers);
            if (riding != nullptr && (riding->onDisk || !WrittenOutOn(*riding, device)))
                riding = nullptr;
            const int last = riding ? riding->files.back() : Descriptor(*files.back());
            if (fs.SyncData(last) == 0) {
                if (riding != nullptr)
                    riding->onDisk = true;
                continue;
            }
        }
        SyncEach(files);
    }
}

// The folders, each once even when named in more than one way ("a/" and "/x/a/").
std::vector<std::string> FoldersToSync(const std::vector<std::string>& folders) {
    std::vector<std::string> distinct;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : folders) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) {
            const auto id = std::make_pair(status.st_dev, status.st_ino);
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
        }
        distinct.push_back(folder);
    }
    return distinct;
}

// What the keepers kept of the group is on disk before the first rename. When
// it cannot be, no file of the group is replaced: each fails with the reason.
void MakeKeptDurable(std::vector<WaitingFile>& waiting, const std::vector<KeeperFiles>& keepers) {
    try {
        for (const KeeperFiles& keeper : keepers) {
            if (keeper.onDisk)
                keeper.keeper->DurableWithTheGroup(keeper.files);
            else
                keeper.keeper->MakeDurable();
        }
    } catch (const FileReplaceFailure& failure) {
        for (WaitingFile& file : waiting) {
            if (!file.failure)
                file.failure = failure;
        }
    }
}

// Renames each new file whose data are durable over its target, in the order
// they were added; returns how many files have their outcome (all, unless a
// failure stopped the rest), and the folders renamed into.
std::size_t RenameInOrder(std::vector<WaitingFile>& waiting, ReplacementBatch::OnFailure policy,
                          std::vector<std::string>& folders) {
    std::size_t settled = 0;
    for (WaitingFile& file : waiting) {
        ++settled;
        if (!file.failure) {
            try {
                if (file.existing)
                    ExchangeOver(file.file, file.target, file.expected, file.changed);
                else
                    RenameOver(file.file, file.target, file.expected);
                for (const std::string& folder : {FolderOf(file.target), file.leaves}) {
                    if (!folder.empty() &&
                        std::find(folders.begin(), folders.end(), folder) == folders.end())
                        folders.push_back(folder);
                }
            } catch (const FileReplaceFailure& failure) {
                file.failure = failure;
            }
        }
        if (file.failure && policy == ReplacementBatch::OnFailure::StopTheRest)
            break;
    }
    return settled;
}

// The files of a group that have their outcome, renamed into `folders`.
struct RenamedGroup {
    std::vector<WaitingFile>* waiting = nullptr;
    std::size_t settled = 0;
};

// Syncs each folder after its last rename; a failure there is the failure of
// every file renamed into it. Then the keepers are told of each file replaced.
void SyncFolders(const std::vector<std::string>& folders, const std::vector<RenamedGroup>& groups) {
    for (const std::string& folder : FoldersToSync(folders)) {
        const int error = SyncFolder(folder);
        if (error == 0)
            continue;
        for (const RenamedGroup& group : groups) {
            for (std::size_t i = 0; i < group.settled; ++i) {
                WaitingFile& file = (*group.waiting)[i];
                if (!file.failure && (FolderOf(file.target) == folder || file.leaves == folder))
                    file.failure = FileReplaceFailure{Stage::Commit, error, {}};
            }
        }
    }
    for (const RenamedGroup& group : groups) {
        for (std::size_t i = 0; i < group.settled; ++i) {
            WaitingFile& file = (*group.waiting)[i];
            if (!file.failure)
                file.kept.Left(file.target);
        }
    }
}

// The first part of a commit: the new files' data durable, with what their
// keepers kept where one sync covers both. It may go on while the group
// before is still being renamed: the two syncs then often come to one.
struct DurableData {
    std::chrono::steady_clock::duration writeoutTook{};
    std::vector<KeeperFiles> keepers;
};

DurableData MakeGroupDataDurable(std::vector<WaitingFile>& waiting) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    WaitForWriteout(waiting);
    DurableData data{Clock::now() - start, KeepersOf(waiting)};
    MakeDataDurable(waiting, data.keepers);
    return data;
}

// The rest of a commit but the folders' syncs, once the group before has its
// names. Neither part calls a file's Done: either may run on the committing
// thread.
CommitResult RenameGroup(std::vector<WaitingFile>& waiting, DurableData data,
                         ReplacementBatch::OnFailure policy) {
    using Clock = std::chrono::steady_clock;
    MakeKeptDurable(waiting, data.keepers);
    std::vector<std::string> folders;
    CommitResult result;
    const auto renamesStart = Clock::now();
    result.settled = RenameInOrder(waiting, policy, folders);
    result.sizedPartTook = data.writeoutTook + (Clock::now() - renamesStart);
    result.foldersLeft = std::move(folders);
    return result;
}

// No rename comes before its new file's data are durable, and every folder is
// synced after its last rename: after a power cut at any moment each target
// holds all of its old bytes or all of its new ones; what a keeper kept of the
// originals is durable before the first of them loses its name (its names, on
// a file system that writes name changes in order, no later than the renames).
// Runs on the committing thread: it calls no file's Done. The folders are
// synced unless `leaveFolders` says by then that the owner syncs them.
CommitResult CommitGroup(std::vector<WaitingFile>& waiting, ReplacementBatch::OnFailure policy,
                         const std::atomic<bool>& leaveFolders) {
    DurableData data = MakeGroupDataDurable(waiting);
    CommitResult result = RenameGroup(waiting, std::move(data), policy);
    if (!leaveFolders)
        SyncFolders(std::exchange(result.foldersLeft, {}), {{&waiting, result.settled}});
    return result;
}

void TellDone(std::vector<WaitingFile>& waiting, std::size_t settled) {
    for (std::size_t i = 0; i < settled; ++i)
        waiting[i].done(waiting[i].failure ? &*waiting[i].failure : nullptr);
}

bool AnyFailed(const std::vector<WaitingFile>& waiting, std::size_t settled) {
    return std::any_of(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(settled),
                       [](const WaitingFile& file) { return file.failure.has_value(); });
}

} // namespace

void ReplacementBatch::Commit() {
    if (group_->waiting.empty()) {
        FinishCommitInFlight();
        return;
    }
    // The group's data go to the disk while the group before is committed
    // beside, and the folders of both are synced once after the renames of
    // both: a run that ends or stops waits for about one sync of data and one
    // of its folders, not two of each.
    if (inFlight_)
        inFlight_->leaveFolders = true;
    DurableData data = MakeGroupDataDurable(group_->waiting);
    const std::unique_ptr<InFlight> before = std::move(inFlight_);
    CommitResult beforeResult;
    std::vector<std::string> folders;
    std::vector<RenamedGroup> renamed;
    if (before) {
        beforeResult = before->result.get();
        group_->Adjust(beforeResult.sizedPartTook);
        folders = std::move(beforeResult.foldersLeft);
        renamed.push_back({&before->waiting, beforeResult.settled});
        if (group_->policy == OnFailure::StopTheRest &&
            AnyFailed(before->waiting, beforeResult.settled))
            group_->waiting.clear(); // its files come after the failure
    }
    std::vector<WaitingFile> waiting = std::exchange(group_->waiting, {});
    CommitResult result;
    if (!waiting.empty()) {
        result = RenameGroup(waiting, std::move(data), group_->policy);
        group_->Adjust(result.sizedPartTook);
        folders.insert(folders.end(), result.foldersLeft.begin(), result.foldersLeft.end());
        renamed.push_back({&waiting, result.settled});
    }
    SyncFolders(folders, renamed);
    if (before)
        TellDone(before->waiting, beforeResult.settled);
    TellDone(waiting, result.settled);
}

void ReplacementBatch::CommitFullGroup() {
    if (group_->commits == Commits::InTurn) {
        Commit();
        return;
    }
    FinishCommitInFlight();
    if (group_->waiting.empty())
        return; // dropped after a failure of the group before
    auto flight = std::make_unique<InFlight>();
    flight->waiting = std::exchange(group_->waiting, {});
    try {
        flight->result =
            std::async(std::launch::async, [flight = flight.get(), policy = group_->policy] {
                return CommitGroup(flight->waiting, policy, flight->leaveFolders);
            });
    } catch (const std::system_error&) {
        // No thread to be had: this group is committed in turn.
        group_->waiting = std::move(flight->waiting);
        Commit();
        return;
    }
    inFlight_ = std::move(flight);
}

// The files of the group committed beside are told their outcomes here, on
// the owner's thread. Where a failure stopped that group, the group gathered
// since is dropped too: its files come after the failure.
void ReplacementBatch::FinishCommitInFlight() {
    if (!inFlight_)
        return;
    const std::unique_ptr<InFlight> flight = std::move(inFlight_);
    const CommitResult result = flight->result.get();
    group_->Adjust(result.sizedPartTook);
    TellDone(flight->waiting, result.settled);
    if (group_->policy == OnFailure::StopTheRest && AnyFailed(flight->waiting, result.settled))
        group_->waiting.clear();
}

} // namespace kestrum
