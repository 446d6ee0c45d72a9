// The display-image loader and the panel on top of it: one render per key,
// most wanted first, requests no longer wanted dropped, late results of an
// old scan or a left group kept off the screen, placeholders of the box's
// size while renders run, and nothing waits for a render.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/display/display_cache.h"
#include "app/display/display_images.h"
#include "app/display/image_render.h"
#include "workers/display_pool.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

using app::DisplayImages;
using app::DisplayKey;
using app::DisplayKind;
using app::DisplayState;

// Holds renders until opened, and tells how many started and finished.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // In the renderer. Gives up after a while so a broken test fails, not hangs.
    void pass() {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    void done() {
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        changed_.notify_all();
    }
    bool wait_started(int n) { return wait_for([&] { return started_ >= n; }); }
    bool wait_finished(int n) { return wait_for([&] { return finished_ >= n; }); }
    int finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    template <class Pred>
    bool wait_for(Pred pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), pred);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int started_ = 0;
    int finished_ = 0;
};

QImage solid(QSize size, QColor colour) {
    QImage image(size.isEmpty() ? QSize(8, 8) : size, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Runs each task on a thread of its own; join() waits for all of them.
class ThreadExecutor {
public:
    ~ThreadExecutor() { join(); }
    DisplayImages::Executor executor() {
        return [this](std::function<void()> task) { threads_.emplace_back(std::move(task)); };
    }
    void join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    std::size_t started() const { return threads_.size(); }

private:
    std::vector<std::thread> threads_;
};

// Keeps tasks until run() runs them, in order, on the calling thread.
class HeldExecutor {
public:
    DisplayImages::Executor executor() {
        return [this](std::function<void()> task) { tasks_.push_back(std::move(task)); };
    }
    void run() {
        for (std::size_t i = 0; i < tasks_.size(); ++i) tasks_[i]();
        tasks_.clear();
    }

private:
    std::vector<std::function<void()>> tasks_;
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { qt_app(); }
    const DisplayKey a{"/photos/a.jpg", DisplayKind::thumbnail};
    const DisplayKey b{"/photos/b.jpg", DisplayKind::thumbnail};
    const DisplayKey c{"/photos/c.jpg", DisplayKind::preview};
    const DisplayKey d{"/photos/d.jpg", DisplayKind::thumbnail};
};

// A loader whose renders run on threads of their own and wait at a gate;
// counts renders and arrivals.
class GatedLoaderTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        loader.set_renderer([gate = gate, &renders = renders](const DisplayKey&) {
            ++renders;
            gate->pass();
            return solid({10, 10}, Qt::red);
        });
        loader.set_executor(threads.executor());
        loader.on_arrived([this](const DisplayKey&) { ++arrivals; });
    }
    DisplayImages loader;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::atomic<int> renders{0};
    ThreadExecutor threads;
    int arrivals = 0;
};

