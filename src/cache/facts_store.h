#pragma once
// The persistent measurement cache: the facts of every photo measured so far,
// in one SQLite database in the per-user cache folder, shared by the window
// and the command-line tool, also by several processes at once (WAL mode, a
// busy timeout, short write transactions of a batch each).
//
// Faults never reach the results. The constructor and every method catch
// their own failures: a file that is not a database, or is damaged, is set
// aside (renamed "....damaged") and a fresh one started; a folder that cannot
// be written, a database that stays locked or a full disk leave a store that
// finds and keeps nothing. Either way warning() then holds one line saying
// what happened, for the caller to show once per scan; when the store gave
// up it reads "Measurement cache not updated: " and the reason.
//
// Threads: find() and store() may be called from several threads at once
// (one lock inside); the maintenance calls from one thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/facts_cache.h"

namespace cull::cache {

class Database;
class Statement;

class FactsStore final : public analysis::FactsCache {
public:
    // Opens or creates `file`, and its folder. Another process's write lock
    // is waited for up to `busy_timeout_ms` before the store gives up.
    explicit FactsStore(std::filesystem::path file, int busy_timeout_ms = 5000);
    ~FactsStore() override;
    FactsStore(const FactsStore&) = delete;
    FactsStore& operator=(const FactsStore&) = delete;

    // The store of this user (see cache_dir.h).
    static std::unique_ptr<FactsStore> open_default();

    std::optional<analysis::PhotoFacts> find(const std::string& key,
                                             const analysis::FileIdentity& identity,
                                             const std::string& stamp) override;
    void store(const std::string& key, const analysis::FileIdentity& identity,
               const std::string& stamp, const analysis::PhotoFacts& facts) override;
    void flush() override;

    // False once the store has given up (it then finds and keeps nothing).
    bool available() const;
    // One line about the first trouble met; empty when there was none.
    std::string warning() const;
    // How many find() calls were answered.
    std::size_t hits() const { return hits_.load(); }
    const std::filesystem::path& file() const { return file_; }

    // Maintenance, for `brevant-cull cache`. They throw std::runtime_error
    // when the store is not available or the work fails.
    struct Info {
        std::int64_t entries = 0;
        std::uintmax_t bytes = 0;  // the database with its write-ahead log
    };
    Info info();
    // Drops the entries of files that are gone or have changed since, and
    // with `older_than_days` those stored longer ago than that; returns how
    // many were dropped.
    std::int64_t prune(std::optional<int> older_than_days);
    // Drops every entry; returns how many there were.
    std::int64_t clear();

    // The number a stamp text is kept as.
    static std::int64_t stamp_key(const std::string& stamp);

private:
    struct Row;
    // open_locked, tried again while another process holds the lock, up
    // to the busy timeout.
    void open_waiting_locked();
    void open_locked();
    void write_batch_locked();
    void give_up_locked(const std::exception& e, const char* doing);
    void set_aside_locked();
    void require_available_locked() const;
    void compact_locked();

    std::filesystem::path file_;
    int busy_timeout_ms_;
    mutable std::mutex mutex_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Statement> select_;
    std::unique_ptr<Statement> insert_;
    std::vector<Row> pending_;
    std::string warning_;
    std::atomic<std::size_t> hits_{0};
};

}  // namespace cull::cache
