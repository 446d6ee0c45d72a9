#include "support/fixtures.h"

#include <stdlib.h>
#include <vips/vips8>

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace cull::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "cull-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may take permissions away; give them back so the tree can go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

input::RgbImage make_rgb(int width, int height,
                         const std::function<std::array<std::uint8_t, 3>(int, int)>& fn) {
    input::RgbImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = img.row(y);
        for (int x = 0; x < width; ++x) {
            auto px = fn(x, y);
            row[3 * x] = px[0];
            row[3 * x + 1] = px[1];
            row[3 * x + 2] = px[2];
        }
    }
    return img;
}

void write_image(const fs::path& path, const input::RgbImage& image, const std::string& options) {
    static std::once_flag once;
    std::call_once(once, [] { VIPS_INIT("cull-tests"); });
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    vips::VImage img = vips::VImage::new_from_memory(
        const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(), image.width,
        image.height, 3, VIPS_FORMAT_UCHAR);
    img.write_to_file((path.string() + options).c_str());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<fs::path> corpus_dir() {
    const char* env = std::getenv("CULL_SHARED_CORPUS");
    if (!env || !*env) return std::nullopt;
    fs::path p(env);
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return std::nullopt;
    return p;
}

}  // namespace cull::test
