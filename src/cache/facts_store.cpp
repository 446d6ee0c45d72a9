/*
 * Keeps the measurements of photos in an SQLite table, so that a photo whose file and stamp are
 * unchanged need not be measured again. store collects rows in pending_ and writes them in
 * batches, flush and the destructor write the rest, and find reads the table alone. One mutex
 * guards the connection, its two prepared statements, pending_ and warning_; methods ending in
 * _locked expect it to be held. A database error in find, store or flush closes the cache for the
 * life of the object and leaves a warning, while info, prune and clear throw instead.
 */
#include "cache/facts_store.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include "cache/cache_dir.h"
#include "cache/sqlite_db.h"

namespace cull::cache {

namespace fs = std::filesystem;

namespace {

// Raised when the table's shape changes; an older table is dropped.
constexpr std::int64_t SCHEMA_VERSION = 1;
// Facts are written in transactions of this many photos.
constexpr std::size_t BATCH_SIZE = 64;

// The path is a BLOB because file names are bytes and need not be valid text. As the primary key
// it allows one row per path, so storing a photo again replaces its old facts.
constexpr const char* CREATE_TABLE = R"sql(
CREATE TABLE facts (
  path BLOB PRIMARY KEY,
  device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,
  stamp INTEGER NOT NULL, stored_at INTEGER NOT NULL,
  width INTEGER NOT NULL, height INTEGER NOT NULL, decoded INTEGER NOT NULL,
  hash INTEGER NOT NULL,
  lap_var REAL NOT NULL, grey_mean REAL NOT NULL, grey_stddev REAL NOT NULL,
  shadow_count REAL NOT NULL, highlight_count REAL NOT NULL, pixel_total REAL NOT NULL,
  residual_std REAL NOT NULL
) WITHOUT ROWID)sql";

// find reads these columns by position, from device at 0 to residual_std at 16; keep the two in
// step.
constexpr const char* SELECT_FACTS =
    "SELECT device, inode, size, mtime_ns, ctime_ns, stamp, width, height, decoded, hash, "
    "lap_var, grey_mean, grey_stddev, shadow_count, highlight_count, pixel_total, residual_std "
    "FROM facts WHERE path = ?1";

// No columns are named, so the values must follow the order of CREATE_TABLE, and the bind numbers
// in write_batch_locked must match: stamp is ?7 and stored_at ?8.
constexpr const char* INSERT_FACTS =
    "INSERT OR REPLACE INTO facts VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

// SQLite integers are signed 64-bit. The bits are kept, not the value: a hash with all bits set is
// stored as -1 and as_uint restores it.
std::int64_t as_int(std::uint64_t v) { return std::bit_cast<std::int64_t>(v); }
std::uint64_t as_uint(std::int64_t v) { return std::bit_cast<std::uint64_t>(v); }

std::int64_t now_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Stored numbers must read back as the very same doubles; SQLite would turn
// a NaN into NULL, and a negative count or size means the row is not ours.
bool plausible(const analysis::PhotoFacts& f) {
    // Applied both before storing and after reading, so a row that fails here counts as not found.
    // Infinities are refused as well.
    const analysis::Measurements& m = f.measurements;
    for (double v : {m.lap_var, m.grey_mean, m.grey_stddev, m.shadow_count, m.highlight_count,
                     m.pixel_total, m.residual_std})
        if (!std::isfinite(v) || v < 0) return false;
    return f.size.width >= 0 && f.size.height >= 0;
}

std::uintmax_t file_size_or_zero(const fs::path& p) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    // A missing file counts as 0, which lets info add the -wal file without first checking that it
    // exists.
    return ec ? 0 : size;
}

fs::path with_suffix(const fs::path& file, const char* suffix) {
    fs::path p = file;
    // Appends to the file name itself, giving "measurements.sqlite-wal" and not a new path
    // component.
    p += suffix;
    return p;
}

}  // namespace

// One photo waiting in pending_; its stamp is already reduced to a number by stamp_key.
struct FactsStore::Row {
    std::string key;
    analysis::FileIdentity identity;
    std::int64_t stamp;
    analysis::PhotoFacts facts;
};

