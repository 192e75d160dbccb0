#pragma once
// Reading many patch files for the archive index: what the index keeps of
// each (what it holds, its words and its sound fingerprint), worked out on
// threads of their own up to a bounded number of files ahead of the one who
// takes the results, so that the index is written while the next files are
// read. The results come in the order of the paths.

#include "core/PatchInfo.h"
#include "core/SoundFingerprint.h"
#include "platform/ArchiveIndex.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kestrum {

// What the file was when it was read, to know whether it changed since.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t changed = 0;  // ctime, in nanoseconds
    std::int64_t modified = 0; // mtime, in nanoseconds
    std::int64_t inode = 0;
    std::int64_t device = 0;

    static FileStamp Of(const struct stat& status);
    // The file was not written since: same size, change time and inode.
    bool Unchanged(const FileStamp& now) const {
        return size == now.size && changed == now.changed && inode == now.inode;
    }
    // The same file under another name: same device, inode, size and content time.
    bool SameContent(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified;
    }
};

// What the index keeps of a patch file.
struct PatchReading {
    IndexedPatch facts; // all but the path
    std::string versionNumber;
    // The text to search, as UTF-8: name, notes, each label once, and a word
    // per module type (ModuleTypeWord).
    std::string nameText;
    std::string notesText;
    std::string labelsText;
    std::string typeWords;
    // What the file was when it was read (that of the open file, so that it
    // tells of the content read); none when the file was gone.
    std::optional<FileStamp> stamp;
};

// What the index keeps of a patch read as `info`.
PatchReading ReadingOf(const PatchInfo& info, std::optional<SoundFingerprint> fingerprint);

// What the index keeps of the file, read now (a link in its place is not
// followed). Never throws for the file: facts.unreadable says why it could
// not be read.
PatchReading ReadPatchForIndex(const std::string& path);

class PatchReadAhead {
public:
    // Starts reading at once. At most `ahead` readings wait to be taken (at
    // least one).
    explicit PatchReadAhead(std::vector<std::string> paths, std::size_t ahead = kAhead);
    // Starts the readers on paths given later (Add), until Close: a refresh
    // that goes through its folders has files read while it lists the next.
    struct PathsComeLater {};
    explicit PatchReadAhead(PathsComeLater, std::size_t ahead = kAhead);
    // Stops the readers: each finishes the file in hand, the rest is not read.
    ~PatchReadAhead();
    PatchReadAhead(const PatchReadAhead&) = delete;
    PatchReadAhead& operator=(const PatchReadAhead&) = delete;

    // More paths, after those given before.
    void Add(std::vector<std::string> paths);
    // No more paths come: Next() may be called from now on.
    void Close();

    // The next readings, in the order of the paths: all those read by now,
    // once there are a few (kRun) or the last. Empty once every path was
    // taken. Only once every path was given.
    std::vector<PatchReading> Next();

    // Readings read ahead of the one who takes them: more than the index
    // writes at once, so that the readers go on while it writes, and few
    // enough that memory does not grow with the archive.
    static constexpr std::size_t kAhead = 4096;
    // Readings the one who takes them waits for: a wait and a wake-up per
    // file would cost more than reading it.
    static constexpr std::size_t kRun = 64;

private:
    void ReadFiles();
    std::optional<PatchReading>& Slot(std::size_t at) { return slots_[at % bound_]; }
    // Whether the reading of path `at` waits in its slot.
    bool IsRead(std::size_t at) const {
        return at % bound_ < slots_.size() && slots_[at % bound_].has_value();
    }

    // Where the readings in order must reach before they are taken.
    std::size_t Wanted() const { return std::min(paths_.size(), taken_ + std::min(kRun, bound_)); }

    void StartReaders(std::size_t count);

    std::vector<std::string> paths_;
    bool closed_ = false; // every path was given
    const std::size_t bound_;
    // A ring: the reading of path `at` waits in slot at % bound_ until taken.
    // It grows as the first paths are taken up, so that a few files cost no
    // more than they need.
    std::vector<std::optional<PatchReading>> slots_;
    std::mutex mutex_;
    std::condition_variable readSome_; // a run of readings waits to be taken
    std::condition_variable tookSome_; // slots were freed, or stop
    std::size_t claimed_ = 0;          // the first path no reader took up
    std::size_t taken_ = 0;            // the first path whose reading was not taken
    std::size_t inOrder_ = 0;          // the first path after taken_ not read yet
    bool stopping_ = false;
    std::vector<std::jthread> readers_; // last, so that they start once the rest is made
};

} // namespace kestrum
