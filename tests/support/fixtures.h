#pragma once
// Helpers for tests: a temporary folder removed at the end of the test,
// image files written through libvips, and the real-photo corpus location.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/rgb_image.h"

namespace cull::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// A frame whose pixel (x, y) is fn(x, y) -> {r, g, b}.
input::RgbImage make_rgb(int width, int height,
                         const std::function<std::array<std::uint8_t, 3>(int, int)>& fn);

// Writes `image` with libvips; the format follows the file name's suffix and
// `options` are libvips save options such as "[Q=95]". Creates parent folders.
void write_image(const std::filesystem::path& path, const input::RgbImage& image,
                 const std::string& options = "");

// Writes raw bytes to a file, creating parent folders.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// The shared folder of real photographs, when it is present.
std::optional<std::filesystem::path> corpus_dir();

}  // namespace cull::test