FactsStore::FactsStore(fs::path file, int busy_timeout_ms)
    : file_(std::move(file)), busy_timeout_ms_(busy_timeout_ms) {
    std::lock_guard lock(mutex_);
    try {
        open_waiting_locked();
    } catch (const SqliteError& e) {
        // Only a damaged file is moved away. After any other error, such as a lock that lasted too
        // long, the file stays and this object works without a cache.
        if (!e.damaged()) {
            give_up_locked(e, "could not be opened");
            return;
        }
        set_aside_locked();
        warning_ = "Measurement cache " + file_.string() +
                   " was damaged; it was set aside as \"" +
                   with_suffix(file_, ".damaged").filename().string() + "\" and rebuilt.";
        try {
            open_locked();
        } catch (const std::exception& again) {
            const std::string first = warning_;
            give_up_locked(again, "could not be rebuilt");
            warning_ = first + " " + warning_;
        }
    } catch (const std::exception& e) {
        give_up_locked(e, "could not be opened");
    }
}

FactsStore::~FactsStore() {
    // flush takes mutex_ itself, so it must run before the lock below. The statements are then
    // released before the connection they belong to.
    flush();
    std::lock_guard lock(mutex_);
    select_.reset();
    insert_.reset();
    db_.reset();
}

std::unique_ptr<FactsStore> FactsStore::open_default() {
    // With an unknown home the path is empty; the constructor then gives an object that is not
    // available and has a warning, and does not throw.
    return std::make_unique<FactsStore>(facts_db_location());
}

