#pragma once
// SQLite, as the archive index uses it: one connection, statements prepared
// once and given their values only through bound parameters (no value is ever
// part of a statement's text), and every failure raised as an exception that
// carries SQLite's own words. A connection belongs to one thread at a time;
// another thread or process opens a connection of its own, and WAL lets them
// read while one writes.

#include "support/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrum::sqlite {

class DatabaseError : public Error {
public:
    DatabaseError(int code, const std::string& message) : Error(message), code_(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_FULL, ...).
    int code() const { return code_; }

private:
    int code_;
};

// The file is no database, or a damaged one (SQLITE_NOTADB, SQLITE_CORRUPT).
class DamagedDatabase : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A row that a constraint refuses (SQLITE_CONSTRAINT): a path the table has already.
class ConstraintFailure : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A blob parameter or column: bytes that are no text (a path of any bytes).
struct Blob {
    std::string_view bytes;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. Text and blobs are copied.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, std::int64_t{value}); }
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, Blob blob);
    Statement& BindNull(int index);
    template <class T> Statement& Bind(int index, const std::optional<T>& value) {
        return value ? Bind(index, *value) : BindNull(index);
    }

    // True while it gives a row; false once it is done.
    bool Step();
    // Steps a statement that gives no rows.
    void Run();
    // Ready to run again, its parameters cleared.
    void Reset();

    // Columns count from 0.
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;
    std::string Text(int column) const; // text or blob, as its bytes
    std::optional<std::string> OptionalText(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class Database {
public:
    // Opens the file, creating it when missing, with WAL and a busy timeout. Throws DatabaseError
    // (DamagedDatabase for a file that is no database).
    explicit Database(const std::string& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs statements that take no parameters (the schema).
    void Execute(const char* sql);
    Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
    std::int64_t LastInsertedRow() const;
    // The rows the last statement changed.
    int Changes() const;

    const std::string& File() const { return file_; }

private:
    sqlite3* db_ = nullptr;
    std::string file_;
};

// BEGIN IMMEDIATE: the write lock is taken at once, waiting for another
// writer as long as the busy timeout, so that no later statement of the
// transaction finds the database changed under it. Rolled back unless
// committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

// Raises the failure of a call that returned `result` (not SQLITE_OK), with
// SQLite's message for the connection.
[[noreturn]] void ThrowFailure(sqlite3* db, int result);

} // namespace kestrum::sqlite
