// The measurement cache behind real scans: records identical with and
// without it under every profile, what makes an entry stale, and the faults
// it must survive without changing a result.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <thread>

#include "analysis/analyze_folder.h"
#include "analysis/vocabulary.h"
#include "cache/facts_store.h"
#include "export/report.h"
#include "support/fixtures.h"

namespace cull::cache {
namespace {

namespace fs = std::filesystem;
using analysis::PhotoFacts;

// Draws a smooth wave pattern whose frequency and phase depend on n, so different n give different
// pictures. A non-zero seed adds noise: the top three bits of state are 0 to 7, less 3 gives -3 to
// 4. The wave stays between 10 and 210, so the noise shifts a pixel without changing the look of
// the scene.
input::RgbImage scene(int n, unsigned seed = 0) {
    std::uint32_t state = 2166136261u ^ seed;
    return test::make_rgb(160, 120, [&](int x, int y) {
        double v = 110 + 60 * std::sin(x * (0.03 + 0.017 * n) + n) * std::cos(y * 0.05 - n) +
                   40 * std::sin((x + 2 * y) * 0.013 * (n + 1));
        state = state * 1664525u + 1013904223u;
        if (seed != 0) v += static_cast<int>(state >> 29) - 3;
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(g * 0.9),
                                           static_cast<std::uint8_t>(255 - g)};
    });
}

// Waits out the cache's window for just-written files, so that the scans
// below may keep what they measure.
void let_files_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// A burst of three, two single frames (one a BMP) and a file that does not
// decode: five photos the cache can keep.
void write_shoot(const fs::path& dir) {
    // Same scene, different noise seeds: the three frames look alike but their pixels are not
    // identical, as in a real burst.
    for (unsigned i = 1; i <= 3; ++i) test::write_image(dir / ("burst_" + std::to_string(i) + ".jpg"), scene(1, i));
    test::write_image(dir / "single.png", scene(4));
    test::write_image(dir / "sub/other.bmp", scene(7));
    test::write_bytes(dir / "broken.jpg", "not a photo at all");
    let_files_settle();
}

// Renders a whole scan as report text, so one string comparison covers every record. A null cache
// makes the scan measure everything itself, which is how the tests get their expected text.
std::string scan(const fs::path& dir, std::string_view profile, analysis::FactsCache* cache) {
    analysis::AnalyzeOptions options;
    options.jobs = 2;
    options.cache = cache;
    return exporting::report_text(analysis::analyze_folder(dir, std::string(profile), {}, {}, options));
}

// The baseline for each profile, measured without a cache. The keys are views of the labels in
// PROFILES, not copies.
std::map<std::string_view, std::string> uncached_reports(const fs::path& dir) {
    std::map<std::string_view, std::string> reports;
    for (std::string_view p : analysis::PROFILES) reports[p] = scan(dir, p, nullptr);
    return reports;
}

TEST(FactsStore, RecordsAreTheSameColdAndWarmUnderEveryProfile) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const auto expected = uncached_reports(dir / "shoot");
    const fs::path db = dir / "cache" / "measurements.sqlite";
    {
        // The block closes this store before the warm ones open, so what they find has come
        // through the database file. It is filled under Landscape alone; full hits under the other
        // profiles then show that entries do not depend on the profile.
        FactsStore cold(db);
        EXPECT_EQ(scan(dir / "shoot", "Landscape", &cold), expected.at("Landscape"));
        EXPECT_EQ(cold.hits(), 0u);
        EXPECT_EQ(cold.warning(), "");
    }
    for (std::string_view profile : analysis::PROFILES) {
        FactsStore warm(db);
        EXPECT_EQ(scan(dir / "shoot", profile, &warm), expected.at(profile)) << profile;
        EXPECT_EQ(warm.hits(), 5u) << "the undecodable file is tried again every time";
        EXPECT_EQ(warm.warning(), "");
    }
}

