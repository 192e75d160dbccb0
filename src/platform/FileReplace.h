#pragma once
// Replacing a file's whole content durably, and without changing what the file is.
//
// The new bytes go to a temporary file beside the old one, named
// ".NAME.kst-XXXXXX" (a hidden name no user gives a file, by which the
// temporaries of a run that was killed can be told), which is given the
// old file's mode, owner, group, extended attributes and ACL. Its data is
// synced, it is renamed over the old file, and the folder is synced: after a
// power cut the file holds all of its old bytes or all of its new ones.
//
// Where a rename would change what the file is (a file with more than one hard
// link, a folder we may not write to or whose sticky bit forbids the rename, an
// owner or attribute we cannot give the new file) the file is rewritten in place
// instead, as careful editors do: first a recovery copy of the old bytes is kept
// in the user's state folder, then the space is reserved, so that a full disk
// fails before a byte of the file changes, then a note of the rewrite is made
// durable, the new bytes are written, the file is cut to their length and
// synced, and the copy and the note are removed. A rewrite cut short part way
// is put right from them: at once when writing failed, at the next start of
// a program after a crash (platform/InterruptedRewrites.h).
//
// A path that is a symbolic link stays a link; the file it leads to is replaced.

#include "platform/RegularFile.h"
#include "support/TextSink.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

// Why a replacement failed. `error` is errno.
struct FileReplaceFailure {
    enum class Stage {
        CheckTarget, // the file exists but may not be written (read-only, no access, not regular)
        Create,      // the new file could not be created (missing folder, ...)
        Recovery,    // the recovery copy could not be kept; the file is untouched
        Write,       // writing the new bytes stopped short or failed (disk full, too large, ...)
        Commit,      // syncing, closing or renaming failed
        Changed,     // the file is no longer what was read; it is left as it is now
    };
    Stage stage;
    int error;
    // Where the old bytes are kept when a rewrite in place failed part way and
    // they could not be put back at once: the file itself may then hold
    // neither its old nor its new content until the next start puts it right.
    std::string recoveryCopy;
};

// Writes the new content, in pieces of any size.
using ContentWriter = std::function<void(TextSink& out)>;

// Keeps what each replacement replaces, so that it can be put back later (the
// undo journal, platform/UndoJournal.h). It is told of a file once it is known
// how the file will be replaced, and before anything of it changes. A batch
// that commits beside its owner (ReplacementBatch) calls its keeper from the
// committing thread while the owner keeps the next files: such a keeper takes
// calls from two threads at once.
class ReplacementKeeper {
public:
    enum class How {
        Rename,  // a new file is renamed over the old one, whose inode then has no name
        InPlace, // the old file's own bytes are overwritten
    };
    virtual ~ReplacementKeeper() = default;
    // Keeps the file at `path` (links resolved), which must still be
    // `original`; returns the number of its entry. Throws FileReplaceFailure:
    // stage Changed when it is not, stage Recovery (naming where the keeper
    // keeps it) when nothing can be kept; the file is then not replaced.
    virtual int Keep(const std::string& path, const FileIdentity& original, How how) = 0;
    // What was kept so far is on disk: called before the first rename or write
    // it covers. Throws FileReplaceFailure (stage Recovery) when it cannot be:
    // none of the files it covers is replaced.
    virtual void MakeDurable() = 0;
    // The keeper's own open files whose data must be on disk with what it
    // kept, the one it changed last at the end. A batch of replacements writes
    // them out with its own new files and, where one sync of their disk makes
    // all of them durable, calls DurableWithTheGroup instead of MakeDurable.
    virtual std::vector<int> FilesToWriteOut() const { return {}; }
    // The data of `files` (what FilesToWriteOut gave) are on disk, on a file
    // system that writes names in the order they change: the names the keeper
    // made are on disk no later than the renames that come after them. What
    // the keeper kept since it gave `files` is not covered.
    virtual void DurableWithTheGroup(const std::vector<int>& files) {
        static_cast<void>(files);
        MakeDurable();
    }
    // The entry's file now holds the new content. Must not throw.
    virtual void Left(int entry, const std::string& path) = 0;
    // The entry's file was not replaced after all.
    virtual void Dropped(int entry) = 0;
};

struct ReplaceRequest {
    std::string path;
    ContentWriter write;
    // When set, the file must still be what it was when it was read: otherwise
    // the replacement fails at the stage Changed and the file is left alone.
    std::optional<FileIdentity> expected;
    // Refuse: the path itself must be the file (a link found there fails).
    FinalLink link = FinalLink::Follow;
    // When set, keeps the old file before it is replaced (an existing file only).
    ReplacementKeeper* keeper = nullptr;
};

// Replaces one file durably, or creates it (mode 0666 less the umask). Throws
// FileReplaceFailure, or what `write` throws; on any failure no temporary file
// is left, and the old file is untouched unless `recoveryCopy` is set.
void ReplaceFile(const ReplaceRequest& request);
void ReplaceFileContents(const std::string& path, std::string_view content);

// True when `name` (a name within a folder) has the form of our temporaries
// beside a file, ".NAME.kst-XXXXXX".
bool IsReplacementTemporaryName(std::string_view name);

// Where recovery copies are kept: $XDG_STATE_HOME/kestrum/recovery, by default
// ~/.local/state/kestrum/recovery.
std::string RecoveryFolder();

} // namespace kestrum
