// The decode-only baseline for the analysis benchmark: lists a folder and
// decodes every photo at the analysis cap (libvips or LibRaw decode plus
// reduction), on the same kind of worker pool, with nothing measured.
//
//   decode_only FOLDER [--jobs N] [--with-size]
//
// --with-size also reads each file's recorded size, as the analysis does.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "workers/task_pool.h"
#include "input/decode.h"
#include "input/discovery.h"

int main(int argc, char** argv) {
    std::filesystem::path folder;
    int jobs = 0;
    bool with_size = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc) {
            jobs = std::stoi(argv[++i]);
        } else if (arg == "--with-size") {
            with_size = true;
        } else if (folder.empty() && arg[0] != '-') {
            folder = arg;
        } else {
            std::cerr << "usage: decode_only FOLDER [--jobs N] [--with-size]\n";
            return 2;
        }
    }
    if (folder.empty()) {
        std::cerr << "usage: decode_only FOLDER [--jobs N] [--with-size]\n";
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto paths = cull::input::find_images(folder);
    std::atomic<int> decoded{0};
    {
        cull::workers::TaskPool pool(cull::workers::TaskPool::resolve_jobs(jobs));
        for (const auto& path : paths) {
            pool.wait_for_slot();
            pool.submit([&path, &decoded, with_size] {
                if (cull::input::safe_read_image(path)) ++decoded;
                if (with_size) (void)cull::input::image_dimensions(path);
            });
        }
        pool.wait_all();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu photos, %d decoded, %.2f s, %.2f photos/s\n", paths.size(), decoded.load(),
                seconds, seconds > 0 ? paths.size() / seconds : 0.0);
    return 0;
}
