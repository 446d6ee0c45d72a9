#pragma once
// The interface through which the folder driver reuses the facts of photos
// that have not changed since they were last measured. The engine knows no
// storage; src/cache provides the persistent one.
//
// A file is known by its absolute path's bytes together with its identity
// (device, inode, size, modification and status-change times); facts are
// only used for the same path, the same identity and the same stamp (engine
// and decode settings). Rewriting a file in place, even with its size and
// modification time put back, changes its status-change time.
//
// Threads: find() is called on the analysis thread, store() from the pool's
// workers at the same time, flush() on the analysis thread after the
// workers are done. An implementation must never throw and never let its
// own failures change what the analysis returns: on trouble it finds
// nothing and stores nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/photo_facts.h"

namespace cull::analysis {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;  // nanoseconds since the epoch
    std::int64_t ctime_ns = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` leads to (links followed); no value when
// it cannot be read.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Whether facts measured from a file seen as `before` (at `seen_ns`, wall
// clock nanoseconds, just before looking) and as `after` (once measured) may
// be kept: the file did not change meanwhile, and its last change lies far
// enough back that a further change could not get the same time stamp.
bool settled_for_cache(const FileIdentity& before, const FileIdentity& after,
                       std::int64_t seen_ns);

// Wall clock now, in nanoseconds since the epoch.
std::int64_t wall_clock_ns();

class FactsCache {
public:
    virtual ~FactsCache() = default;

    // The facts stored for `key` (an absolute path's bytes) when its
    // identity and stamp are those given; otherwise no value.
    virtual std::optional<PhotoFacts> find(const std::string& key, const FileIdentity& identity,
                                           const std::string& stamp) = 0;
    // Keeps `facts` for the file; may be written later, in a batch.
    virtual void store(const std::string& key, const FileIdentity& identity,
                       const std::string& stamp, const PhotoFacts& facts) = 0;
    // Writes whatever store() still holds.
    virtual void flush() = 0;
};

}  // namespace cull::analysis
