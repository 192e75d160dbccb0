#include "platform/IndexTables.h"

#include <bit>

namespace kestrum {

namespace {

// The tables; every statement may run again on a file that has them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS facts(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS roots(path BLOB PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);
-- A patch's id is never given again: the words of a patch gone, or read
-- anew under a new id, stay behind in patch_text under its old id, where no
-- patch has it. The writer gives the ids, the last one kept in facts
-- ('last id').
CREATE TABLE IF NOT EXISTS patches(
    id INTEGER PRIMARY KEY,
    folder INTEGER NOT NULL,
    name BLOB NOT NULL,
    path BLOB NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    ctime INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    device INTEGER NOT NULL,
    unreadable TEXT,
    version TEXT,
    version_number TEXT,
    needs_converting INTEGER,
    voices INTEGER,
    poly_modules INTEGER NOT NULL DEFAULT 0,
    common_modules INTEGER NOT NULL DEFAULT 0,
    poly_cables INTEGER NOT NULL DEFAULT 0,
    common_cables INTEGER NOT NULL DEFAULT 0,
    patch_name BLOB,
    module_names TEXT,
    fingerprint INTEGER);
-- All a refresh compares, so that it reads this index alone, a quarter of the table's size.
CREATE INDEX IF NOT EXISTS patches_by_folder
    ON patches(folder, name, size, ctime, mtime, inode, device);
CREATE INDEX IF NOT EXISTS patches_by_fingerprint ON patches(fingerprint)
    WHERE fingerprint IS NOT NULL;
-- The words keep no copy of their text (content = ''): a copy was the
-- largest table of the file and a tenth of the time of indexing an archive.
-- Without it the words of a row cannot be taken out again; they are left
-- behind instead, and counted in facts ('words left behind').
CREATE VIRTUAL TABLE IF NOT EXISTS patch_text USING fts5(
    name, notes, labels, modules, types,
    tokenize = 'unicode61 remove_diacritics 2', content = '', columnsize = 0);
-- FTS5 merges its pieces of index once 16 of a size are there instead of 4:
-- indexing a whole archive then takes a third less, and a search reads a few
-- more pieces.
INSERT INTO patch_text(patch_text, rank) VALUES('automerge', 16);
-- It keeps up to 16 MiB of words in memory instead of 1 MiB before it writes
-- them as a piece of its index: a batch of a refresh is then one piece, not a
-- few that are merged again later.
INSERT INTO patch_text(patch_text, rank) VALUES('hashsize', 16777216);
)sql";

// The schema version the file holds; 0 for a file without the tables.
std::int64_t SchemaVersionOf(sqlite::Database& db) {
    sqlite::Statement exists =
        db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'facts'");
    if (!exists.Step() || exists.Int(0) == 0)
        return 0;
    sqlite::Statement read = db.Prepare("SELECT value FROM facts WHERE key = 'schema'");
    return read.Step() ? read.Int(0) : 0;
}

void MakeTables(sqlite::Database& db) {
    db.Execute(kSchema);
    db.Prepare("INSERT OR REPLACE INTO facts(key, value) VALUES('schema', ?1)")
        .Bind(1, kIndexSchemaVersion)
        .Run();
}

void DropTables(sqlite::Database& db) {
    db.Execute("DROP TRIGGER IF EXISTS patch_removed; DROP TABLE IF EXISTS patch_text;"
               " DROP TABLE IF EXISTS patch_modules; DROP TABLE IF EXISTS patches;"
               " DROP TABLE IF EXISTS folders; DROP TABLE IF EXISTS roots;"
               " DROP TABLE IF EXISTS facts;");
}

} // namespace

std::int64_t CreateIndexTables(sqlite::Database& db) {
    // A file that has its tables is only read: opening the index takes no
    // turn at writing from another process.
    if (const std::int64_t found = SchemaVersionOf(db); found != 0)
        return found;
    sqlite::WriteTransaction transaction(db);
    const std::int64_t found = SchemaVersionOf(db); // another process may have been first
    if (found == 0)
        MakeTables(db);
    transaction.Commit();
    return found;
}

void DropIndexTables(sqlite::Database& db) {
    sqlite::WriteTransaction transaction(db);
    DropTables(db);
    transaction.Commit();
}

bool WordsLeftBehindOutnumberPatches(sqlite::Database& db) {
    // Below this many, counting the patches is not worth it.
    constexpr std::int64_t kFewWords = 1000;
    sqlite::Statement left = db.Prepare("SELECT value FROM facts WHERE key = 'words left behind'");
    if (!left.Step() || left.Int(0) < kFewWords)
        return false;
    sqlite::Statement patches = db.Prepare("SELECT count(*) FROM patches");
    return patches.Step() && left.Int(0) > patches.Int(0);
}

