#pragma once
// What the window benchmarks share: dialogs that never block, the shared
// real-photo corpus, and a main that keeps the user's folders out of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/window/dialogs.h"

namespace cull::bench {

class SilentDialogs final : public app::Dialogs {
public:
    void error(const QString&, const QString&) override {}
    void info(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    std::optional<QString> choose_folder(const QString&) override { return std::nullopt; }
};

// The shared real-photo corpus: env CULL_SHARED_CORPUS, default
// ../shared/corpus beside the source tree; nothing when absent.
inline std::optional<std::filesystem::path> corpus() {
    const char* env = std::getenv("CULL_SHARED_CORPUS");
    std::filesystem::path dir = env && *env ? std::filesystem::path(env)
                                            : std::filesystem::path(CULL_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (std::filesystem::is_directory(dir)) return dir;
    return std::nullopt;
}

// Runs the registered benchmarks on Qt's offscreen platform, with the
// learning history and remembered preferences in a temporary folder of
// `name`: the window reads both at start-up.
inline int run_window_benchmarks(int argc, char** argv, const std::string& name) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path home = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(home / "data");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / "data").string()));
    QApplication qapp(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(home.string()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace cull::bench
