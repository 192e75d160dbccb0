#pragma once
// The index of the user's whole patch archive: for every patch under the
// folders named as its roots, what the patch holds (core/PatchInfo.h), the
// words of its name, notes, labels and module types, and its sound
// fingerprint (core/SoundFingerprint.h). It lives in one SQLite file in the
// user's cache folder, never in the archive, which it only reads; the file
// may be deleted at any time and is then made anew.
//
// One ArchiveIndex is one connection and belongs to one thread at a time. A
// window keeps one on its own thread for its searches and opens another on a
// worker thread for Refresh; the command line may use the same file at the
// same time (WAL: readers never wait, writers take turns).
//
// A damaged index file, or one that is no database, is set aside beside
// itself as "<name>.damaged" and made anew, keeping its roots where they can
// still be read; Notices() then says so. Any method may do this.

#include "core/PatchQuery.h"
#include "core/SoundFingerprint.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct SqlQuery;

// A patch as the index holds it.
struct IndexedPatch {
    std::string path; // as the file system gives it: bytes, not always UTF-8
    std::optional<std::string> version;
    bool needsConverting = false;
    std::optional<int> voices;
    int polyModules = 0;
    int commonModules = 0;
    int polyCables = 0;
    int commonCables = 0;
    std::string name;        // the key=value form's patch name, bytes as the patch holds them
    std::string moduleNames; // the names of its module types, by type number, one blank between
    std::optional<SoundFingerprint> fingerprint; // none for a patch without modules
    // Why the file could not be read; none when it was. Such a patch has no
    // other facts.
    std::optional<std::string> unreadable;
};

struct DuplicateGroup {
    SoundFingerprint fingerprint;
    std::vector<IndexedPatch> patches; // by path
};

struct RefreshProgress {
    enum class Stage {
        Looking, // going through the folders: `done` files seen so far
        Reading, // reading new and changed files: `done` of `total`
    };
    Stage stage = Stage::Looking;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string_view path; // the file in hand (Reading)
};

struct RefreshControl {
    // Told how far the refresh is, on the thread that runs it, after each file
    // read and every few hundred files looked at.
    std::function<void(const RefreshProgress&)> progress;
    // Asked between files; true stops the refresh there. What was read so far
    // is kept, and the next refresh goes on from there.
    std::function<bool()> stop;
};

struct RefreshSummary {
    std::size_t unchanged = 0;
    std::size_t added = 0;
    std::size_t changed = 0;
    std::size_t renamed = 0; // moved or renamed, known by inode, size and time: not read again
    std::size_t removed = 0;
    std::size_t unreadable = 0; // of those read, the ones that could not be
    // Folders that could not be read, with the system's reason; the patches
    // the index holds from them stay.
    std::vector<std::pair<std::string, std::string>> folderErrors;
    bool stopped = false;
};

class ArchiveIndex {
public:
    // $XDG_CACHE_HOME/kestrum/archive-index.sqlite (~/.cache when unset).
    static std::string DefaultFile();

    // Opens the index file, creating it and its folder when missing. Throws
    // Error when it can be neither opened nor made anew (a folder that may
    // not be written, a full disk).
    explicit ArchiveIndex(const std::string& file = DefaultFile());
    ~ArchiveIndex();
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

    const std::string& File() const { return file_; }
    // What the user should be told about the index file itself (set aside as
    // damaged); empty as a rule.
    const std::vector<std::string>& Notices() const { return notices_; }

    // The folders the index covers, by path.
    std::vector<std::string> Roots();
    // Adds the folder (by its real path) to the roots; its patches are indexed
    // at the next Refresh. Returns the path kept. Throws IoError ("FOLDER:
    // REASON", with the system's error number) for a path that is no folder
    // that can be read.
    std::string AddRoot(const std::string& folder);
    // Takes the folder out of the roots, with its patches (but those under
    // another root). False when it was no root.
    bool ForgetRoot(const std::string& folder);

    // Brings the index up to date with the files under its roots.
    RefreshSummary Refresh(const RefreshControl& control = {});

    // The patches the query finds, by path; `visit` returns false to end
    // early. With a limit, the first that many the index finds (in the order
    // it holds them: by path for an archive indexed at once, new and moved
    // files last), found without finding the rest, as a search typed into a
    // window wants them.
    void Find(const PatchQuery& query, std::optional<std::size_t> limit,
              const std::function<bool(const IndexedPatch&)>& visit);
    std::vector<IndexedPatch> Find(const PatchQuery& query,
                                   std::optional<std::size_t> limit = std::nullopt);
    // The groups of two or more found patches with one fingerprint, largest first.
    std::vector<DuplicateGroup> Duplicates(const PatchQuery& query = {});
    // The paths of the indexed patches with this fingerprint, by path.
    std::vector<std::string> PathsWithFingerprint(SoundFingerprint fingerprint);
    // "Same sound as": the other indexed paths with the fingerprint that the
    // file at `path` has now (read again when the index does not hold it as it
    // is now). Empty for a file that cannot be read or has no modules.
    std::vector<std::string> SameSoundAs(const std::string& path);

private:
    struct Connection;
    void Open();
    std::vector<IndexedPatch> Found(const SqlQuery& sql);
    void SetAside(const std::string& reason);
    std::vector<std::string> RootsHeld();
    template <class Work> auto Guarded(Work&& work);

    std::string file_;
    std::vector<std::string> notices_;
    std::unique_ptr<Connection> connection_;
};

} // namespace kestrum
