#pragma once
// Reading many patch files for the archive index: what the index keeps of
// each (what it holds, its words and its sound fingerprint), worked out on
// threads of their own a chunk ahead of the one who takes the results, so
// that the index is written while the next files are read. The results come
// in the order of the paths.

#include "core/PatchInfo.h"
#include "core/SoundFingerprint.h"
#include "platform/ArchiveIndex.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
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
    explicit PatchReadAhead(std::vector<std::string> paths);
    // Waits for the chunk being read, and drops it.
    ~PatchReadAhead();
    PatchReadAhead(const PatchReadAhead&) = delete;
    PatchReadAhead& operator=(const PatchReadAhead&) = delete;

    // The readings of the next chunk of paths, in order; empty once every
    // path was read.
    std::vector<PatchReading> Next();

private:
    std::vector<PatchReading> ReadChunk(std::size_t begin) const;

    std::vector<std::string> paths_;
    unsigned threads_;
    std::size_t next_ = 0; // the first path not yet asked for
    std::future<std::vector<PatchReading>> ahead_;
};

} // namespace kestrum
