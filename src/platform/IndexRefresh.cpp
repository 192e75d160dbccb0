#include "platform/IndexRefresh.h"

#include "platform/DirectoryReader.h"
#include "platform/IndexTables.h"
#include "platform/PatchFinder.h"
#include "platform/PatchReadAhead.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestrum {

namespace {

// Files read between two writes of the index: another process waits for a
// write of the index at most as long as one batch takes to write.
constexpr std::size_t kFilesPerBatch = 2000;
// Files looked at between two reports of progress while going through folders.
constexpr std::size_t kLookedPerReport = 256;

struct KnownFolder {
    std::int64_t id = 0;
    bool visited = false;
};

struct KnownPatch {
    std::int64_t id = 0;
    FileStamp stamp;
    bool seen = false;
};

// A file to read: new, or changed since the index read it. A new file is not
// stat'ed while the folders are gone through: the reading takes its stamp
// from the open file, and only a new file that may be a moved one (by the
// inode its folder lists) is stat'ed to know.
struct FileToRead {
    std::size_t folder = 0; // in Refresh::folders_
    std::string name;
    std::optional<std::int64_t> id; // the row the index holds for it
    std::int64_t device = 0;        // the folder's
    std::int64_t listedInode = 0;   // as the folder lists it
};

// A gone patch's row (id), found again as a new file.
struct MovedFile {
    std::int64_t id = 0;
    FileToRead file;
    FileStamp stamp;
};

struct GonePatch {
    std::int64_t id = 0;
    FileStamp stamp;
};

// The stamp of a row of knownPatches_.
FileStamp StampOfRow(const sqlite::Statement& row) {
    return {row.Int(2), row.Int(3), row.Int(4), row.Int(5), row.Int(6)};
}

std::string Reason(int error) {
    return std::strerror(error);
}

class Refresh {
public:
    Refresh(sqlite::Database& db, const RefreshControl& control)
        : db_(db), control_(control), writer_(db),
          knownPatches_(db.Prepare("SELECT id, name, size, ctime, mtime, inode, device"
                                   " FROM patches WHERE folder = ?1")) {}

    RefreshSummary Run(const std::vector<std::string>& roots) {
        LoadFolders();
        // An index that knows no folder has no patch that could be gone or
        // moved: each folder's files are read while the next are listed.
        if (knownFolders_.empty())
            reader_.emplace(PatchReadAhead::PathsComeLater{});
        const std::vector<std::string> walked = OutermostRoots(roots);
        for (const std::string& root : walked) {
            if (!Walk(root))
                return Stopped();
        }
        FindGoneFolders(walked);
        MatchMovedFiles();
        if (reader_) {
            reader_->Close();
        } else {
            SortByFolderAndName();
            reader_.emplace(PathsFrom(0));
        }
        if (!ReadChangedFiles())
            return Stopped();
        RemoveGone();
        return summary_;
    }

private:
    RefreshSummary Stopped() {
        summary_.stopped = true;
        return summary_;
    }

    bool StopAsked() const { return control_.stop && control_.stop(); }

    void Report(RefreshProgress::Stage stage, std::size_t done, std::size_t total,
                std::string_view path) {
        if (control_.progress)
            control_.progress({stage, done, total, path});
    }

    void LoadFolders() {
        sqlite::Statement all = db_.Prepare("SELECT id, path FROM folders");
        while (all.Step())
            knownFolders_.emplace(all.Text(1), KnownFolder{all.Int(0), false});
    }

    // Goes through the folders of a root, each folder's in order of name;
    // false when asked to stop.
    bool Walk(const std::string& root) {
        std::vector<std::pair<std::string, bool>> pending{{root, true}}; // path, is the root
        while (!pending.empty()) {
            auto [folder, isRoot] = std::move(pending.back());
            pending.pop_back();
            const std::size_t below = pending.size();
            if (!WalkFolder(folder, isRoot, pending))
                return false;
            // Taken from the back: the first name last.
            std::sort(pending.begin() + static_cast<std::ptrdiff_t>(below), pending.end(),
                      std::greater<>());
        }
        return true;
    }

