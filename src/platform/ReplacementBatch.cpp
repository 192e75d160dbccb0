#include "platform/ReplacementBatch.h"

#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;
using namespace replace_steps;

struct ReplacementBatch::Group {
    struct Waiting {
        NewFile file;
        std::string target;
        std::optional<FileIdentity> expected;
        Done done;
        dev_t device = 0;      // where the new file is
        ino_t targetInode = 0; // the file it replaces (on the same device)
        std::optional<FileReplaceFailure> failure;
    };

    OnFailure policy;
    std::size_t size;
    std::vector<Waiting> waiting;
};

ReplacementBatch::ReplacementBatch(OnFailure policy, std::size_t groupSize)
    : group_(std::make_unique<Group>(Group{policy, std::max<std::size_t>(groupSize, 1), {}})) {}

ReplacementBatch::~ReplacementBatch() = default;

std::size_t ReplacementBatch::Waiting() const {
    return group_->waiting.size();
}

bool ReplacementBatch::Awaits(const FileIdentity& file) const {
    return std::any_of(group_->waiting.begin(), group_->waiting.end(), [&](const auto& waiting) {
        return waiting.targetInode != 0 && waiting.device == file.device &&
               waiting.targetInode == file.inode;
    });
}

void ReplacementBatch::Add(const ReplaceRequest& request, Done done) {
    try {
        Target target = InspectTarget(request);
        std::optional<NewFile> file;
        if (!MustRewriteInPlace(target))
            file = CreateBesideTarget(target, [this] { Commit(); });
        if (!file) {
            RewriteInPlace(target, request.write, request.expected);
            done(nullptr);
            return;
        }
        DescriptorSink sink(file->Descriptor().Get());
        request.write(sink);
        struct stat status = target.status; // the new file is in the same folder
        if (!target.exists)
            ::fstat(file->Descriptor().Get(), &status);
        group_->waiting.push_back({std::move(*file),
                                   target.path,
                                   request.expected,
                                   std::move(done),
                                   status.st_dev,
                                   target.exists ? target.status.st_ino : 0,
                                   {}});
    } catch (const FileReplaceFailure& failure) {
        done(&failure);
        return;
    }
    if (Waiting() >= group_->size)
        Commit();
}

namespace {

// Syncs the data of every new file: one sync of each file system they are on
// (a group of one syncs its file alone). Where a file system's sync fails, each
// of its files is synced on its own, so that the failure is found where it is.
template <class WaitingList> void SyncData(WaitingList& waiting) {
    FileSystem& fs = FileSystem::Current();
    auto syncEach = [&fs](auto& file) {
        if (fs.SyncData(file.file.Descriptor().Get()) != 0)
            file.failure = FileReplaceFailure{Stage::Commit, errno, {}};
    };
    if (waiting.size() == 1) {
        syncEach(waiting.front());
        return;
    }
    std::vector<dev_t> synced;
    for (auto& file : waiting) {
        if (std::find(synced.begin(), synced.end(), file.device) != synced.end())
            continue;
        synced.push_back(file.device);
        if (fs.SyncFileSystem(file.file.Descriptor().Get()) == 0)
            continue;
        for (auto& other : waiting) {
            if (other.device == file.device)
                syncEach(other);
        }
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

} // namespace

void ReplacementBatch::Commit() {
    std::vector<Group::Waiting> waiting = std::move(group_->waiting);
    group_->waiting.clear();
    if (waiting.empty())
        return;
    SyncData(waiting);

    std::size_t settled = 0; // the files whose outcome is reported
    std::vector<std::string> folders;
    for (Group::Waiting& file : waiting) {
        ++settled;
        if (!file.failure) {
            try {
                RenameOver(file.file, file.target, file.expected);
                const std::string folder = FolderOf(file.target);
                if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back(folder);
            } catch (const FileReplaceFailure& failure) {
                file.failure = failure;
            }
        }
        if (file.failure && group_->policy == OnFailure::StopTheRest)
            break;
    }
    for (const std::string& folder : FoldersToSync(folders)) {
        if (const int error = SyncFolder(folder)) {
            for (std::size_t i = 0; i < settled; ++i) {
                if (!waiting[i].failure && FolderOf(waiting[i].target) == folder)
                    waiting[i].failure = FileReplaceFailure{Stage::Commit, error, {}};
            }
        }
    }
    for (std::size_t i = 0; i < settled; ++i)
        waiting[i].done(waiting[i].failure ? &*waiting[i].failure : nullptr);
}

} // namespace kestrum
