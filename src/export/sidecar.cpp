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

fs::path SidecarNames::claim(const fs::path& copy) {
    const std::string name = copy.filename().string();
    fs::path sidecar = copy.parent_path() / (name + ".xmp");
    if (input::is_raw_extension(input::lower_extension(name))) {
        const auto dot = name.rfind('.');  // a RAW extension means there is one
        fs::path by_stem = copy.parent_path() / (name.substr(0, dot) + ".xmp");
        if (claimed_.count(by_stem) == 0) sidecar = std::move(by_stem);
    }
    claimed_.insert(sidecar);
    return sidecar;
}

namespace {

SidecarWrite in_the_way(const fs::path& path, const std::string& text) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("Cannot write sidecar '" + path.string() + "': " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return {SidecarResult::name_taken, "a folder of that name is in the way"};
    if (!S_ISREG(st.st_mode)) return {SidecarResult::name_taken, "something else of that name is in the way"};
    if (holds_same_bytes(path, {}, &text)) return {SidecarResult::already_there, {}};
    return {SidecarResult::name_taken, "a different file of that name is already there"};
}

}  // namespace

SidecarWrite write_sidecar(const fs::path& path, const std::string& text) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return in_the_way(path, text);
    if (errno != ENOENT)
        throw std::runtime_error("Cannot write sidecar '" + path.string() + "': " + std::strerror(errno));
    try {
        TempFile temp(path, 0666);
        write_all(temp.fd(), text, path);
        temp.finish();
        const bool placed = place_without_replacing(temp.path(), path);
        temp.release();
        if (!placed) return in_the_way(path, text);  // appeared meanwhile
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("Cannot write sidecar: ") + e.what());
    }
    return {SidecarResult::written, {}};
}

}  // namespace cull::exporting