void RemakeIndexTablesKeepingRoots(sqlite::Database& db) {
    sqlite::WriteTransaction transaction(db);
    db.Execute("CREATE TEMP TABLE kept_roots AS SELECT path FROM roots");
    DropTables(db);
    MakeTables(db);
    db.Execute("INSERT INTO roots(path) SELECT path FROM temp.kept_roots;"
               " DROP TABLE temp.kept_roots");
    transaction.Commit();
}

// The columns a patch's row holds, for ?1 to ?21.
constexpr const char* kFactColumns =
    "folder, name, path, size, ctime, mtime, inode, device, unreadable, version, version_number,"
    " needs_converting, voices, poly_modules, common_modules, poly_cables, common_cables,"
    " patch_name, module_names, fingerprint, id";
constexpr const char* kFactValues = "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                                    " ?15, ?16, ?17, ?18, ?19, ?20, ?21";
// What a removal of rows gives for each: whether the row had words (every
// row of a file that could be read has).
constexpr const char* kHadWords = " RETURNING unreadable IS NULL";

PatchTableWriter::PatchTableWriter(sqlite::Database& db)
    : db_(db), findFolder_(db.Prepare("SELECT id FROM folders WHERE path = ?1")),
      addFolder_(db.Prepare("INSERT INTO folders(path) VALUES(?1)")),
      insert_(db.Prepare("INSERT INTO patches(" + std::string(kFactColumns) + ") VALUES(" +
                         kFactValues + ")")),
      addText_(db.Prepare("INSERT INTO patch_text(rowid, name, notes, labels, modules, types)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6)")),
      remove_(db.Prepare("DELETE FROM patches WHERE id = ?1" + std::string(kHadWords))),
      removeAt_(db.Prepare("DELETE FROM patches WHERE path = ?1 AND id IS NOT ?2" +
                           std::string(kHadWords))),
      move_(db.Prepare("UPDATE patches SET folder = ?2, name = ?3, path = ?4, size = ?5,"
                       " ctime = ?6, mtime = ?7, inode = ?8, device = ?9 WHERE id = ?1")),
      removeFolder_(db.Prepare("DELETE FROM folders WHERE id = ?1")),
      countLeftBehind_(db.Prepare("INSERT INTO facts(key, value) VALUES('words left behind', ?1)"
                                  " ON CONFLICT(key) DO UPDATE SET value = value + ?1")),
      readLastId_(db.Prepare("SELECT max(coalesce((SELECT value FROM facts WHERE key ="
                             " 'last id'), 0), coalesce((SELECT max(id) FROM patches), 0))")),
      keepLastId_(db.Prepare("INSERT OR REPLACE INTO facts(key, value) VALUES('last id', ?1)")) {}

// The ids of a transaction follow the last one given before it, which is read
// once and kept once: SQLite's own way would write it at every row.
std::int64_t PatchTableWriter::NewId() {
    if (!lastId_) {
        lastId_ = readLastId_.Step() ? readLastId_.Int(0) : 0;
        readLastId_.Reset();
    }
    return ++*lastId_;
}

std::int64_t PatchTableWriter::FolderId(const std::string& path) {
    findFolder_.Bind(1, sqlite::Blob{path});
    const std::optional<std::int64_t> found =
        findFolder_.Step() ? std::optional(findFolder_.Int(0)) : std::nullopt;
    findFolder_.Reset();
    if (found)
        return *found;
    addFolder_.Bind(1, sqlite::Blob{path}).Run();
    return db_.LastInsertedRow();
}

void PatchTableWriter::BindFacts(sqlite::Statement& statement, const PatchRecord& record) {
    const IndexedPatch& reading = record.reading.facts;
    statement.Bind(1, record.folder)
        .Bind(2, sqlite::Blob{record.name})
        .Bind(3, sqlite::Blob{record.path})
        .Bind(4, record.stamp.size)
        .Bind(5, record.stamp.changed)
        .Bind(6, record.stamp.modified)
        .Bind(7, record.stamp.inode)
        .Bind(8, record.stamp.device)
        .Bind(9, reading.unreadable)
        .Bind(14, reading.polyModules)
        .Bind(15, reading.commonModules)
        .Bind(16, reading.polyCables)
        .Bind(17, reading.commonCables);
    if (reading.unreadable)
        return; // such a file has no other facts
    statement.Bind(10, reading.version)
        .Bind(11, reading.version ? std::optional(record.reading.versionNumber) : std::nullopt)
        .Bind(12, reading.needsConverting ? 1 : 0)
        .Bind(13, reading.voices)
        .Bind(18, sqlite::Blob{reading.name})
        .Bind(19, std::string_view(reading.moduleNames));
    if (reading.fingerprint)
        statement.Bind(20, FingerprintColumn(*reading.fingerprint));
}

