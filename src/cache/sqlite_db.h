#pragma once
// A thin RAII layer over SQLite's C API: a connection, prepared statements,
// and errors as exceptions that keep SQLite's result code, so that callers
// can tell a damaged file from a busy or full one.
//
// One object is used by one thread at a time (the connection is opened
// without SQLite's own mutex); callers that share one lock around it.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cull::cache {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }  // extended result code
    int primary() const { return code_ & 0xff; }
    // The file is not a database or is damaged inside.
    bool damaged() const { return primary() == SQLITE_CORRUPT || primary() == SQLITE_NOTADB; }

private:
    int code_;
};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding indices count from 1, as in SQLite.
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind_blob(int index, std::string_view bytes);
    // True while a row is at hand; false once the statement is done.
    bool step();
    // Ready to run again with new bindings.
    void reset();

    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string blob(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

class Database {
public:
    // Opens (creating when asked) the database file, with a busy timeout so
    // that other processes' short write locks are waited for.
    Database(const std::filesystem::path& file, bool create, int busy_timeout_ms);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // The single integer a statement such as "PRAGMA user_version" yields.
    std::int64_t query_int(std::string_view sql);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Throws SqliteError for a result code other than OK, ROW or DONE.
void check(sqlite3* db, int rc, std::string_view doing);

}  // namespace cull::cache