    bool WalkFolder(const std::string& folder, bool isRoot,
                    std::vector<std::pair<std::string, bool>>& pending) {
        DirectoryReader dir(folder, isRoot);
        struct stat self {};
        int error = dir.OpenError();
        if (error == 0 && ::fstat(dir.Fd(), &self) != 0)
            error = errno;
        if (error != 0) {
            KeepWhatIsBelow(folder, error);
            return true;
        }
        // A folder met twice (a bind mount of one of its parents) is gone through once.
        if (!walkedFolders_.emplace(self.st_dev, self.st_ino).second)
            return true;
        const std::size_t folderIndex = folders_.size();
        folders_.push_back(folder);
        folderDevices_.push_back(static_cast<std::int64_t>(self.st_dev));
        std::unordered_map<std::string, KnownPatch> known = KnownPatchesOf(folder);
        const std::size_t firstFile = toRead_.size();
        bool stopped = false;
        error = dir.ForEach([&](const dirent& entry) {
            if (stopped || entry.d_name[0] == '.')
                return;
            stopped = StopAsked();
            if (!stopped)
                LookAt(dir, folder, folderIndex, entry, known, pending);
        });
        if (stopped)
            return false;
        if (reader_) {
            std::sort(toRead_.begin() + static_cast<std::ptrdiff_t>(firstFile), toRead_.end(),
                      [](const FileToRead& a, const FileToRead& b) { return a.name < b.name; });
            reader_->Add(PathsFrom(firstFile));
        }
        if (error != 0) {
            // What was listed stays as it was: the rest is unknown.
            summary_.folderErrors.emplace_back(folder, Reason(error));
            return true;
        }
        for (const auto& [name, patch] : known) {
            if (!patch.seen)
                gone_.push_back({patch.id, patch.stamp});
        }
        return true;
    }

    void LookAt(const DirectoryReader& dir, const std::string& folder, std::size_t folderIndex,
                const dirent& entry, std::unordered_map<std::string, KnownPatch>& known,
                std::vector<std::pair<std::string, bool>>& pending) {
        const EntryKind kind = dir.KindOf(entry, false);
        if (kind == EntryKind::Folder) {
            pending.emplace_back(JoinPath(folder, entry.d_name), false);
            return;
        }
        std::string name = entry.d_name;
        if (kind != EntryKind::File || !HasPatchExtension(name))
            return;
        const auto found = known.find(name);
        if (found == known.end()) {
            toRead_.push_back({folderIndex, std::move(name), std::nullopt,
                               folderDevices_[folderIndex],
                               static_cast<std::int64_t>(entry.d_ino)});
        } else {
            struct stat status {};
            if (::fstatat(dir.Fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode))
                return; // gone, or replaced by something else, since it was listed
            found->second.seen = true;
            if (found->second.stamp.Unchanged(FileStamp::Of(status)))
                ++summary_.unchanged;
            else
                toRead_.push_back({folderIndex, std::move(name), found->second.id, 0, 0});
        }
        if (++looked_ % kLookedPerReport == 0)
            Report(RefreshProgress::Stage::Looking, looked_, 0, {});
    }

    std::unordered_map<std::string, KnownPatch> KnownPatchesOf(const std::string& folder) {
        std::unordered_map<std::string, KnownPatch> known;
        const auto found = knownFolders_.find(folder);
        if (found == knownFolders_.end())
            return known;
        found->second.visited = true;
        knownPatches_.Bind(1, found->second.id);
        while (knownPatches_.Step()) {
            known.emplace(knownPatches_.Text(1),
                          KnownPatch{knownPatches_.Int(0), StampOfRow(knownPatches_), false});
        }
        knownPatches_.Reset();
        return known;
    }

    // A folder that cannot be read keeps what the index holds of it and below it.
    void KeepWhatIsBelow(const std::string& folder, int error) {
        summary_.folderErrors.emplace_back(folder, Reason(error));
        for (auto at = knownFolders_.lower_bound(folder);
             at != knownFolders_.end() && at->first.starts_with(folder); ++at) {
            if (IsAtOrBelow(at->first, folder))
                at->second.visited = true;
        }
    }