void FactsStore::open_waiting_locked() {
    // Two tools opening a new cache at the same moment can meet a lock that
    // SQLite does not wait for itself (the switch to WAL, the schema being
    // made): it is waited out like any other.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms_);
    for (;;) {
        try {
            open_locked();
            return;
        } catch (const SqliteError& e) {
            const bool locked = e.primary() == SQLITE_BUSY || e.primary() == SQLITE_LOCKED;
            // Errors other than a lock are passed on at once. With a timeout of 0 the deadline has
            // already come, so the first lock error is final.
            if (!locked || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FactsStore::open_locked() {
    if (file_.empty())
        throw std::runtime_error("the home folder is unknown, so the cache folder has no place");
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (ec)
        throw std::runtime_error("cannot create the folder " + file_.parent_path().string() +
                                 ": " + ec.message());
    auto db = std::make_unique<Database>(file_, true, busy_timeout_ms_);
    db->exec("PRAGMA journal_mode=WAL");
    // In WAL mode this setting can lose the last commits in a power cut but does not corrupt the
    // database, which is enough for data that can be measured again.
    db->exec("PRAGMA synchronous=NORMAL");
    // A new database reports version 0, so it takes the same path as an outdated one. BEGIN
    // IMMEDIATE takes the write lock before the version is read again, so two processes cannot
    // both rebuild the table.
    if (db->query_int("PRAGMA user_version") != SCHEMA_VERSION) {
        db->exec("BEGIN IMMEDIATE");
        try {
            // Another process may have made it meanwhile.
            if (db->query_int("PRAGMA user_version") != SCHEMA_VERSION) {
                db->exec("DROP TABLE IF EXISTS facts");
                db->exec(CREATE_TABLE);
                db->exec("PRAGMA user_version=" + std::to_string(SCHEMA_VERSION));
            }
            db->exec("COMMIT");
        } catch (...) {
            // Called directly with its result ignored, so that a failing ROLLBACK cannot replace
            // the error being passed on.
            sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    select_ = std::make_unique<Statement>(db->prepare(SELECT_FACTS));
    insert_ = std::make_unique<Statement>(db->prepare(INSERT_FACTS));
    // Set last, because the other methods take a non-null db_ to mean that both statements are
    // ready.
    db_ = std::move(db);
}

void FactsStore::give_up_locked(const std::exception& e, const char* doing) {
    const auto* sql = dynamic_cast<const SqliteError*>(&e);
    const bool damaged = sql && sql->damaged();
    // The connection is closed before a damaged file is renamed. Rows still pending are dropped,
    // and with db_ null later calls to find and store return at once.
    select_.reset();
    insert_.reset();
    db_.reset();
    pending_.clear();
    if (damaged) set_aside_locked();
    // The first warning is kept; a later failure does not overwrite it.
    if (warning_.empty()) {
        // The scan's results are the same without the cache; what the user
        // loses is that this scan's measurements are not kept.
        warning_ = std::string("Measurement cache not updated: ") + file_.string() + " " + doing +
                   " (" + e.what() + ")" +
                   (damaged ? "; it was set aside for a fresh start" : "") + ".";
    }
}

void FactsStore::set_aside_locked() {
    std::error_code ec;
    // An earlier .damaged copy is replaced. If the rename fails the file is deleted, as either way
    // the name must be free for a new database.
    fs::rename(file_, with_suffix(file_, ".damaged"), ec);
    if (ec) fs::remove(file_, ec);
    // These belong to the old database; SQLite must not find them beside a new file of the same
    // name.
    fs::remove(with_suffix(file_, "-wal"), ec);
    fs::remove(with_suffix(file_, "-shm"), ec);
}

bool FactsStore::available() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::string FactsStore::warning() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, since a call on another thread may be changing the text.
    return warning_;
}

std::int64_t FactsStore::stamp_key(const std::string& stamp) {
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint64_t h = 1469598103934665603ull;
    // Unsigned arithmetic wraps on overflow by definition. Changing anything in this calculation
    // makes every stored row a miss, as the stamps no longer match.
    for (unsigned char c : stamp) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return as_int(h);
}

std::optional<analysis::PhotoFacts> FactsStore::find(const std::string& key,
                                                      const analysis::FileIdentity& identity,
                                                      const std::string& stamp) {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    try {
        Statement& st = *select_;
        st.reset();
        st.bind_blob(1, key);
        if (!st.step()) return std::nullopt;
        const analysis::FileIdentity stored{as_uint(st.int64(0)), as_uint(st.int64(1)),
                                            st.int64(2), st.int64(3), st.int64(4)};
        // A file edited in place has another mtime_ns, so its row no longer counts. The row stays
        // until store replaces it or prune removes it.
        if (stored != identity || st.int64(5) != stamp_key(stamp)) {
            st.reset();
            return std::nullopt;
        }
        analysis::PhotoFacts f;
        f.size = {st.int64(6), st.int64(7)};
        f.decoded = st.int64(8) != 0;
        f.hash = as_uint(st.int64(9));
        f.measurements = {st.real(10), st.real(11), st.real(12), st.real(13),
                          st.real(14), st.real(15), st.real(16)};
        // Ends the read, so the statement does not keep an old view of the database open between
        // calls.
        st.reset();
        if (!plausible(f)) return std::nullopt;
        hits_.fetch_add(1);
        return f;
    } catch (const std::exception& e) {
        // To the caller a read error looks like a miss: the photo is measured afresh and the scan
        // goes on.
        give_up_locked(e, "failed while reading");
        return std::nullopt;
    }
}

void FactsStore::store(const std::string& key, const analysis::FileIdentity& identity,
                       const std::string& stamp, const analysis::PhotoFacts& facts) {
    if (!plausible(facts)) return;
    std::lock_guard lock(mutex_);
    if (!db_) return;
    try {
        pending_.push_back(Row{key, identity, stamp_key(stamp), facts});
        // The 64th row triggers the write; until then find does not see the waiting rows.
        if (pending_.size() >= BATCH_SIZE) write_batch_locked();
    } catch (const std::exception& e) {
        give_up_locked(e, "failed while writing");
    }
}

void FactsStore::flush() {
    std::lock_guard lock(mutex_);
    if (!db_ || pending_.empty()) return;
    try {
        write_batch_locked();
    } catch (const std::exception& e) {
        give_up_locked(e, "failed while writing");
    }
}

void FactsStore::write_batch_locked() {
    const std::int64_t stored_at = now_seconds();
    // One transaction for the whole batch means one commit instead of up to 64, and either all of
    // its rows are stored or none.
    db_->exec("BEGIN IMMEDIATE");
    try {
        Statement& st = *insert_;
        for (const Row& row : pending_) {
            st.reset();
            st.bind_blob(1, row.key);
            st.bind(2, as_int(row.identity.device));
            st.bind(3, as_int(row.identity.inode));
            st.bind(4, row.identity.size);
            st.bind(5, row.identity.mtime_ns);
            st.bind(6, row.identity.ctime_ns);
            st.bind(7, row.stamp);
            st.bind(8, stored_at);
            st.bind(9, static_cast<std::int64_t>(row.facts.size.width));
            st.bind(10, static_cast<std::int64_t>(row.facts.size.height));
            st.bind(11, std::int64_t{row.facts.decoded ? 1 : 0});
            st.bind(12, as_int(row.facts.hash));
            const analysis::Measurements& m = row.facts.measurements;
            st.bind(13, m.lap_var);
            st.bind(14, m.grey_mean);
            st.bind(15, m.grey_stddev);
            st.bind(16, m.shadow_count);
            st.bind(17, m.highlight_count);
            st.bind(18, m.pixel_total);
            st.bind(19, m.residual_std);
            st.step();
        }
        st.reset();
        db_->exec("COMMIT");
    } catch (...) {
        // The insert may have stopped midway; it is reset so that it is no longer active when the
        // transaction is rolled back.
        insert_->reset();
        sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Reached only after the commit. On an error the rows are still here, and give_up_locked in
    // the caller clears them.
    pending_.clear();
}

void FactsStore::require_available_locked() const {
    if (!db_)
        throw std::runtime_error(warning_.empty() ? "the measurement cache is not available"
                                                  : warning_);
}

void FactsStore::compact_locked() {
    // Best effort: another process reading at the moment keeps it from
    // shrinking, which does no harm.
    sqlite3_exec(db_->handle(), "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_exec(db_->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

FactsStore::Info FactsStore::info() {
    std::lock_guard lock(mutex_);
    require_available_locked();
    Info info;
    // Counts written rows only, so call flush first to include those still pending.
    info.entries = db_->query_int("SELECT count(*) FROM facts");
    info.bytes = file_size_or_zero(file_) + file_size_or_zero(with_suffix(file_, "-wal"));
    return info;
}

std::int64_t FactsStore::prune(std::optional<int> older_than_days) {
    std::lock_guard lock(mutex_);
    require_available_locked();
    // 30 days give a cutoff 2,592,000 seconds ago. The product is computed in 64 bits because
    // 24,856 days would already overflow 32.
    const std::int64_t cutoff =
        older_than_days ? now_seconds() - std::int64_t{*older_than_days} * 86400 : 0;
    std::vector<std::string> doomed;
    {
        // Paths are collected first and deleted later: the files are checked without holding the
        // write lock, and the block's end closes this query before the delete begins.
        Statement st = db_->prepare(
            "SELECT path, device, inode, size, mtime_ns, ctime_ns, stored_at FROM facts");
        while (st.step()) {
            std::string key = st.blob(0);
            const analysis::FileIdentity stored{as_uint(st.int64(1)), as_uint(st.int64(2)),
                                                st.int64(3), st.int64(4), st.int64(5)};
            const std::optional<analysis::FileIdentity> now =
                analysis::file_identity(fs::path(key));
            const bool old = older_than_days && st.int64(6) < cutoff;
            // A row goes when its file yields no identity, when the identity differs, or when it
            // is older than the cutoff; one stored exactly at the cutoff stays.
            if (!now || *now != stored || old) doomed.push_back(std::move(key));
        }
    }
    if (doomed.empty()) return 0;
    db_->exec("BEGIN IMMEDIATE");
    try {
        Statement del = db_->prepare("DELETE FROM facts WHERE path = ?1");
        for (const std::string& key : doomed) {
            del.reset();
            del.bind_blob(1, key);
            del.step();
        }
        // Lets go of the DELETE statement before the commit.
        del = Statement();
        db_->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    compact_locked();
    return static_cast<std::int64_t>(doomed.size());
}

std::int64_t FactsStore::clear() {
    std::lock_guard lock(mutex_);
    require_available_locked();
    // Without this, waiting rows would be written after the table was emptied. They are not part
    // of the returned count.
    pending_.clear();
    const std::int64_t count = db_->query_int("SELECT count(*) FROM facts");
    db_->exec("DELETE FROM facts");
    compact_locked();
    return count;
}

}  // namespace cull::cache