TEST_F(GatedLoaderTest, TwoRequestsForOneKeyRenderOnce) {
    loader.want({a});
    ASSERT_TRUE(gate->wait_started(1));
    loader.want({a});
    loader.want({a, a});
    EXPECT_EQ(threads.started(), 1u);
    EXPECT_EQ(loader.lookup(a).state, DisplayState::pending);

    gate->open();
    threads.join();
    QCoreApplication::processEvents();  // the posted result
    EXPECT_EQ(loader.lookup(a).state, DisplayState::ready);
    EXPECT_EQ(loader.lookup(a).pixmap.size(), QSize(10, 10));
    loader.want({a});
    EXPECT_EQ(threads.started(), 1u);
    EXPECT_EQ(renders.load(), 1);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(GatedLoaderTest, LateResultOfAnEarlierScanIsDropped) {
    loader.want({a, b});
    ASSERT_TRUE(gate->wait_started(1));
    loader.reset();
    EXPECT_EQ(loader.lookup(a).state, DisplayState::absent);
    gate->open();
    threads.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(loader.lookup(a).state, DisplayState::absent);
    EXPECT_EQ(loader.lookup(b).state, DisplayState::absent) << "queued before the reset";
    EXPECT_EQ(arrivals, 0);

    // The new scan's request renders anew, not joined to the old one.
    loader.want({a});
    threads.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(loader.lookup(a).state, DisplayState::ready);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(LoaderTest, MostWantedFirstAndNoLongerWantedDropped) {
    DisplayImages loader;
    std::vector<std::string> order;
    loader.set_renderer([&order](const DisplayKey& key) {
        order.push_back(key.path);
        return solid({4, 4}, Qt::green);
    });
    HeldExecutor held;
    loader.set_executor(held.executor());

    loader.want({a, b, c});
    EXPECT_EQ(loader.queued(), 3u);
    loader.want({c, d, a});  // moved on: b is no longer wanted
    EXPECT_EQ(loader.lookup(b).state, DisplayState::absent);
    held.run();
    EXPECT_EQ(order, (std::vector<std::string>{c.path, d.path, a.path}));
    EXPECT_EQ(loader.queued(), 0u);
}

TEST_F(LoaderTest, FailuresAreCachedLikeImages) {
    DisplayImages loader;
    int renders = 0;
    loader.set_renderer([&renders](const DisplayKey& key) -> QImage {
        ++renders;
        if (key.path == "/photos/a.jpg") throw std::runtime_error("damaged");
        return {};
    });
    loader.set_executor(DisplayImages::inline_executor());
    loader.want({a, b});
    loader.want({a, b});
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(loader.lookup(a).state, DisplayState::failed);
    EXPECT_EQ(loader.lookup(b).state, DisplayState::failed);
}

TEST_F(LoaderTest, DestroyingTheLoaderDoesNotWaitForARunningRender) {
    auto gate = std::make_shared<Gate>();
    ThreadExecutor threads;
    {
        DisplayImages loader;
        loader.set_renderer([gate](const DisplayKey&) {
            gate->pass();
            gate->done();
            return solid({10, 10}, Qt::red);
        });
        loader.set_executor(threads.executor());
        loader.want({a});
        ASSERT_TRUE(gate->wait_started(1));
    }
    EXPECT_EQ(gate->finished(), 0) << "the loader went while its render still ran";
    gate->open();
    threads.join();
    QCoreApplication::processEvents();  // the result has nowhere to go
}

TEST(DisplayCacheTest, EvictsLeastRecentlyUsedBeyondItsBudget) {
    qt_app();
    QPixmap tile(10, 10);  // 400 bytes each
    tile.fill(Qt::gray);
    const auto key = [](const char* name) { return app::DisplayKey{name, DisplayKind::thumbnail}; };
    app::DisplayCache cache(1200);
    cache.insert(key("a"), tile);
    cache.insert(key("b"), tile);
    cache.insert(key("c"), tile);
    EXPECT_EQ(cache.bytes(), 1200u);
    ASSERT_TRUE(cache.find(key("a")));  // a is now the most recently used
    cache.insert(key("d"), tile);
    EXPECT_TRUE(cache.contains(key("a")));
    EXPECT_FALSE(cache.contains(key("b")));
    EXPECT_TRUE(cache.contains(key("c")));
    EXPECT_TRUE(cache.contains(key("d")));

    // A failure is an entry too, at a small cost.
    cache.insert(key("broken"), QPixmap());
    ASSERT_TRUE(cache.find(key("broken")));
    EXPECT_TRUE(cache.find(key("broken"))->pixmap.isNull());
    EXPECT_LE(cache.bytes(), 1200u);

    // An entry larger than the whole budget is kept alone rather than dropped.
    QPixmap big(40, 40);
    big.fill(Qt::gray);
    cache.insert(key("big"), big);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(key("big")));
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
}

// The panel over the real worker pool, with a renderer held at a gate.
class SlowPanelTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // One render thread, as on a two-core machine: with more, a request
        // taken just before the move on could be logged as taken after it.
        app->display_images->set_executor(
            [](std::function<void()> task) { single_pool().submit(std::move(task)); });
        app->display_images->set_renderer([gate = gate, log = log](const DisplayKey& key) {
            log->record(key);
            gate->pass();
            gate->done();
            return solid(app::display_box(key.kind), colour_of(key.path));
        });
    }
    void TearDown() override {
        gate->open();  // never leave a pool thread waiting
        single_pool().wait_idle();
        ReviewTest::TearDown();
    }
    static workers::DisplayPool& single_pool() {
        static auto* pool = new workers::DisplayPool(1);  // never destroyed, like the shared one
        return *pool;
    }
    static QColor colour_of(const std::string& path) {
        const auto h = std::hash<std::string>{}(path);
        return QColor(static_cast<int>(h & 0xff), static_cast<int>((h >> 8) & 0xff),
                      static_cast<int>((h >> 16) & 0xff));
    }
    static bool pending(const QWidget* label) { return label->property("pending").toBool(); }
    bool all_drawn(int cards) const {
        for (int i = 0; i < cards; ++i)
            if (!thumbnail(i) || pending(thumbnail(i))) return false;
        return !pending(app->preview_canvas);
    }

    struct Log {
        void record(const DisplayKey& key) {
            std::lock_guard lock(mutex);
            keys.push_back({key, moved_on.load()});
        }
        std::mutex mutex;
        std::vector<std::pair<DisplayKey, bool>> keys;  // and whether the user had moved on
        std::atomic<bool> moved_on{false};
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(SlowPanelTest, OpeningAGroupShowsPlaceholdersThenFillsIn) {
    install({photo({"a.jpg", 90.0, "G001"}), photo({"b.jpg", 80.0, "G001"}),
             photo({"c.jpg", 70.0, "G001"})});
    app->populate_main_table();

    // Returned at once: the texts are there, the images are placeholders.
    EXPECT_EQ(app->group_header_label->text(), "G001 - Burst Group - 3 images | AI Pick: a.jpg");
    ASSERT_EQ(card_count(), 3);
    std::vector<QSize> hints;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pending(thumbnail(i)));
        EXPECT_EQ(thumbnail(i)->pixmap().size(), app::THUMB_BOX);
        EXPECT_NE(thumbnail(i)->text(), "[No preview]");
        hints.push_back(card(i)->sizeHint());
    }
    EXPECT_TRUE(pending(app->preview_canvas));
    EXPECT_EQ(app->preview_canvas->pixmap().size(), app::PREVIEW_BOX);
    EXPECT_TRUE(app->preview_canvas->text().isEmpty()) << "not a failure";

    // Decisions do not wait for pixels.
    app->accept_button->click();
    EXPECT_EQ(app->feedback_status->text(), "\u2713 Recorded: accepted a.jpg");
    // The pick's badge lengthens its caption; the images must not move anything.
    for (int i = 0; i < 3; ++i) hints[static_cast<std::size_t>(i)] = card(i)->sizeHint();

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return all_drawn(3); }, 30000));
    for (int i = 0; i < 3; ++i) {
        const std::string path = app->current_group->items[static_cast<std::size_t>(i)]->file_path;
        EXPECT_EQ(thumbnail(i)->pixmap().toImage().pixelColor(5, 5), colour_of(path));
        EXPECT_EQ(card(i)->sizeHint(), hints[static_cast<std::size_t>(i)]) << "no layout shift";
    }
    EXPECT_EQ(app->preview_img.toImage().pixelColor(5, 5), colour_of(app->current_photo->file_path));
    EXPECT_NE(dynamic_cast<app::ClickLabel*>(thumbnail(1)), nullptr);
    dynamic_cast<app::ClickLabel*>(thumbnail(1))->click();
    EXPECT_EQ(app->current_photo->file_name, "b.jpg");
}

