#pragma once
// The tables of the archive index and the statements that write them, shared
// by the index (ArchiveIndex.cpp) and its refresh (IndexRefresh.cpp).
//
//   roots          the folders the index covers
//   folders        every folder a patch was found in, by path
//   patches        a row per patch file: where it is, what it was when read
//                  (size, change time, inode), what it holds, its fingerprint,
//                  or why it could not be read
//   patch_text     FTS5: name, notes, labels and module names, for words, and
//                  a word per module type, for module:; by the patch's id. It
//                  keeps no copy of the text, so that a row's words cannot be
//                  taken out: a patch read again or gone leaves them behind
//                  under an id that no patch has any more
//   facts          the schema version, the last patch id given, and how many
//                  rows of words were left behind

#include "core/SoundFingerprint.h"
#include "platform/ArchiveIndex.h"
#include "platform/PatchReadAhead.h"
#include "platform/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kestrum {

// Raised when the tables change: an index made by another version of the
// program is a cache, and is made anew.
inline constexpr std::int64_t kIndexSchemaVersion = 5;

// Makes the tables in a file that has none; returns the schema version the
// file had (0 for a new file).
std::int64_t CreateIndexTables(sqlite::Database& db);

// Removes every table, for a file of another schema version.
void DropIndexTables(sqlite::Database& db);

// Whether more rows of words were left behind than the index holds patches:
// then its word searches go through more rows that belong to no patch than
// rows that do, and the tables are better made anew.
bool WordsLeftBehindOutnumberPatches(sqlite::Database& db);
// Makes the tables anew, empty but for the roots, in one transaction.
void RemakeIndexTablesKeepingRoots(sqlite::Database& db);

// A patch file as the index keeps it.
struct PatchRecord {
    std::optional<std::int64_t> id; // the row the index held for the file
    std::int64_t folder = 0;
    std::string name;
    std::string path;
    FileStamp stamp;
    PatchReading reading;
};

// The statements that change the patches, prepared once per refresh. The
// words of the patches written are added, the rows of words left behind
// counted and the last id given kept only by WriteWords(), which the caller
// calls last in each transaction.
class PatchTableWriter {
public:
    explicit PatchTableWriter(sqlite::Database& db);

    // The folder's id, added when it is new.
    std::int64_t FolderId(const std::string& path);
    // Adds the patch, in place of what the index held of it (the row of its
    // id, or else at its path).
    void Write(PatchRecord record);
    // The patch of that id is now at another path, the same file.
    void Move(std::int64_t id, std::int64_t folder, const std::string& name,
              const std::string& path, const FileStamp& stamp);
    void Remove(std::int64_t id);
    void RemoveFolder(std::int64_t id);
    void WriteWords();

private:
    std::int64_t WriteRow(const PatchRecord& record);
    void BindFacts(sqlite::Statement& statement, const PatchRecord& record);
    // Runs a removal of rows, counting the rows of words it leaves behind.
    void Removed(sqlite::Statement& removal);
    std::int64_t NewId();

    sqlite::Database& db_;
    sqlite::Statement findFolder_;
    sqlite::Statement addFolder_;
    sqlite::Statement insert_;
    sqlite::Statement addText_;
    sqlite::Statement remove_;
    sqlite::Statement removeAt_;
    sqlite::Statement move_;
    sqlite::Statement removeFolder_;
    sqlite::Statement countLeftBehind_;
    sqlite::Statement readLastId_;
    sqlite::Statement keepLastId_;
    std::vector<std::pair<std::int64_t, PatchReading>> pendingWords_; // id, reading
    std::int64_t wordsLeftBehind_ = 0;
    std::optional<std::int64_t> lastId_; // the last id given in this transaction
};

// The patch of a row whose first columns are those of ArchiveQuery.h.
IndexedPatch IndexedPatchOfRow(const sqlite::Statement& row);

// A fingerprint as SQLite keeps it (a signed 64-bit integer), and back.
std::int64_t FingerprintColumn(SoundFingerprint fingerprint);
SoundFingerprint FingerprintOfColumn(std::int64_t column);

} // namespace kestrum