// A file read again gets a row of its own in place of the one the index
// held, so that the words of the old one, which cannot be taken out, belong
// to no patch. Another process may have indexed the file at its path
// meanwhile: that row goes the same way.
std::int64_t PatchTableWriter::WriteRow(const PatchRecord& record) {
    if (record.id)
        Removed(remove_.Bind(1, *record.id));
    const std::int64_t id = NewId();
    BindFacts(insert_, record);
    try {
        insert_.Bind(21, id).Run();
    } catch (const sqlite::ConstraintFailure&) {
        insert_.Reset();
        Removed(removeAt_.Bind(1, sqlite::Blob{record.path}).BindNull(2));
        BindFacts(insert_, record);
        insert_.Bind(21, id).Run();
    }
    return id;
}

void PatchTableWriter::Removed(sqlite::Statement& removal) {
    while (removal.Step()) {
        if (removal.Int(0) != 0)
            ++wordsLeftBehind_;
    }
    removal.Reset();
}

void PatchTableWriter::Write(PatchRecord record) {
    const std::int64_t id = WriteRow(record);
    if (!record.reading.facts.unreadable)
        pendingWords_.push_back({id, std::move(record.reading)});
}

// FTS5 writes the words it holds in memory to the file at every statement
// that may need undoing in part (one that changes several rows, or fires a
// trigger) once it takes part in a transaction: between such statements it
// would write a small piece of its index per patch, and merge them ever after.
// So the words go in last, each statement changing one row of its table.
void PatchTableWriter::WriteWords() {
    for (const auto& [id, reading] : pendingWords_) {
        addText_.Bind(1, id)
            .Bind(2, std::string_view(reading.nameText))
            .Bind(3, std::string_view(reading.notesText))
            .Bind(4, std::string_view(reading.labelsText))
            .Bind(5, std::string_view(reading.facts.moduleNames))
            .Bind(6, std::string_view(reading.typeWords))
            .Run();
    }
    pendingWords_.clear();
    if (wordsLeftBehind_ > 0)
        countLeftBehind_.Bind(1, wordsLeftBehind_).Run();
    wordsLeftBehind_ = 0;
    if (lastId_)
        keepLastId_.Bind(1, *lastId_).Run();
    lastId_.reset(); // another process may give ids before the next transaction
}

void PatchTableWriter::Move(std::int64_t id, std::int64_t folder, const std::string& name,
                            const std::string& path, const FileStamp& stamp) {
    // Another process may have indexed the file at its new path meanwhile.
    Removed(removeAt_.Bind(1, sqlite::Blob{path}).Bind(2, id));
    move_.Bind(1, id)
        .Bind(2, folder)
        .Bind(3, sqlite::Blob{name})
        .Bind(4, sqlite::Blob{path})
        .Bind(5, stamp.size)
        .Bind(6, stamp.changed)
        .Bind(7, stamp.modified)
        .Bind(8, stamp.inode)
        .Bind(9, stamp.device)
        .Run();
}

void PatchTableWriter::Remove(std::int64_t id) {
    Removed(remove_.Bind(1, id));
}

void PatchTableWriter::RemoveFolder(std::int64_t id) {
    removeFolder_.Bind(1, id).Run();
}

IndexedPatch IndexedPatchOfRow(const sqlite::Statement& row) {
    IndexedPatch patch;
    const auto number = [&row](int column) { return static_cast<int>(row.Int(column)); };
    patch.path = row.Text(1);
    patch.version = row.OptionalText(2);
    patch.needsConverting = row.Int(3) != 0;
    if (const std::optional<std::int64_t> voices = row.OptionalInt(4))
        patch.voices = static_cast<int>(*voices);
    patch.polyModules = number(5);
    patch.commonModules = number(6);
    patch.polyCables = number(7);
    patch.commonCables = number(8);
    patch.name = row.Text(9);
    patch.moduleNames = row.Text(10);
    if (const std::optional<std::int64_t> fingerprint = row.OptionalInt(11))
        patch.fingerprint = FingerprintOfColumn(*fingerprint);
    patch.unreadable = row.OptionalText(12);
    return patch;
}

std::int64_t FingerprintColumn(SoundFingerprint fingerprint) {
    return std::bit_cast<std::int64_t>(fingerprint.value);
}

SoundFingerprint FingerprintOfColumn(std::int64_t column) {
    return {std::bit_cast<std::uint64_t>(column)};
}

} // namespace kestrum
