/*
 * Keeps the facts about patches in an SQLite database and answers searches from it. Work on the
 * database is handed to Guarded as a callable that reaches the file through connection_. On damage
 * SetAside moves the file away and replaces connection_, and the callable runs a second time, so
 * it must bear repeating and must make its statements afresh. Searches take their SQL and values
 * from the query builders, and BindAll joins the two. Adding a root stores only its path: Refresh
 * fills in the patches, and searches see what the last refresh left.
 */
#include "platform/ArchiveIndex.h"

#include "core/PatchInfo.h"
#include "platform/ArchiveQuery.h"
#include "platform/DirectoryReader.h"
#include "platform/FileAccess.h"
#include "platform/IndexRefresh.h"
#include "platform/IndexTables.h"
#include "platform/PatchFiles.h"
#include "platform/ProgramPaths.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kestrum {

namespace {

constexpr const char* kDamagedSuffix = ".damaged";

// "a/b.sqlite" gives "a", "/b.sqlite" gives "/" and a bare "b.sqlite" gives ".", so the result is
// never empty for the caller that makes the folder.
std::string FolderOfFile(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// SQLite keeps a WAL file and a shared-memory file beside the database: they
// go where it goes, or a new database would take up the old one's log.
constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm", "-journal"};

// A file that is not there is passed over, as the companions often are missing. One that cannot be
// renamed is deleted instead, since the old name must be free for the new database; only when both
// fail does this throw.
void MoveIndexFiles(const std::string& from, const std::string& to) {
    for (const char* suffix : kCompanionSuffixes) {
        const std::string source = from + suffix;
        if (std::rename(source.c_str(), (to + suffix).c_str()) != 0 && errno != ENOENT &&
            std::remove(source.c_str()) != 0 && errno != ENOENT)
            throw Error("The damaged archive index " + source +
                        " cannot be set aside: " + std::strerror(errno));
    }
}

// SQLite numbers parameters from 1 and the vector from 0: values[0] goes to ?1, the number
// Conditions::Parameter gave it when it was added.
void BindAll(sqlite::Statement& statement, const SqlQuery& query) {
    for (std::size_t i = 0; i < query.values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const auto* number = std::get_if<std::int64_t>(&query.values[i]))
            statement.Bind(index, *number);
        else
            statement.Bind(index, std::string_view(std::get<std::string>(query.values[i])));
    }
}

} // namespace

// Defined here so that the header needs no SQLite types.
struct ArchiveIndex::Connection {
    explicit Connection(const std::string& file) : db(file) {}
    sqlite::Database db;
};

// Runs the work; an index found damaged on the way is set aside and made anew,
// and the work runs once more on the new one. Other failures of the database
// name the index file.
template <class Work> auto ArchiveIndex::Guarded(Work&& work) {
    // The outer try also covers SetAside and the second run, so a DatabaseError from either still
    // gets the file's name. Errors of other kinds pass through unchanged.
    try {
        try {
            return work();
        } catch (const sqlite::DamagedDatabase& damage) {
            SetAside(damage.what());
        }
        // Outside the inner try: damage met again here is not repaired a second time, which keeps
        // a failing disk from causing an endless loop.
        return work();
    } catch (const sqlite::DatabaseError& error) {
        throw Error("The archive index " + file_ + ": " + error.what());
    }
}

std::string ArchiveIndex::DefaultFile() {
    const std::string cache = UserCacheFolder();
    if (cache.empty())
        throw Error("The archive index has no place: there is no home folder, and "
                    "XDG_CACHE_HOME names no folder");
    return JoinPath(JoinPath(cache, "kestrum"), "archive-index.sqlite");
}

// SQLite creates a missing database file but not its folder, so the folder comes first.
ArchiveIndex::ArchiveIndex(const std::string& file) : file_(file) {
    const std::string folder = FolderOfFile(file_);
    if (!MakeFolders(folder))
        throw Error("The folder of the archive index, " + folder +
                    ", cannot be made: " + std::strerror(errno));
    // Guarded already here, so that a file that is no database is replaced during construction.
    Guarded([this] { Open(); });
}

// Defaulted here, where Connection is complete, as unique_ptr needs to delete it.
ArchiveIndex::~ArchiveIndex() = default;

void ArchiveIndex::Open() {
    // Closes the old connection before the new one opens; the assignment alone would have both
    // open for a moment.
    connection_.reset();
    connection_ = std::make_unique<Connection>(file_);
    sqlite::Database& db = connection_->db;
    const std::int64_t version = CreateIndexTables(db);
    if (version != 0 && version != kIndexSchemaVersion) {
        // Made by another version of the program: a cache is simply made anew.
        DropIndexTables(db);
        CreateIndexTables(db);
    }
}

