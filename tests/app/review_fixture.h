#pragma once
// A main window with a scan's results installed directly, photo files
// written on demand, and the learning history in a temporary XDG_DATA_HOME.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/score.h"
#include "app/panel/card_layout.h"
#include "app/window/click_label.h"
#include "app_fixture.h"
#include "support/fixtures.h"
#include "table_access.h"

namespace cull::test {

struct PhotoSpec {
    std::string name;
    double score = 50.0;
    std::string group;  // empty: in no group
    bool on_disk = true;
    std::string category = "Burst Groups";
    std::string recommendation = "Grouped similar frame";
    std::string confidence = "Medium";
};

class ReviewTest : public AppTest {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) saved_data_home_ = old;
        had_data_home_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        AppTest::SetUp();
        // Images are rendered as they are asked for, so every step below sees
        // its pixels at once and renders happen in a known order.
        app->display_images->set_executor(app::DisplayImages::inline_executor());
    }
    void TearDown() override {
        AppTest::TearDown();
        if (had_data_home_)
            ::setenv("XDG_DATA_HOME", saved_data_home_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // A record, with a small JPEG behind it unless `on_disk` is false.
    app::PhotoRef photo(const PhotoSpec& spec) {
        auto r = std::make_shared<analysis::PhotoResult>();
        const std::filesystem::path path = photos / spec.name;
        r->file_path = path.string();
        r->file_name = spec.name;
        r->extension = ".jpg";
        r->sharpness = analysis::Score::measured(spec.score);
        r->exposure_score = analysis::Score::measured(spec.score);
        r->contrast_score = analysis::Score::measured(spec.score);
        r->noise_score = analysis::Score::measured(spec.score);
        r->overall_score = analysis::Score::measured(spec.score);
        r->confidence = spec.confidence;
        r->group_id = spec.group;
        r->category = spec.category;
        r->recommendation = spec.recommendation;
        if (spec.on_disk) {
            const auto shade = static_cast<std::uint8_t>(spec.score);
            write_image(path, make_rgb(64, 48, [shade](int x, int) {
                            return std::array<std::uint8_t, 3>{shade, static_cast<std::uint8_t>(x), 90};
                        }));
        }
        return r;
    }

    // The real analysis, whatever the window's default is.
    void use_real_analysis() {
        app->analyzer = [](const std::filesystem::path& folder, const std::string& profile,
                           const analysis::ProgressCallback& progress,
                           const analysis::CancelCallback& cancel, const app::SettledFn&) {
            return analysis::analyze_folder(folder, profile, progress, cancel);
        };
    }

    // Installs `results` as a completed scan of the folder field with the
    // profile on show would, without filling the table.
    void install(std::vector<app::PhotoRef> results) {
        app->scan_review.install(app::ScanReview::prepare(std::move(results),
                                                          app->folder->text().toStdString(),
                                                          app->profile->currentText().toStdString(), nullptr));
    }

    // `groups` groups named G001... of `members` photos each, on disk.
    void install_groups(int groups, int members) {
        std::vector<app::PhotoRef> results;
        for (int g = 1; g <= groups; ++g) {
            char id[16];
            std::snprintf(id, sizeof id, "G%03d", g);
            for (int m = 0; m < members; ++m)
                results.push_back(photo({std::string(id) + "_" + std::to_string(m) + ".jpg",
                                         90.0 - m, id}));
        }
        install(std::move(results));
    }

    QFrame* card(int index) const {
        QLayoutItem* item = app->group_grid->itemAtPosition(index / app::CARD_COLUMNS, index % app::CARD_COLUMNS);
        return item ? qobject_cast<QFrame*>(item->widget()) : nullptr;
    }
    app::ClickLabel* caption(int index) const {
        // No meta-object of its own: found as a label, then narrowed.
        return dynamic_cast<app::ClickLabel*>(
            card(index)->findChild<QLabel*>(QStringLiteral("caption")));
    }
    // The cache entry for a photo of the fixture's folder, if any.
    bool cached(const std::string& name, app::DisplayKind kind) const {
        return app->display_images->cache().contains({(photos / name).string(), kind});
    }

    QLabel* thumbnail(int index) const {
        return card(index)->findChild<QLabel*>(QStringLiteral("thumbnail"));
    }
    QPushButton* use_this(int index) const {
        return card(index)->findChild<QPushButton*>(QStringLiteral("use_this"));
    }
    int card_count() const {
        int n = 0;
        for (int i = 0; i < 12; ++i)
            if (card(i)) ++n;
        return n;
    }

    // The table row with this id, or -1.
    int row(const std::string& id) const { return find_row(*app, id); }

    TempDir data_home;
    TempDir photos;

private:
    std::string saved_data_home_;
    bool had_data_home_ = false;
};

}  // namespace cull::test