TEST_F(SlowPanelTest, LateResultForALeftGroupIsCachedButNotShown) {
    install_groups(6, 2);
    app->populate_main_table();  // G001: its preview render starts and waits
    ASSERT_TRUE(gate->wait_started(1));

    log->moved_on = true;
    app->select_group_by_index(4);  // G005: far from G001
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return all_drawn(2); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return cached("G001_0.jpg", DisplayKind::preview); }, 30000))
        << "a render that ran when the user moved on finishes into the cache";

    EXPECT_EQ(app->current_group->group, "G005");
    EXPECT_EQ(app->preview_img.toImage().pixelColor(5, 5),
              colour_of((photos / "G005_0.jpg").string()));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(thumbnail(i)->property("file_path").toString().toStdString(),
                  (photos / ("G005_" + std::to_string(i) + ".jpg")).string());
    std::lock_guard lock(log->mutex);
    for (const auto& [key, after] : log->keys) {
        const std::string name = std::filesystem::path(key.path).filename().string();
        if (after) {
            EXPECT_FALSE(name.starts_with("G001") || name.starts_with("G002"))
                << name << " was no longer wanted, yet rendered";
        }
    }
}

TEST_F(SlowPanelTest, ClosingTheWindowWhileRendersRunDoesNotWait) {
    install_groups(1, 3);
    app->populate_main_table();
    ASSERT_TRUE(gate->wait_started(1));
    app.reset();
    root.reset();
    EXPECT_EQ(gate->finished(), 0) << "closing waited for a render";
    gate->open();
    EXPECT_TRUE(gate->wait_finished(1));
    QCoreApplication::processEvents();  // a posted result, if any, is dropped
}

}  // namespace
}  // namespace cull::test
