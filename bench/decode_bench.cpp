// Decoding cost of a 24-megapixel JPEG: the analysis decode at the 1600
// cap (decode, then Lanczos-3 reduction) against libvips decoding the same
// file at full size without any reduction, which is the floor (once into a
// full-size buffer, once streamed without one). The
// reduction should add well under the decode itself. Time is wall-clock;
// CPU is the whole process (libvips decodes on worker threads), which stays
// meaningful on a busy machine.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <vips/vips8>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "input/decode.h"
#include "input/vips_runtime.h"

namespace {

namespace fs = std::filesystem;

// A photo-like 6000 x 4000 frame: smooth gradients with sensor-like noise,
// so the JPEG carries realistic entropy. Written once per run.
class Fixture {
public:
    Fixture() {
        if (!cull::input::start_vips()) throw std::runtime_error("libvips did not start");
        std::string tmpl = (fs::temp_directory_path() / "cull-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        const vips::VImage xy = vips::VImage::xyz(6000, 4000);
        const vips::VImage x = xy[0];
        const vips::VImage y = xy[1];
        const vips::VImage noise = vips::VImage::gaussnoise(6000, 4000,
                                                            vips::VImage::option()->set("sigma", 12.0));
        vips::VImage rgb = vips::VImage::bandjoin(std::vector<vips::VImage>{
            x * (200.0 / 6000) + noise + 20, y * (180.0 / 4000) + noise + 30,
            (x + y) * (150.0 / 10000) + noise + 40});
        rgb = rgb.cast(VIPS_FORMAT_UCHAR).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        landscape_ = dir_ / "landscape.jpg";
        rgb.write_to_file((landscape_.string() + "[Q=90]").c_str());
        vips::VImage turned = vips::VImage::new_from_file(landscape_.c_str()).copy();
        turned.set(VIPS_META_ORIENTATION, 6);
        portrait_ = dir_ / "portrait_exif6.jpg";
        turned.write_to_file((portrait_.string() + "[Q=90]").c_str());
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& landscape() const { return landscape_; }
    const fs::path& portrait() const { return portrait_; }

private:
    fs::path dir_;
    fs::path landscape_;
    fs::path portrait_;
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_FullDecodeLibvips(benchmark::State& state) {
    const fs::path& file = fixture().landscape();
    for (auto _ : state) {
        vips::VImage image = vips::VImage::new_from_file(
            file.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        std::size_t size = 0;
        std::unique_ptr<void, decltype(&g_free)> pixels(image.write_to_memory(&size), &g_free);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetLabel("6000x4000 -> 6000x4000");
}

// The decode alone: every pixel pulled through the decoder and summed, with
// no full-size buffer written.
void BM_StreamedDecodeLibvips(benchmark::State& state) {
    const fs::path& file = fixture().landscape();
    for (auto _ : state) {
        vips::VImage image = vips::VImage::new_from_file(
            file.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        benchmark::DoNotOptimize(image.avg());
    }
    state.SetLabel("6000x4000, no buffer");
}

void BM_SafeReadImage(benchmark::State& state, bool portrait) {
    const fs::path& file = portrait ? fixture().portrait() : fixture().landscape();
    const int cap = static_cast<int>(state.range(0));
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        const auto frame = cull::input::safe_read_image(file, cap);
        if (!frame) {
            state.SkipWithError("decode failed");
            break;
        }
        width = frame->width;
        height = frame->height;
        benchmark::DoNotOptimize(frame->pixels.data());
    }
    state.SetLabel("6000x4000 -> " + std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace

BENCHMARK(BM_FullDecodeLibvips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StreamedDecodeLibvips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SafeReadImage, landscape, false)
    ->Arg(1600)
    ->Arg(650)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SafeReadImage, exif6, true)->Arg(1600)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
