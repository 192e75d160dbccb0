#include "platform/Sqlite.h"

#include <sqlite3.h>
#include <utility>

namespace kestrum::sqlite {

namespace {

// How long a writer waits for another one (a refresh in another process
// writes its changes in batches of well under a second).
constexpr int kBusyTimeoutMilliseconds = 30000;

} // namespace

void ThrowFailure(sqlite3* db, int result) {
    const int primary = result & 0xFF;
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw DamagedDatabase(primary, message);
    if (primary == SQLITE_CONSTRAINT)
        throw ConstraintFailure(primary, message);
    throw DatabaseError(primary, message);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK)
        ThrowFailure(db, result);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (const int result = sqlite3_bind_int64(statement_, index, value); result != SQLITE_OK)
        ThrowFailure(db_, result);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    const int result = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK)
        ThrowFailure(db_, result);
    return *this;
}

Statement& Statement::Bind(int index, Blob blob) {
    // A blob of no bytes is still a blob, not NULL.
    const char* bytes = blob.bytes.empty() ? "" : blob.bytes.data();
    const int result =
        sqlite3_bind_blob64(statement_, index, bytes, blob.bytes.size(), SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        ThrowFailure(db_, result);
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (const int result = sqlite3_bind_null(statement_, index); result != SQLITE_OK)
        ThrowFailure(db_, result);
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqlite3_reset(statement_);
    ThrowFailure(db_, result);
}

void Statement::Run() {
    while (Step()) {
    }
    Reset();
}

void Statement::Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> Statement::OptionalInt(int column) const {
    if (IsNull(column))
        return std::nullopt;
    return Int(column);
}

std::string Statement::Text(int column) const {
    // The bytes first, then their count, as SQLite asks.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> Statement::OptionalText(int column) const {
    if (IsNull(column))
        return std::nullopt;
    return Text(column);
}

Database::Database(const std::string& file) : file_(file) {
    const int result =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(result & 0xFF, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    try {
        // The first statements read the file: one that is no database fails here.
        // A new file gets pages of 64 KiB (a file made before keeps its own):
        // the index is written in large runs, and with pages of 4 KiB a third
        // of its writing went to the log's frames, two calls each. The log is
        // made part of the file again every 4 MiB, as with SQLite's default.
        // The index is a cache, which waits for no sync of the disk (one behind
        // another program's writes may take seconds): a file the system's
        // crash left damaged is set aside and made anew, and one that lost
        // its last writes is brought up to date by the next refresh.
        Execute("PRAGMA page_size = 65536; PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
                " PRAGMA wal_autocheckpoint = 64;");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    // Statements are finalized by their owners first; close_v2 waits for any left.
    sqlite3_close_v2(db_);
}

void Database::Execute(const char* sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (result == SQLITE_OK)
        return;
    sqlite3_free(error);
    ThrowFailure(db_, result);
}

std::int64_t Database::LastInsertedRow() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::Changes() const {
    return sqlite3_changes(db_);
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
    db_.Execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (!open_)
        return;
    try {
        db_.Execute("ROLLBACK");
    } catch (...) { // SQLite may have rolled back on its own already
    }
}

void WriteTransaction::Commit() {
    db_.Execute("COMMIT");
    open_ = false;
}

} // namespace kestrum::sqlite
