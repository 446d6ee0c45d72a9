/*
 * Chooses the names of XMP sidecars and puts their text on disk in batches. SidecarBatch::add and
 * replace each write a temporary file and queue it, and flush finishes the whole queue before
 * giving any file its final name. A taken name is judged by in_the_way at two moments: when add
 * first looks, and when flush finds that the name was filled in between.
 */
#include "export/sidecar.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "export/file_copy.h"
#include "export/photo_copy.h"
#include "export/temp_file.h"
#include "input/extension.h"

namespace cull::exporting {

namespace fs = std::filesystem;

// "a.NEF" gives "a.xmp", while "a.JPG" keeps its extension and gives "a.JPG.xmp".
fs::path SidecarNames::preferred(const fs::path& copy) {
    const std::string name = copy.filename().string();
    if (!input::is_raw_extension(input::lower_extension(name))) return copy.parent_path() / (name + ".xmp");
    const auto dot = name.rfind('.');  // a RAW extension means there is one
    return copy.parent_path() / (name.substr(0, dot) + ".xmp");
}

// The outcome depends on the order of the calls: the first RAW copy of a stem gets the short name.
fs::path SidecarNames::claim(const fs::path& copy) {
    fs::path sidecar = preferred(copy);
    if (claimed(sidecar)) sidecar = copy.parent_path() / (copy.filename().string() + ".xmp");
    claimed_.insert(sidecar);
    return sidecar;
}

namespace {

// Expects something at the path, and throws if it has gone again. Links are not followed, so a
// link counts as something else even when it leads to a matching file.
SidecarWrite in_the_way(const fs::path& path, const std::string& text) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("Cannot write sidecar '" + path.string() + "': " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return {SidecarResult::name_taken, "a folder of that name is in the way"};
    if (!S_ISREG(st.st_mode)) return {SidecarResult::name_taken, "something else of that name is in the way"};
    // The source path can be empty because the text is given and is compared instead.
    if (holds_same_bytes(path, {}, &text)) return {SidecarResult::already_there, {}};
    return {SidecarResult::name_taken, "a different file of that name is already there"};
}

[[noreturn]] void sidecar_failure(const std::runtime_error& e) {
    throw std::runtime_error(std::string("Cannot write sidecar: ") + e.what());
}

}  // namespace

std::optional<SidecarWrite> SidecarBatch::add(const fs::path& path, const std::string& text) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return in_the_way(path, text);
    if (errno != ENOENT)
        throw std::runtime_error("Cannot write sidecar '" + path.string() + "': " + std::strerror(errno));
    try {
        auto temp = std::make_unique<TempFile>(path, 0666);
        write_all(temp->fd(), text, path);
        temp->start_flush();
        waiting_.push_back({path, text, std::move(temp)});
    } catch (const std::runtime_error& e) {
        sidecar_failure(e);
    }
    return std::nullopt;
}

void SidecarBatch::replace(const fs::path& path, const std::string& text) {
    try {
        auto temp = std::make_unique<TempFile>(path, 0666);
        write_all(temp->fd(), text, path);
        temp->start_flush();
        // The flag makes flush rename over whatever has the name. Nothing here checks whose file
        // that is, so the caller must know it is an earlier export's sidecar.
        waiting_.push_back({path, text, std::move(temp), true});
    } catch (const std::runtime_error& e) {
        sidecar_failure(e);
    }
}

std::vector<SidecarBatch::Result> SidecarBatch::flush() {
    std::vector<Waiting> batch;
    // The queue is emptied before anything can fail. On an exception the batch object is left with
    // nothing waiting, the local entries are destroyed with their temporary files, and sidecars
    // already in place stay there.
    batch.swap(waiting_);
    std::vector<Result> results;
    try {
        // Every file's writing was started when it was added, so the first
        // finish() commits them all and the others find their data on disk.
        for (Waiting& w : batch) w.temp->finish();
        for (Waiting& w : batch) {
            if (w.replace) {
                if (::rename(w.temp->path().c_str(), w.path.c_str()) != 0)
                    throw std::runtime_error("'" + w.path.string() + "': " + std::strerror(errno));
                w.temp->release();
                results.emplace_back(w.path, SidecarWrite{SidecarResult::updated, {}});
                continue;
            }
            const bool placed = place_without_replacing(w.temp->path(), w.path);
            w.temp->release();
            results.emplace_back(w.path, placed ? SidecarWrite{SidecarResult::written, {}}
                                                : in_the_way(w.path, w.text));  // appeared meanwhile
        }
    } catch (const std::runtime_error& e) {
        sidecar_failure(e);
    }
    return results;
}

SidecarWrite write_sidecar(const fs::path& path, const std::string& text) {
    SidecarBatch batch;
    if (std::optional<SidecarWrite> now = batch.add(path, text)) return *now;
    // The batch was new and add queued its one sidecar, so flush returns exactly one result and
    // front() is valid.
    return batch.flush().front().second;
}

}  // namespace cull::exporting