TEST(FactsStore, PhotoRewrittenInPlaceWithSizeAndTimeRestoredIsMeasuredAgain) {
    test::TempDir dir;
    // BMP files of one pixel size all have one byte size.
    test::write_image(dir / "shoot/a.bmp", scene(1));
    // The control: b.bmp is left alone and must still be found, so the single hit expected later
    // proves that a.bmp missed and not that the whole cache was dropped.
    test::write_image(dir / "shoot/b.bmp", scene(2));
    test::write_image(dir / "other.bmp", scene(5));
    let_files_settle();
    const fs::path db = dir / "measurements.sqlite";
    {
        FactsStore store(db);
        scan(dir / "shoot", "Auto Detect", &store);
    }
    const fs::path a = dir / "shoot/a.bmp";
    const auto before = analysis::file_identity(a);
    const auto mtime = fs::last_write_time(a);
    {
        std::ifstream in(dir / "other.bmp", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Opening with in and out overwrites the existing file without truncating or replacing it.
        // Both pictures are 160 by 120, so the new bytes cover the old ones exactly.
        std::ofstream out(a, std::ios::binary | std::ios::in | std::ios::out);  // same inode
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Has to come after the stream is closed: bytes still in its buffer would be written later and
    // move the time on again. Setting the time back itself updates the change time, which a
    // program cannot set back the same way.
    fs::last_write_time(a, mtime);
    const auto after = analysis::file_identity(a);
    // These checks prove the set-up: inode, size and modification time all match, which leaves the
    // change time to give the rewrite away. If one differed, the test would pass for the wrong
    // reason.
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->inode, before->inode);
    ASSERT_EQ(after->size, before->size);
    ASSERT_EQ(after->mtime_ns, before->mtime_ns);

    FactsStore store(db);
    const std::string warm = scan(dir / "shoot", "Auto Detect", &store);
    EXPECT_EQ(store.hits(), 1u) << "only b.bmp is unchanged";
    EXPECT_EQ(warm, scan(dir / "shoot", "Auto Detect", nullptr));
}

TEST(FactsStore, KeepsFactsExactlyAndOnlyForTheSameIdentityAndStamp) {
    test::TempDir dir;
    const fs::path db = dir / "measurements.sqlite";
    PhotoFacts facts;
    facts.size = {6000, 4000};
    facts.decoded = true;
    facts.hash = 0xF0E1D2C3B4A59687ull;  // the top bit set
    // Values that a lossy round trip would alter: 0.1 and 1/3 have no exact binary form, nextafter
    // is one step above 47.6, and denorm_min is the smallest positive double. Storing them with
    // too few digits would break the equality below.
    facts.measurements = {0.1, 1.0 / 3.0, std::nextafter(47.6, 100.0), 12345, 0, 2560000,
                          std::numeric_limits<double>::denorm_min()};
    // The first two numbers are larger than the biggest signed 64-bit integer, which is the widest
    // integer SQLite stores, so they must survive the conversion in both directions.
    const analysis::FileIdentity id{~0ull, (1ull << 63) + 5, 123456789, 1700000000123456789,
                                    1700000000987654321};
    const std::string stamp = analysis::engine_stamp();
    {
        FactsStore store(db);
        store.store("/photos/a.jpg", id, stamp, facts);
    }  // written when the store closes

    // A fresh store, so the entry is read from the file and not from the memory of the one that
    // wrote it.
    FactsStore store(db);
    const auto found = store.find("/photos/a.jpg", id, stamp);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, facts);

    // Edits a new copy of id on every call, so the changes do not add up and each check below
    // differs from the stored entry in one field. Returns true if the entry is still found.
    auto changed = [&](auto edit) {
        analysis::FileIdentity other = id;
        edit(other);
        return store.find("/photos/a.jpg", other, stamp).has_value();
    };
    EXPECT_FALSE(changed([](auto& i) { i.ctime_ns += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.mtime_ns += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.inode += 1; }));
    // The device number is at its maximum, so adding one wraps to 0, which is still a different
    // device.
    EXPECT_FALSE(changed([](auto& i) { i.device += 1; }));
    EXPECT_FALSE(changed([](auto& i) { i.size += 1; }));
    EXPECT_FALSE(store.find("/photos/a.jpg", id, stamp + ", other decoder").has_value());
    EXPECT_FALSE(store.find("/photos/b.jpg", id, stamp).has_value());
    // The first lookup counts as a hit; the seven refused ones after it do not.
    EXPECT_EQ(store.hits(), 1u);
}

TEST(FactsStore, GarbageDatabaseIsSetAsideAndRebuilt) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const std::string expected = scan(dir / "shoot", "Auto Detect", nullptr);
    const fs::path db = dir / "measurements.sqlite";
    // 17 characters repeated 400 times make 6800 bytes: a file of plausible size that lacks the
    // header SQLite expects at the start.
    std::string garbage;
    for (int i = 0; i < 400; ++i) garbage += "no database here ";
    test::write_bytes(db, garbage);
    {
        FactsStore store(db);
        EXPECT_TRUE(store.available());
        // The damage is found while the store opens, before any lookup, and the store is usable at
        // once because a new database has taken the old one's place.
        EXPECT_NE(store.warning().find("was damaged"), std::string::npos) << store.warning();
        EXPECT_EQ(store.warning().find('\n'), std::string::npos);
        EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &store), expected);
    }
    EXPECT_TRUE(fs::exists(dir / "measurements.sqlite.damaged"));
    FactsStore again(db);
    EXPECT_EQ(again.warning(), "");
    EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &again), expected);
    // Proves that the rebuilt database really kept the measurements of the scan above, and did not
    // just open without complaint.
    EXPECT_EQ(again.hits(), 5u);
}

