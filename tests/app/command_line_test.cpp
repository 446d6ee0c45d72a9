// The window program's command line: what it accepts, --help and --version
// without any display, and `brevant-photo-culling FOLDER` scanning FOLDER.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/window/command_line.h"
#include "app/window/start_up.h"
#include "app_fixture.h"
#include "support/fixtures.h"
#include "support/heif_fixtures.h"
#include "workers/display_pool.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;
using app::CommandLine;
using Action = CommandLine::Action;

// Each row gives the arguments without the program name, then the expected action and folder. A
// request wins over a folder given before it: "/photos --version" yields the version action and no
// folder. After "--" the next argument is a folder even if it looks like an option. An empty
// argument is an error, whereas no arguments at all open the window.
TEST(CommandLine, ReadsOneFolderOrOneRequest) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {{}, Action::open_window, std::nullopt},
        {{"/photos/2024"}, Action::open_window, "/photos/2024"},
        {{"--", "-odd name"}, Action::open_window, "-odd name"},
        {{"-"}, Action::open_window, "-"},
        {{"--help"}, Action::help, std::nullopt},
        {{"-h"}, Action::help, std::nullopt},
        {{"/photos", "--version"}, Action::version, std::nullopt},
        {{"--", "--version"}, Action::open_window, "--version"},
        {{"--bogus"}, Action::usage_error, std::nullopt},
        {{"/a", "/b"}, Action::usage_error, std::nullopt},
        {{""}, Action::usage_error, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep an empty argument visible in the trace: {""} prints as [], while no
        // arguments print nothing.
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CommandLine line = app::parse_command_line(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.folder, c.folder);
        // Checks both directions: a usage error must carry a message, and every other action must
        // leave it empty.
        EXPECT_EQ(line.error.empty(), c.action != Action::usage_error);
    }
}

// A path that does not exist comes back unchanged, neither replaced by its parent nor emptied.
TEST(CommandLine, StartFolderIsAbsoluteAndAPhotoOpensItsFolder) {
    TempDir dir;
    fs::create_directories(dir / "shoot");
    write_bytes(dir / "shoot" / "IMG_1.heic", "x");
    const std::string shoot = (dir / "shoot").string();
    EXPECT_EQ(app::start_folder(shoot), shoot);
    EXPECT_EQ(app::start_folder(shoot + "/"), shoot);
    EXPECT_EQ(app::start_folder(shoot + "/./IMG_1.heic"), shoot);
    EXPECT_EQ(app::start_folder((dir / "missing").string()), (dir / "missing").string());
    // The current directory belongs to the whole process, so it is put back before the temporary
    // folder goes out of scope. The checks in between are EXPECT, not ASSERT, so a failed one
    // still reaches the restore.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(app::start_folder("shoot"), shoot);
    EXPECT_EQ(app::start_folder("."), dir.path().string());
    fs::current_path(before);
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The window program run with no display at all and Qt told to use X11, so
// that creating the QApplication would abort.
ProgramRun run_without_display(const std::string& arg) {
    TempDir dir;
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    // execve takes pointers to mutable characters, hence the local copies. They are built before
    // the fork, leaving the child little to do but system calls.
    std::string program = BREVANT_PHOTO_CULLING;
    std::string argument = arg;
    char* argv[] = {program.data(), argument.data(), nullptr};
    char env_path[] = "PATH=/usr/bin:/bin";
    char env_qpa[] = "QT_QPA_PLATFORM=xcb";
    // Replaces the inherited environment entirely, so neither DISPLAY nor a platform choice made
    // for the tests themselves reaches the program.
    char* envp[] = {env_path, env_qpa, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed redirect and a failed execve both end in 127, which no caller expects. _exit
        // skips the exit handlers and stdio buffers copied from the test process.
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A child killed by a signal, such as an abort, has no exit code and is reported as -1. The
    // files are read only after waitpid, when the output is complete.
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const ProgramRun version = run_without_display("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(version.out.rfind("brevant-photo-culling ", 0), 0u) << version.out;
    // The leading newline ties each library name to the start of a line after the first.
    for (const char* line : {"\nlibvips 8.", "\nLibRaw 0.", "\nExiv2 0.", "\nQt 6."})
        EXPECT_NE(version.out.find(line), std::string::npos) << line;
    const ProgramRun help = run_without_display("--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: brevant-photo-culling [FOLDER]", 0), 0u) << help.out;
    const ProgramRun bad = run_without_display("--bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("unknown option '--bogus'"), std::string::npos) << bad.err;
}

// What "Open With" does: the window starts on the folder and scans it
// without a click; a phone's HEIC is read like the JPEG beside it.
TEST(StartUp, FolderArgumentFillsTheFieldAndScansAtOnce) {
    qt_app();
    TempDir settings;
    // Set before the window is built, so its preferences are read from and written to the
    // temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
    TempDir dir;
    // At this size the products stay within a byte: 119 * 2 is 238 and 79 * 3 is 237.
    const auto frame = make_rgb(120, 80, [](int x, int y) {
        return std::array<std::uint8_t, 3>{std::uint8_t(x * 2), std::uint8_t(y * 3), 90};
    });
    write_image(dir / "IMG_1.jpg", frame);
    write_heif(dir / "IMG_2.heic", frame, HeifCodec::hevc);
    const QString folder = QString::fromStdString(dir.path().string());
    QString field_at_scan;
    std::vector<std::int64_t> widths;
    const int rc = app::run_main_window([&](app::TamselApp& window) {
        app::open_folder_at_start(window, folder);
        field_at_scan = window.folder->text();
        auto* poll = new QTimer(window.gui_context());
        QObject::connect(poll, &QTimer::timeout, window.gui_context(), [&window, &widths] {
            // Waits until no worker runs and results exist. The last condition makes the recording
            // happen once: another tick before the window is gone would otherwise append the
            // widths again.
            if (app::running_workers() > 0 || window.results.empty() || !widths.empty()) return;
            for (const auto& photo : window.results) widths.push_back(photo->width);
            window.root->close();
        });
        poll->start(5);
        // A scan that never ends fails the test instead of hanging it.
        QTimer::singleShot(120000, window.gui_context(), [&window] { window.root->close(); });
    });
    // The window asked for previews; a render still running when the process
    // ends would paint under a torn-down Qt.
    workers::DisplayPool::shared().wait_idle();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(field_at_scan, folder);
    // One entry per photo, so a HEIC that was skipped or read at another width fails here, as does
    // a timeout, which leaves the list empty.
    EXPECT_EQ(widths, (std::vector<std::int64_t>{120, 120}));
}

}  // namespace
}  // namespace cull::test
