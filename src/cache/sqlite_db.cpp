/*
 * Wraps SQLite's C calls so that a failed open, prepare, bind or step becomes a SqliteError
 * carrying the result code. A Database owns the connection and prepares Statements, which borrow
 * it and finalize themselves. A statement is bound, stepped, read while step() returns true, and
 * reset before it is run again with new values.
 */
#include "cache/sqlite_db.h"

#include <utility>

namespace cull::cache {

void check(sqlite3* db, int rc, std::string_view doing) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The connection may hold no error of its own; rc, which is not OK here, then keeps the
    // exception from carrying code 0.
    throw SqliteError(code ? code : rc, std::string(doing) + ": " + message);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr),
          "preparing a statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source is left with a null statement, which SQLite finalizes as a no-op, so the handle is
// finalized once.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
    }
    return *this;
}

void Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(stmt_, index, value), "binding a value");
}

void Statement::bind(int index, double value) {
    check(db_, sqlite3_bind_double(stmt_, index, value), "binding a value");
}

void Statement::bind_blob(int index, std::string_view bytes) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's bytes need not outlive this
    // call.
    check(db_,
          sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT),
          "binding a value");
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed run so the statement can be used again. The reset reports the same error, so
    // check() still finds its cause on the connection.
    sqlite3_reset(stmt_);
    check(db_, rc, "running a statement");
    return false;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // Bindings survive a reset in SQLite; once cleared, a parameter left unbound next time is
    // NULL, not the previous value.
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::blob(int column) const {
    // The blob is fetched before its size, the order SQLite advises. NULL and zero-length values
    // both give a null pointer, hence an empty string.
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
}

Database::Database(const std::filesystem::path& file, bool create, int busy_timeout_ms) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        // Copied because closing the connection frees SQLite's text. A failed open can still
        // return a handle, and the destructor does not run when a constructor throws, so it is
        // closed here.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(code, "opening " + file.string() + ": " + message);
    }
    // Later codes keep their detail above the low byte: SQLITE_IOERR_READ is 266, and primary()
    // gives 266 & 0xff = 10, SQLITE_IOERR.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

// With close_v2, a Statement that outlives this object delays the real close until it is
// finalized.
Database::~Database() { sqlite3_close_v2(db_); }

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    check(db_, sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), "running SQL");
}

std::int64_t Database::query_int(std::string_view sql) {
    Statement st = prepare(sql);
    return st.step() ? st.int64(0) : 0;
}

}  // namespace cull::cache
