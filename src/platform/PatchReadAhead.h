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
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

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
