#pragma once
// The tables of the archive index and the statements that write them, shared
// by the index (ArchiveIndex.cpp) and its refresh (IndexRefresh.cpp).
//
//   roots          the folders the index covers
//   folders        every folder a patch was found in, by path
//   patches        a row per patch file: where it is, what it was when read
//                  (size, change time, inode), what it holds, its fingerprint,
//                  or why it could not be read
//   patch_modules  the module types each patch uses, for module:
//   patch_text     FTS5: name, notes, labels and module names, for words

#include "core/PatchInfo.h"
#include "core/SoundFingerprint.h"
#include "platform/ArchiveIndex.h"
#include "platform/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kestrum {

// Raised when the tables were made by another version of the program: the
// index is a cache, so it is made anew.
inline constexpr std::int64_t kIndexSchemaVersion = 1;

// Makes the tables in a file that has none; returns the schema version the
// file had (0 for a new file).
std::int64_t CreateIndexTables(sqlite::Database& db);

// Removes every table, for a file of another schema version.
void DropIndexTables(sqlite::Database& db);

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

// A patch file as the index keeps it.
struct PatchRecord {
    std::int64_t folder = 0;
    std::string name;
    std::string path;
    FileStamp stamp;
    std::optional<std::string> unreadable;
    PatchInfo info; // empty when unreadable
    std::optional<SoundFingerprint> fingerprint;
};

// The statements that change the patches, prepared once per refresh.
class PatchTableWriter {
public:
    explicit PatchTableWriter(sqlite::Database& db);

    // The folder's id, added when it is new.
    std::int64_t FolderId(const std::string& path);
    // Adds the patch, or replaces what the index holds at its path.
    void Write(const PatchRecord& record);
    // The patch of that id is now at another path, the same file.
    void Move(std::int64_t id, std::int64_t folder, const std::string& name,
              const std::string& path, const FileStamp& stamp);
    void Remove(std::int64_t id);
    void RemoveFolder(std::int64_t id);

private:
    sqlite::Database& db_;
    sqlite::Statement findFolder_;
    sqlite::Statement addFolder_;
    sqlite::Statement upsert_;
    sqlite::Statement removeText_;
    sqlite::Statement addText_;
    sqlite::Statement removeModules_;
    sqlite::Statement addModule_;
    sqlite::Statement removeAt_;
    sqlite::Statement move_;
    sqlite::Statement remove_;
    sqlite::Statement removeFolder_;
};

// The patch of a row whose first columns are those of ArchiveQuery.h.
IndexedPatch IndexedPatchOfRow(const sqlite::Statement& row);

// A fingerprint as SQLite keeps it (a signed 64-bit integer), and back.
std::int64_t FingerprintColumn(SoundFingerprint fingerprint);
SoundFingerprint FingerprintOfColumn(std::int64_t column);

} // namespace kestrum
