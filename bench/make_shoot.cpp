// Writes a synthetic shoot for benchmarks: large textured JPEGs in the
// patterns a culling run meets (bursts of near-identical frames, exposure
// brackets, single frames) plus a few damaged files.
//
//   make_shoot FOLDER [--count N] [--width W] [--height H] [--seed S]
//
// FOLDER is created and must be empty or absent. Deterministic for a seed.
#include <vips/vips8>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path folder;
    int count = 200;
    int width = 6000;
    int height = 4000;
    unsigned seed = 1;
};

[[noreturn]] void usage(const char* message) {
    std::cerr << "make_shoot: " << message << "\n"
              << "usage: make_shoot FOLDER [--count N] [--width W] [--height H] [--seed S]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](int& out) {
            if (i + 1 >= argc) usage(("missing value for " + arg).c_str());
            out = std::stoi(argv[++i]);
        };
        if (arg == "--count") number(o.count);
        else if (arg == "--width") number(o.width);
        else if (arg == "--height") number(o.height);
        else if (arg == "--seed") { int s = 0; number(s); o.seed = static_cast<unsigned>(s); }
        else if (!arg.empty() && arg[0] == '-') usage(("unknown option " + arg).c_str());
        else if (o.folder.empty()) o.folder = arg;
        else usage("more than one folder given");
    }
    if (o.folder.empty()) usage("no folder given");
    if (o.count < 1 || o.width < 64 || o.height < 64) usage("count, width or height out of range");
    return o;
}

// A scene: smooth shapes at low resolution, enlarged, plus fine grain at
// full size so the JPEG carries realistic detail.
class SceneMaker {
public:
    SceneMaker(int width, int height) : width_(width), height_(height) {
        // One grain field, made once and kept in memory; frames take it at
        // different offsets, so each gets its own grain cheaply.
        grain_ = vips::VImage::gaussnoise(width_ + GRAIN_SLACK, height_ + GRAIN_SLACK,
                                          vips::VImage::option()->set("sigma", 6.0)->set("mean", 0.0))
                     .cast(VIPS_FORMAT_CHAR)
                     .copy_memory();
    }

    vips::VImage base(int scene) const {
        const int w = std::max(16, width_ / 8), h = std::max(16, height_ / 8);
        // Large blobs (the composition: what the similarity hash sees) and
        // some mid-sized structure on top.
        vips::VImage layout = vips::VImage::gaussnoise(
            12, 8, vips::VImage::option()->set("sigma", 70.0)->set("mean", 120.0)->set("seed", scene));
        layout = layout.resize(static_cast<double>(w) / 12,
                               vips::VImage::option()
                                   ->set("vscale", static_cast<double>(h) / 8)
                                   ->set("kernel", VIPS_KERNEL_CUBIC));
        vips::VImage detail = vips::VImage::gaussnoise(
            w, h, vips::VImage::option()->set("sigma", 25.0)->set("mean", 0.0)->set("seed", scene + 7));
        detail = detail.gaussblur(1.0 + scene % 4);
        vips::VImage shapes = layout.crop(0, 0, std::min(w, layout.width()),
                                          std::min(h, layout.height()));
        shapes = shapes + detail.crop(0, 0, shapes.width(), shapes.height());
        // Per-channel tint so scenes differ in colour too.
        std::vector<double> tint = {1.0 + 0.05 * (scene % 3), 1.0, 1.0 - 0.05 * (scene % 4)};
        return shapes.bandjoin(shapes).bandjoin(shapes).linear(tint, {0.0, 0.0, 0.0});
    }

    // One frame of a scene: shifted by (dx, dy) base pixels, brightness
    // scaled by `gain`, with grain taken at `grain_offset`.
    vips::VImage frame(const vips::VImage& base, int dx, int dy, double gain,
                       unsigned grain_offset, double grain_level = 1.0) const {
        const int w = base.width() - 8, h = base.height() - 8;
        vips::VImage view = base.extract_area(4 + dx, 4 + dy, w, h);
        vips::VImage big = view.resize(static_cast<double>(width_) / w,
                                       vips::VImage::option()
                                           ->set("vscale", static_cast<double>(height_) / h)
                                           ->set("kernel", VIPS_KERNEL_LINEAR));
        big = big.crop(0, 0, std::min(width_, big.width()), std::min(height_, big.height()));
        const int gx = static_cast<int>(grain_offset % GRAIN_SLACK);
        const int gy = static_cast<int>((grain_offset / GRAIN_SLACK) % GRAIN_SLACK);
        vips::VImage grain = grain_.extract_area(gx, gy, big.width(), big.height());
        return ((big + grain * grain_level) * gain).cast(VIPS_FORMAT_UCHAR);
    }

private:
    static constexpr int GRAIN_SLACK = 64;
    int width_;
    int height_;
    vips::VImage grain_;
};

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_prefix(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) {
        std::cerr << "make_shoot: cannot start libvips\n";
        return 1;
    }
    const Options o = parse(argc, argv);
    std::error_code ec;
    if (fs::exists(o.folder, ec) && !fs::is_empty(o.folder, ec)) usage("folder is not empty");
    fs::create_directories(o.folder);

    const SceneMaker maker(o.width, o.height);
    std::uint32_t rng = 2463534242u ^ o.seed;
    auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };

    int written = 0, bursts = 0, brackets = 0, singles = 0, damaged = 0;
    int scene = static_cast<int>(o.seed) * 1000;
    fs::path last_good;
    auto name = [&](const char* kind) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "IMG_%04d_%s.jpg", written + 1, kind);
        return o.folder / buf;
    };
    auto save = [&](const vips::VImage& img, const fs::path& path) {
        img.jpegsave(path.string().c_str(), vips::VImage::option()->set("Q", 90));
        last_good = path;
        ++written;
    };

    while (written < o.count) {
        const std::uint32_t pick = next() % 10;
        ++scene;
        const vips::VImage base = maker.base(scene);
        if (pick < 4) {  // a burst of 3 to 8 frames, drifting slightly
            ++bursts;
            const int len = 3 + static_cast<int>(next() % 6);
            for (int k = 0; k < len && written < o.count; ++k)
                save(maker.frame(base, k % 3, k % 2, 1.0, next(), 0.4 + (next() % 100) / 80.0),
                     name("burst"));
        } else if (pick < 6) {  // an exposure bracket of 3 or 5
            ++brackets;
            const std::vector<double> gains =
                next() % 2 ? std::vector<double>{0.45, 1.0, 1.8}
                           : std::vector<double>{0.3, 0.6, 1.0, 1.5, 2.1};
            for (double g : gains) {
                if (written >= o.count) break;
                save(maker.frame(base, 0, 0, g, next()), name("bracket"));
            }
        } else if (pick < 9 || last_good.empty()) {
            ++singles;
            save(maker.frame(base, 0, 0, 1.0, next(), 0.4 + (next() % 100) / 80.0), name("single"));
        } else {  // damaged: a cut-off copy of the last frame, or no image at all
            ++damaged;
            const fs::path path = name("damaged");
            if (next() % 2)
                write_bytes(path, read_prefix(last_good, 20000));
            else
                write_bytes(path, "not a jpeg at all");
            ++written;
        }
    }
    std::cout << written << " files in " << o.folder.string() << ": " << bursts << " bursts, "
              << brackets << " brackets, " << singles << " singles, " << damaged
              << " damaged\n";
    vips_shutdown();
    return 0;
}