TEST(FactsStore, UnwritableCacheFolderScansWithoutIt) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const std::string expected = scan(dir / "shoot", "Auto Detect", nullptr);
    test::write_bytes(dir / "a file", "in the way of the folder");
    // A plain file stands where a parent folder would have to be, so creating the folder fails for
    // every user, the superuser included.
    std::vector<fs::path> places = {dir / "a file" / "Brevant Photo Culling" / "measurements.sqlite"};
    if (::geteuid() != 0) {  // permissions do not hold back the superuser
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        places.push_back(dir / "locked" / "measurements.sqlite");
    }
    for (const fs::path& db : places) {
        FactsStore store(db);
        EXPECT_FALSE(store.available());
        EXPECT_NE(store.warning().find("Measurement cache not updated: "), std::string::npos) << store.warning();
        EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &store), expected);
        EXPECT_EQ(store.hits(), 0u);
        // A scan can do without the cache and carries on quietly, but info() has nothing to report
        // without a database and throws.
        EXPECT_THROW(store.info(), std::runtime_error);
    }
}

// A full disk: while the limit holds, every write of this process past a
// few hundred bytes of a file fails part-way, as on a disk with no room left
// (and the signal such a write raises is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that the store can handle.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the old handler returns, so no write can meet the limit while the
    // signal would end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(FactsStore, FullDiskKeepsTheResultsAndSaysTheCacheWasNotUpdated) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const std::string expected = scan(dir / "shoot", "Auto Detect", nullptr);
    const fs::path db = dir / "measurements.sqlite";
    { FactsStore make(db); }
    // The database was created and closed just before, so this store opens without trouble and the
    // failure can come only from writing measurements.
    FactsStore store(db);
    ASSERT_TRUE(store.available());
    ASSERT_EQ(store.warning(), "");
    {
        const FileSizeLimit full(512);
        EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &store), expected);
    }
    // The store is still open here, so the failure must have surfaced during the scan and not at
    // closing. It stays unavailable even though the limit is gone.
    EXPECT_FALSE(store.available());
    EXPECT_EQ(store.warning().rfind("Measurement cache not updated: ", 0), 0u) << store.warning();
    EXPECT_EQ(store.warning().find('\n'), std::string::npos);
    // Room again: the next store keeps what it measures.
    FactsStore again(db);
    EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &again), expected);
    EXPECT_EQ(again.warning(), "");
}

TEST(FactsStore, PruneDropsGoneAndChangedFilesAndClearEmpties) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const fs::path db = dir / "measurements.sqlite";
    {
        FactsStore store(db);
        scan(dir / "shoot", "Auto Detect", &store);
        EXPECT_EQ(store.info().entries, 5);
        EXPECT_GT(store.info().bytes, 0u);
    }
    fs::remove(dir / "shoot/burst_2.jpg");
    test::write_image(dir / "shoot/single.png", scene(9));  // changed since
    FactsStore store(db);
    // Removes burst_2.jpg, which is gone, and single.png, whose identity no longer matches.
    // burst_1.jpg, burst_3.jpg and other.bmp remain.
    EXPECT_EQ(store.prune(std::nullopt), 2);
    EXPECT_EQ(store.info().entries, 3);
    EXPECT_EQ(store.prune(30), 0) << "nothing is a month old";
    {
        // One entry measured ten days ago.
        sqlite3* db_handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &db_handle), SQLITE_OK);
        // Moves one entry back by ten days of 86400 seconds through a second connection. min(path)
        // picks a single row, here burst_1.jpg. The update needs the write lock, so it also relies
        // on the open store holding no transaction.
        EXPECT_EQ(sqlite3_exec(db_handle,
                               "UPDATE facts SET stored_at = stored_at - 10 * 86400 "
                               "WHERE path = (SELECT min(path) FROM facts)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db_handle);
    }
    // Ten days is past the limit of seven, so the aged entry goes; clear() then reports the two
    // that are left.
    EXPECT_EQ(store.prune(7), 1);
    EXPECT_EQ(store.clear(), 2);
    EXPECT_EQ(store.info().entries, 0);
}

TEST(FactsStore, DatabaseLockedByAnotherProcessScansWithoutIt) {
    test::TempDir dir;
    write_shoot(dir / "shoot");
    const std::string expected = scan(dir / "shoot", "Auto Detect", nullptr);
    const fs::path db = dir / "measurements.sqlite";
    { FactsStore make(db); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // A second connection plays the other process: SQLite locks work between connections, and this
    // one blocks writers until the ROLLBACK below. The store is destroyed before that, so even its
    // closing meets the lock.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        FactsStore store(db, 50);
        EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &store), expected);
        EXPECT_NE(store.warning().find("Measurement cache not updated: "), std::string::npos)
            << store.warning();
        EXPECT_FALSE(store.available());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(fs::exists(dir / "measurements.sqlite.damaged")) << "a lock is no damage";
    FactsStore again(db);
    // With the lock released, the same database file works again without a warning.
    EXPECT_EQ(scan(dir / "shoot", "Auto Detect", &again), expected);
    EXPECT_EQ(again.warning(), "");
}

}  // namespace
}  // namespace cull::cache