// The roots of a damaged file are kept where they can still be read.
void ArchiveIndex::SetAside(const std::string& reason) {
    std::vector<std::string> roots;
    try {
        // connection_ is null when opening the file itself failed. RootsHeld returns the whole
        // list or throws, so either every root is carried over or none.
        if (connection_)
            roots = RootsHeld(); // not Roots(): the damage may be in them
    } catch (const std::exception&) {
    }
    // The file is closed before it is renamed; an open connection would go on using the moved one.
    connection_.reset();
    const std::string aside = file_ + kDamagedSuffix;
    MoveIndexFiles(file_, aside);
    notices_.push_back("The archive index " + file_ + " was damaged (" + reason +
                       "); it was set aside as " + aside + " and is made anew");
    Open();
    // Only the roots are put back. The patches return with the next Refresh.
    for (const std::string& root : roots)
        connection_->db.Prepare("INSERT OR IGNORE INTO roots(path) VALUES(?1)")
            .Bind(1, sqlite::Blob{root})
            .Run();
}

std::vector<std::string> ArchiveIndex::Roots() {
    return Guarded([this] { return RootsHeld(); });
}

// Without Guarded, so that SetAside can call it without starting another repair.
std::vector<std::string> ArchiveIndex::RootsHeld() {
    std::vector<std::string> roots;
    sqlite::Statement all = connection_->db.Prepare("SELECT path FROM roots ORDER BY path");
    while (all.Step())
        roots.push_back(all.Text(0));
    return roots;
}

std::string ArchiveIndex::AddRoot(const std::string& folder) {
    const auto refuse = [&folder](int error) {
        return IoError(error, folder + ": " + std::strerror(error));
    };
    // Opening the folder is the test itself: it fails for a plain file as well as for a folder
    // without read permission, and gives the system's error number.
    DirectoryReader check(folder);
    if (check.OpenError() != 0)
        throw refuse(check.OpenError());
    const std::string real = RealPath(folder);
    if (real.empty())
        throw refuse(errno);
    Guarded([&] {
        // Bound as a blob because a path is bytes, not always UTF-8. SQLite holds no blob equal to
        // a text, so later comparisons with this column must bind blobs too.
        connection_->db.Prepare("INSERT OR IGNORE INTO roots(path) VALUES(?1)")
            .Bind(1, sqlite::Blob{real})
            .Run();
    });
    return real;
}

bool ArchiveIndex::ForgetRoot(const std::string& folder) {
    const std::string real = RealPath(folder);
    // The path as given must then match the stored one byte for byte.
    const std::string root = real.empty() ? folder : real; // a root gone from the disk
    return Guarded([&] {
        // Read before db is taken: a repair inside Roots() replaces connection_, and an earlier
        // reference would dangle.
        std::vector<std::string> others = Roots();
        if (std::erase(others, root) == 0)
            return false;
        sqlite::Database& db = connection_->db;
        sqlite::WriteTransaction transaction(db);
        db.Prepare("DELETE FROM roots WHERE path = ?1").Bind(1, sqlite::Blob{root}).Run();
        // With roots /a and /a/b, forgetting /a drops /a/c but keeps /a/b; forgetting /a/b drops
        // no folder, as /a still covers it. The ids are gathered first, so that no rows are
        // deleted under a running SELECT.
        std::vector<std::int64_t> folders;
        sqlite::Statement all = db.Prepare("SELECT id, path FROM folders");
        while (all.Step()) {
            const std::string path = all.Text(1);
            if (IsAtOrBelow(path, root) &&
                std::none_of(others.begin(), others.end(),
                             [&](const std::string& other) { return IsAtOrBelow(path, other); }))
                folders.push_back(all.Int(0));
        }
        PatchTableWriter writer(db);
        sqlite::Statement patches = db.Prepare("SELECT id FROM patches WHERE folder = ?1");
        // Here `folder` is a row id and hides the path argument.
        for (std::int64_t folder : folders) {
            std::vector<std::int64_t> ids;
            for (patches.Bind(1, folder); patches.Step();)
                ids.push_back(patches.Int(0));
            // A statement that has been stepped must be reset before SQLite lets it be bound again
            // for the next folder.
            patches.Reset();
            for (std::int64_t id : ids)
                writer.Remove(id);
            writer.RemoveFolder(folder);
        }
        // Before the commit, so that it belongs to the same transaction as the removals.
        writer.WriteWords();
        transaction.Commit();
        return true;
    });
}

// A refresh that remade the tables and is then stopped leaves only the patches read so far; the
// next one goes on from there.
RefreshSummary ArchiveIndex::Refresh(const RefreshControl& control) {
    return Guarded([&] {
        sqlite::Database& db = connection_->db;
        // Every file is read again then, as at the first refresh.
        if (WordsLeftBehindOutnumberPatches(db))
            RemakeIndexTablesKeepingRoots(db);
        return RefreshArchiveIndex(db, Roots(), control);
    });
}

