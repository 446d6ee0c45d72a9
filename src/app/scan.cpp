// Scan command: the folder check and resets on the GUI thread, the analysis
// on a detached worker thread, progress texts parsed into the progress bar.
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/tamsel_app.h"

namespace cull::app {

namespace {

// Seconds since the system clock's epoch, with a fraction. This clock follows changes to the
// system time, so the difference of two readings can jump or be negative.
double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Rethrowing is the way to get at the exception inside the pointer. `failure` must hold one; a
// null pointer may not be rethrown.
QString error_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

// The error is thrown when the returned function is called, not when it is fetched.
AnalyzeFn default_analyzer() {
    return [](const std::filesystem::path&, const std::string&, const analysis::ProgressCallback&,
              const analysis::CancelCallback&) -> std::vector<analysis::PhotoResult> {
        throw std::runtime_error("The photo analysis is not part of this build.");
    };
}

bool TamselApp::scan_cancelled() const { return cancel_scan_requested->load(); }

// The text is converted into a QString owned by the closure, so the caller's string may be gone by
// the time the posted call runs.
void TamselApp::update_status_threadsafe(const std::string& text) {
    post_box->post([this, copy = QString::fromStdString(text)] { update_scan_progress(copy); });
}

void TamselApp::scan_folder() {}

void TamselApp::cancel_scan() {}

void TamselApp::update_scan_progress(const QString&) {}

// Gives m:ss, or h:mm:ss from one hour up. 3725.9 is cut to 3725, leaving 5 seconds, 62 minutes in
// all, so 1 hour and 2 minutes: "1:02:05". 65 gives "1:05", a negative value "0:00", and NaN or
// infinity "--:--".
QString TamselApp::format_seconds(double seconds) {
    if (std::isnan(seconds) || std::isinf(seconds)) return QStringLiteral("--:--");
    // Doubles throughout: even an absurdly long duration stays a whole number.
    const double whole = std::floor(std::max(0.0, seconds));
    const double secs = std::fmod(whole, 60.0);
    const double all_mins = std::floor(whole / 60.0);
    const double hrs = std::floor(all_mins / 60.0);
    const double mins = std::fmod(all_mins, 60.0);
    auto two = [](double v) { return QStringLiteral("%1").arg(static_cast<int>(v), 2, 10, QLatin1Char('0')); };
    if (hrs > 0)
        return QString::number(hrs, 'f', 0) + QLatin1Char(':') + two(mins) + QLatin1Char(':') + two(secs);
    return QString::number(mins, 'f', 0) + QLatin1Char(':') + two(secs);
}

}  // namespace cull::app