    // Folders the index knows under a root that were not met are gone, with
    // their patches.
    void FindGoneFolders(const std::vector<std::string>& roots) {
        for (auto& [path, folder] : knownFolders_) {
            // The lambda names the path anew: clang before 16, with which the
            // fuzzers are built, cannot capture a structured binding.
            const auto holdsFolder = [&folderPath = path](const std::string& root) {
                return IsAtOrBelow(folderPath, root);
            };
            if (folder.visited || std::none_of(roots.begin(), roots.end(), holdsFolder))
                continue;
            goneFolders_.push_back(folder.id);
            knownPatches_.Bind(1, folder.id);
            while (knownPatches_.Step())
                gone_.push_back({knownPatches_.Int(0), StampOfRow(knownPatches_)});
            knownPatches_.Reset();
        }
    }

    // A new file that is a gone one under another name is moved, not read.
    void MatchMovedFiles() {
        if (gone_.empty())
            return;
        std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> goneByInode;
        for (std::size_t i = 0; i < gone_.size(); ++i)
            goneByInode.emplace(std::pair(gone_[i].stamp.device, gone_[i].stamp.inode), i);
        std::erase_if(toRead_, [&](const FileToRead& file) {
            if (file.id)
                return false;
            const auto found = goneByInode.find({file.device, file.listedInode});
            if (found == goneByInode.end())
                return false;
            const std::optional<FileStamp> stamp = StampOf(file);
            if (!stamp || !gone_[found->second].stamp.SameContent(*stamp))
                return false;
            moved_.push_back({gone_[found->second].id, file, *stamp});
            gone_[found->second].id = 0; // no longer gone
            goneByInode.erase(found);
            return true;
        });
        std::erase_if(gone_, [](const GonePatch& patch) { return patch.id == 0; });
    }

    std::optional<FileStamp> StampOf(const FileToRead& file) const {
        struct stat status {};
        if (::lstat(JoinPath(folders_[file.folder], file.name).c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode))
            return std::nullopt;
        return FileStamp::Of(status);
    }

    // Folder by folder in order of their paths, and by name in each, the
    // index's rows and its index of paths grow at their end, page after page,
    // instead of all over the file. Names are compared, not whole paths.
    void SortByFolderAndName() {
        std::vector<std::size_t> byPath(folders_.size());
        for (std::size_t i = 0; i < byPath.size(); ++i)
            byPath[i] = i;
        std::sort(byPath.begin(), byPath.end(),
                  [this](std::size_t a, std::size_t b) { return folders_[a] < folders_[b]; });
        std::vector<std::size_t> rank(folders_.size());
        for (std::size_t i = 0; i < byPath.size(); ++i)
            rank[byPath[i]] = i;
        std::sort(toRead_.begin(), toRead_.end(),
                  [&rank](const FileToRead& a, const FileToRead& b) {
                      return rank[a.folder] != rank[b.folder] ? rank[a.folder] < rank[b.folder]
                                                              : a.name < b.name;
                  });
    }

    // The paths of the files to read from `first` on, kept for the records
    // too.
    std::vector<std::string> PathsFrom(std::size_t first) {
        std::vector<std::string> paths;
        paths.reserve(toRead_.size() - first);
        for (std::size_t i = first; i < toRead_.size(); ++i)
            paths.push_back(JoinPath(folders_[toRead_[i].folder], toRead_[i].name));
        paths_.insert(paths_.end(), paths.begin(), paths.end());
        return paths;
    }