void ArchiveIndex::Find(const PatchQuery& query, std::optional<std::size_t> limit,
                        const std::function<bool(const IndexedPatch&)>& visit) {
    if (limit) {
        // The first ones found, given by path.
        std::vector<IndexedPatch> first =
            Found(FirstPatchesSql(query, static_cast<std::int64_t>(*limit)));
        // The SQL picks by row id, not by path: with ids 1 to 3 holding /b, /c and /a, a limit of
        // 2 gives /b and /c, and /a is not among them.
        std::sort(first.begin(), first.end(),
                  [](const IndexedPatch& a, const IndexedPatch& b) { return a.path < b.path; });
        for (const IndexedPatch& patch : first) {
            if (!visit(patch))
                return;
        }
        return;
    }
    // An index found damaged part way is made anew, empty: a second search
    // gives no patch twice.
    const SqlQuery sql = FindPatchesSql(query);
    Guarded([&] {
        sqlite::Statement statement = connection_->db.Prepare(sql.sql);
        BindAll(statement, sql);
        // Rows are handed over while the statement is open, so the whole result need not be held
        // in memory.
        while (statement.Step()) {
            if (!visit(IndexedPatchOfRow(statement)))
                break;
        }
    });
}

std::vector<IndexedPatch> ArchiveIndex::Found(const SqlQuery& sql) {
    return Guarded([&] {
        // Made inside the work, so that a second run starts from an empty list.
        std::vector<IndexedPatch> found;
        sqlite::Statement statement = connection_->db.Prepare(sql.sql);
        BindAll(statement, sql);
        while (statement.Step())
            found.push_back(IndexedPatchOfRow(statement));
        return found;
    });
}

std::vector<IndexedPatch> ArchiveIndex::Find(const PatchQuery& query,
                                             std::optional<std::size_t> limit) {
    std::vector<IndexedPatch> found;
    Find(query, limit, [&found](const IndexedPatch& patch) {
        found.push_back(patch);
        return true;
    });
    return found;
}

std::vector<DuplicateGroup> ArchiveIndex::Duplicates(const PatchQuery& query) {
    const SqlQuery sql = DuplicatesSql(query);
    return Guarded([&] {
        std::vector<DuplicateGroup> groups;
        sqlite::Statement statement = connection_->db.Prepare(sql.sql);
        BindAll(statement, sql);
        while (statement.Step()) {
            IndexedPatch patch = IndexedPatchOfRow(statement);
            // Comparing with the last group is enough because the SQL sorts by copies, then by
            // each group's first path: rows A A A B B give groups of 3 and 2. It also leaves out
            // null fingerprints, so the optional holds a value.
            if (groups.empty() || !(groups.back().fingerprint == *patch.fingerprint))
                groups.push_back({*patch.fingerprint, {}});
            groups.back().patches.push_back(std::move(patch));
        }
        return groups;
    });
}

std::vector<std::string> ArchiveIndex::PathsWithFingerprint(SoundFingerprint fingerprint) {
    return Guarded([&] {
        std::vector<std::string> paths;
        sqlite::Statement statement = connection_->db.Prepare(
            "SELECT path FROM patches WHERE fingerprint = ?1 ORDER BY path");
        // SQLite integers are signed and a fingerprint is unsigned, so it is stored and compared
        // in the form FingerprintColumn gives.
        statement.Bind(1, FingerprintColumn(fingerprint));
        while (statement.Step())
            paths.push_back(statement.Text(0));
        return paths;
    });
}

std::vector<std::string> ArchiveIndex::SameSoundAs(const std::string& path) {
    std::optional<SoundFingerprint> fingerprint;
    struct stat status {};
    // stat follows links, as RealPath does, so the stamp and the path describe the same file.
    if (::stat(path.c_str(), &status) != 0)
        return {};
    const std::string real = RealPath(path);
    const FileStamp now = FileStamp::Of(status);
    Guarded([&] {
        sqlite::Statement row = connection_->db.Prepare(
            "SELECT size, ctime, mtime, inode, device, fingerprint FROM patches WHERE path = ?1");
        row.Bind(1, sqlite::Blob{real});
        if (row.Step()) {
            const FileStamp held{row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Int(4)};
            // An unchanged file is not read again. A null column leaves the fingerprint unset,
            // which ends in an empty answer; the return leaves only the lambda.
            if (held.Unchanged(now)) {
                if (const std::optional<std::int64_t> column = row.OptionalInt(5))
                    fingerprint = FingerprintOfColumn(*column);
                return;
            }
        }
        // Reached when the file is not indexed or has changed. Its new fingerprint serves this
        // call and is not stored; a failed read leaves it unset.
        try {
            const std::string text = ReadPatchText(path, FinalLink::Follow);
            fingerprint = ReadPatchSound(text).fingerprint;
        } catch (const FileReadFailure&) {
        } catch (const Error&) {
        }
    });
    if (!fingerprint)
        return {};
    std::vector<std::string> paths = PathsWithFingerprint(*fingerprint);
    // The index may hold the file itself under its real path, even when `path` was a link to it.
    std::erase(paths, real);
    return paths;
}

} // namespace kestrum
