// libFuzzer target over the decoding entry points: whatever bytes a photo
// file holds, decoding at a cap and reading the recorded size must return
// (a frame or none, a size or 0 x 0) without a memory error, undefined
// behaviour, a crash or a frame that breaks its own invariants.
//
// The first input byte chooses the file's extension, and with it the RAW or
// the standard path; the rest is the file's content. Decoding reads files by
// path, so each input is written to one file in a private temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/decode.h"

namespace {

namespace fs = std::filesystem;

// New extensions go at the end: a seed's first byte keeps its meaning.
constexpr const char* EXTENSIONS[] = {".jpg", ".png", ".tif", ".webp", ".bmp", ".dng", ".heic", ".avif"};
constexpr std::size_t EXTENSION_COUNT = sizeof EXTENSIONS / sizeof EXTENSIONS[0];
// Small, so that each input runs quickly; the reduction is exercised all the same.
constexpr int CAP = 64;

const fs::path& work_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "cull-decode-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return fs::path(pattern);
    }();
    return folder;
}

struct RemoveWorkFolder {
    ~RemoveWorkFolder() {
        std::error_code ec;
        fs::remove_all(work_folder(), ec);
    }
} remove_at_exit;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path file = work_folder() / (std::string("photo") + EXTENSIONS[data[0] % EXTENSION_COUNT]);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        if (!out) broken("could not write the input file");
    }

    if (const auto frame = cull::input::safe_read_image(file, CAP)) {
        if (frame->width <= 0 || frame->height <= 0) broken("empty frame returned");
        if (frame->width > CAP || frame->height > CAP) broken("frame larger than the cap");
        if (frame->pixels.size() != static_cast<std::size_t>(frame->width) * frame->height * 3)
            broken("pixel buffer does not match the frame size");
    }
    const cull::input::ImageSize recorded = cull::input::image_dimensions(file);
    if (recorded.width < 0 || recorded.height < 0) broken("negative recorded size");
    return 0;
}