    // False when asked to stop; what was read so far is written. Files are
    // read on threads of their own while this one writes the index.
    bool ReadChangedFiles() {
        Batch batch;
        std::size_t done = 0;
        for (std::vector<PatchReading> chunk; !(chunk = reader_->Next()).empty();) {
            for (PatchReading& reading : chunk) {
                Report(RefreshProgress::Stage::Reading, done, toRead_.size(), paths_[done]);
                if (StopAsked()) {
                    WriteBatch(batch, false);
                    return false;
                }
                if (reading.stamp) // else gone since it was listed
                    batch.emplace_back(
                        toRead_[done].folder,
                        Record(toRead_[done], std::move(paths_[done]), std::move(reading)));
                ++done;
                if (batch.size() >= kFilesPerBatch)
                    WriteBatch(batch, false);
            }
        }
        Report(RefreshProgress::Stage::Reading, toRead_.size(), toRead_.size(), {});
        pendingLast_ = std::move(batch);
        return true;
    }

    PatchRecord Record(FileToRead& file, std::string path, PatchReading reading) {
        ++(file.id ? summary_.changed : summary_.added);
        if (reading.facts.unreadable)
            ++summary_.unreadable;
        const FileStamp stamp = *reading.stamp;
        return {file.id, 0, std::move(file.name), std::move(path), stamp, std::move(reading)};
    }

    // Records read, each with its folder's place in folders_.
    using Batch = std::vector<std::pair<std::size_t, PatchRecord>>;

    void WriteBatch(Batch& batch, bool last) {
        if (batch.empty() && (!last || (moved_.empty() && gone_.empty())))
            return;
        sqlite::WriteTransaction transaction(db_);
        for (auto& [folder, record] : batch) {
            record.folder = FolderId(folder);
            writer_.Write(std::move(record));
        }
        if (last)
            WriteMovesAndRemovals();
        writer_.WriteWords();
        transaction.Commit();
        batch.clear();
    }

    void WriteMovesAndRemovals() {
        for (const MovedFile& moved : moved_) {
            writer_.Move(moved.id, FolderId(moved.file.folder), moved.file.name,
                         JoinPath(folders_[moved.file.folder], moved.file.name), moved.stamp);
        }
        summary_.renamed = moved_.size();
        for (const GonePatch& patch : gone_)
            writer_.Remove(patch.id);
        summary_.removed = gone_.size();
        for (std::int64_t folder : goneFolders_)
            writer_.RemoveFolder(folder);
    }

    void RemoveGone() { WriteBatch(pendingLast_, true); }

    std::int64_t FolderId(std::size_t folder) {
        if (folderIds_.size() < folders_.size())
            folderIds_.resize(folders_.size());
        std::optional<std::int64_t>& id = folderIds_[folder];
        if (!id)
            id = writer_.FolderId(folders_[folder]);
        return *id;
    }

    sqlite::Database& db_;
    const RefreshControl& control_;
    PatchTableWriter writer_;
    sqlite::Statement knownPatches_;
    RefreshSummary summary_;

    std::map<std::string, KnownFolder> knownFolders_; // by path, so that a tree is one range
    std::set<std::pair<dev_t, ino_t>> walkedFolders_;
    std::vector<std::string> folders_; // walked, in order
    std::vector<std::int64_t> folderDevices_;
    std::vector<std::optional<std::int64_t>> folderIds_;
    std::vector<FileToRead> toRead_;
    std::vector<std::string> paths_; // of toRead_, once given to the readers
    std::vector<GonePatch> gone_;
    std::vector<std::int64_t> goneFolders_;
    std::vector<MovedFile> moved_;
    Batch pendingLast_;
    std::size_t looked_ = 0;
    // Last, so that a refresh that ends stops its readers first.
    std::optional<PatchReadAhead> reader_;
};

} // namespace

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

std::vector<std::string> OutermostRoots(std::vector<std::string> roots) {
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    std::vector<std::string> outermost;
    for (std::string& root : roots) {
        // Sorted, a root comes after every root it lies below.
        if (std::none_of(outermost.begin(), outermost.end(),
                         [&](const std::string& outer) { return IsAtOrBelow(root, outer); }))
            outermost.push_back(std::move(root));
    }
    return outermost;
}

RefreshSummary RefreshArchiveIndex(sqlite::Database& db, const std::vector<std::string>& roots,
                                   const RefreshControl& control) {
    return Refresh(db, control).Run(roots);
}

} // namespace kestrum
