#include "platform/IndexTables.h"

#include <bit>

namespace kestrum {

namespace {

// The tables; every statement may run again on a file that has them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS facts(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS roots(path BLOB PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);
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
CREATE VIRTUAL TABLE IF NOT EXISTS patch_text USING fts5(
    name, notes, labels, modules, types,
    tokenize = 'unicode61 remove_diacritics 2', columnsize = 0);
-- FTS5 merges its pieces of index once 16 of a size are there instead of 4:
-- indexing a whole archive then takes a third less, and a search reads a few
-- more pieces.
INSERT INTO patch_text(patch_text, rank) VALUES('automerge', 16);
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

} // namespace

std::int64_t CreateIndexTables(sqlite::Database& db) {
    // A file that has its tables is only read: opening the index takes no
    // turn at writing from another process.
    if (const std::int64_t found = SchemaVersionOf(db); found != 0)
        return found;
    sqlite::WriteTransaction transaction(db);
    const std::int64_t found = SchemaVersionOf(db); // another process may have been first
    if (found == 0) {
        db.Execute(kSchema);
        db.Prepare("INSERT OR REPLACE INTO facts(key, value) VALUES('schema', ?1)")
            .Bind(1, kIndexSchemaVersion)
            .Run();
    }
    transaction.Commit();
    return found;
}

void DropIndexTables(sqlite::Database& db) {
    sqlite::WriteTransaction transaction(db);
    db.Execute("DROP TRIGGER IF EXISTS patch_removed; DROP TABLE IF EXISTS patch_text;"
               " DROP TABLE IF EXISTS patch_modules; DROP TABLE IF EXISTS patches;"
               " DROP TABLE IF EXISTS folders; DROP TABLE IF EXISTS roots;"
               " DROP TABLE IF EXISTS facts;");
    transaction.Commit();
}

// The columns a patch's row holds, for ?1 to ?20.
constexpr const char* kFactColumns =
    "folder, name, path, size, ctime, mtime, inode, device, unreadable, version, version_number,"
    " needs_converting, voices, poly_modules, common_modules, poly_cables, common_cables,"
    " patch_name, module_names, fingerprint";
constexpr const char* kFactValues =
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20";

PatchTableWriter::PatchTableWriter(sqlite::Database& db)
    : db_(db), findFolder_(db.Prepare("SELECT id FROM folders WHERE path = ?1")),
      addFolder_(db.Prepare("INSERT INTO folders(path) VALUES(?1)")),
      insert_(db.Prepare("INSERT INTO patches(" + std::string(kFactColumns) + ") VALUES(" +
                         kFactValues + ")")),
      update_(db.Prepare("UPDATE patches SET (" + std::string(kFactColumns) + ") = (" +
                         kFactValues + ") WHERE id = ?21")),
      upsert_(db.Prepare("INSERT INTO patches(" + std::string(kFactColumns) + ") VALUES(" +
                         kFactValues + ") ON CONFLICT(path) DO UPDATE SET (" + kFactColumns +
                         ") = (" + kFactValues + ") RETURNING id")),
      removeText_(db.Prepare("DELETE FROM patch_text WHERE rowid = ?1")),
      addText_(db.Prepare("INSERT INTO patch_text(rowid, name, notes, labels, modules, types)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6)")),
      removeAt_(db.Prepare("DELETE FROM patches WHERE path = ?1 AND id != ?2")),
      move_(db.Prepare("UPDATE patches SET folder = ?2, name = ?3, path = ?4, size = ?5,"
                       " ctime = ?6, mtime = ?7, inode = ?8, device = ?9 WHERE id = ?1")),
      remove_(db.Prepare("DELETE FROM patches WHERE id = ?1")),
      removeFolder_(db.Prepare("DELETE FROM folders WHERE id = ?1")) {}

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

// The row of a file the index knew is changed where it is, a new one added;
// another process may have removed or added the row meanwhile, and then the
// row at the file's path is added or changed. Tells whether the row is new.
std::pair<std::int64_t, bool> PatchTableWriter::WriteRow(const PatchRecord& record) {
    if (record.id) {
        BindFacts(update_, record);
        update_.Bind(21, *record.id).Run();
        if (db_.Changes() == 1)
            return {*record.id, false};
    } else {
        BindFacts(insert_, record);
        try {
            insert_.Run();
            return {db_.LastInsertedRow(), true};
        } catch (const sqlite::ConstraintFailure&) {
            insert_.Reset();
        }
    }
    BindFacts(upsert_, record);
    if (!upsert_.Step())
        throw Error("The archive index gave no row for " + record.path);
    const std::int64_t id = upsert_.Int(0);
    upsert_.Reset();
    return {id, false};
}

void PatchTableWriter::Write(PatchRecord record) {
    const auto [id, added] = WriteRow(record);
    // A row's words go with the row in one transaction: a new row has none yet.
    if (!added)
        removedWords_.push_back(id); // whatever the row held before
    if (!record.reading.facts.unreadable)
        pendingWords_.push_back({id, std::move(record.reading)});
}

// FTS5 writes the words it holds in memory to the file at every statement
// that may need undoing in part (one that changes several rows, or fires a
// trigger) once it takes part in a transaction: between such statements it
// would write a small piece of its index per patch, and merge them ever after.
// So the words go in last, each statement changing one row of its table.
void PatchTableWriter::WriteWords() {
    for (std::int64_t id : removedWords_)
        removeText_.Bind(1, id).Run();
    removedWords_.clear();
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
}

void PatchTableWriter::Move(std::int64_t id, std::int64_t folder, const std::string& name,
                            const std::string& path, const FileStamp& stamp) {
    // Another process may have indexed the file at its new path meanwhile.
    removeAt_.Bind(1, sqlite::Blob{path}).Bind(2, id).Run();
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
    remove_.Bind(1, id).Run();
    removedWords_.push_back(id);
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
