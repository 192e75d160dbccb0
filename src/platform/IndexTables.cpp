#include "platform/IndexTables.h"

#include "core/ModuleTypes.h"
#include "core/PatchVersion.h"
#include "support/Utf8Text.h"

#include <algorithm>
#include <bit>
#include <set>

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
CREATE INDEX IF NOT EXISTS patches_by_folder ON patches(folder);
CREATE INDEX IF NOT EXISTS patches_by_fingerprint ON patches(fingerprint)
    WHERE fingerprint IS NOT NULL;
CREATE TABLE IF NOT EXISTS patch_modules(
    patch INTEGER NOT NULL, type INTEGER NOT NULL, PRIMARY KEY(patch, type)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS patch_modules_by_type ON patch_modules(type, patch);
CREATE VIRTUAL TABLE IF NOT EXISTS patch_text USING fts5(
    name, notes, labels, modules, tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS patch_removed AFTER DELETE ON patches BEGIN
    DELETE FROM patch_text WHERE rowid = old.id;
    DELETE FROM patch_modules WHERE patch = old.id;
END;
)sql";

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The module types a patch uses, by the numbers its names come from.
std::set<int> TypesUsed(const PatchInfo& info) {
    std::set<int> types;
    for (const PatchArea* area : {&info.poly, &info.common}) {
        for (const PatchModule& module : area->modules)
            types.insert(ModuleTypeNumber(info, module));
    }
    return types;
}

std::string TypeNames(const std::set<int>& types) {
    std::string names;
    for (int type : types) {
        if (const ModuleType* known = FindModuleType(type))
            names += (names.empty() ? "" : " ") + std::string(known->name);
    }
    return names;
}

std::string Labels(const PatchInfo& info) {
    std::string labels;
    for (const PatchArea* area : {&info.poly, &info.common}) {
        for (const PatchModule& module : area->modules) {
            if (!module.label.empty())
                labels += (labels.empty() ? "" : "\n") + module.label;
        }
    }
    return Utf8FromWindows1252(labels);
}

} // namespace

FileStamp FileStamp::Of(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_ctim),
            Nanoseconds(status.st_mtim), static_cast<std::int64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_dev)};
}

namespace {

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

PatchTableWriter::PatchTableWriter(sqlite::Database& db)
    : db_(db), findFolder_(db.Prepare("SELECT id FROM folders WHERE path = ?1")),
      addFolder_(db.Prepare("INSERT INTO folders(path) VALUES(?1)")),
      upsert_(db.Prepare(
          "INSERT INTO patches(folder, name, path, size, ctime, mtime, inode, device,"
          " unreadable, version, version_number, needs_converting, voices, poly_modules,"
          " common_modules, poly_cables, common_cables, patch_name, module_names, fingerprint)"
          " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,"
          " ?18, ?19, ?20)"
          " ON CONFLICT(path) DO UPDATE SET folder = excluded.folder, name = excluded.name,"
          " size = excluded.size, ctime = excluded.ctime, mtime = excluded.mtime,"
          " inode = excluded.inode, device = excluded.device, unreadable = excluded.unreadable,"
          " version = excluded.version, version_number = excluded.version_number,"
          " needs_converting = excluded.needs_converting, voices = excluded.voices,"
          " poly_modules = excluded.poly_modules, common_modules = excluded.common_modules,"
          " poly_cables = excluded.poly_cables, common_cables = excluded.common_cables,"
          " patch_name = excluded.patch_name, module_names = excluded.module_names,"
          " fingerprint = excluded.fingerprint"
          " RETURNING id")),
      removeText_(db.Prepare("DELETE FROM patch_text WHERE rowid = ?1")),
      addText_(db.Prepare("INSERT INTO patch_text(rowid, name, notes, labels, modules) VALUES(?1, "
                          "?2, ?3, ?4, ?5)")),
      removeModules_(db.Prepare("DELETE FROM patch_modules WHERE patch = ?1")),
      addModule_(db.Prepare("INSERT OR IGNORE INTO patch_modules(patch, type) VALUES(?1, ?2)")),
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

void PatchTableWriter::Write(const PatchRecord& record) {
    const PatchInfo& info = record.info;
    const bool read = !record.unreadable;
    const std::set<int> types = TypesUsed(info);
    const std::string typeNames = TypeNames(types);
    upsert_.Bind(1, record.folder)
        .Bind(2, sqlite::Blob{record.name})
        .Bind(3, sqlite::Blob{record.path})
        .Bind(4, record.stamp.size)
        .Bind(5, record.stamp.changed)
        .Bind(6, record.stamp.modified)
        .Bind(7, record.stamp.inode)
        .Bind(8, record.stamp.device)
        .Bind(9, record.unreadable)
        .Bind(14, static_cast<std::int64_t>(info.poly.modules.size()))
        .Bind(15, static_cast<std::int64_t>(info.common.modules.size()))
        .Bind(16, static_cast<std::int64_t>(info.poly.cables.size()))
        .Bind(17, static_cast<std::int64_t>(info.common.cables.size()));
    if (read) { // an unreadable file has no other facts
        upsert_.Bind(10, info.version)
            .Bind(11, info.version ? std::optional(std::string(VersionNumber(*info.version)))
                                   : std::nullopt)
            .Bind(12, info.needsConverting ? 1 : 0)
            .Bind(13, info.voices)
            .Bind(18, sqlite::Blob{info.name})
            .Bind(19, std::string_view(typeNames));
        if (record.fingerprint)
            upsert_.Bind(20, FingerprintColumn(*record.fingerprint));
    }
    if (!upsert_.Step())
        throw Error("The archive index gave no row for " + record.path);
    const std::int64_t id = upsert_.Int(0);
    upsert_.Reset();

    removeText_.Bind(1, id).Run();
    removeModules_.Bind(1, id).Run();
    if (!read)
        return;
    addText_.Bind(1, id)
        .Bind(2, std::string_view(Utf8FromWindows1252(info.name)))
        .Bind(3, std::string_view(Utf8FromWindows1252(info.notes)))
        .Bind(4, std::string_view(Labels(info)))
        .Bind(5, std::string_view(typeNames))
        .Run();
    for (int type : types)
        addModule_.Bind(1, id).Bind(2, type).Run();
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
