// The 100 % focus check: Z or a double-click on the preview opens a loupe
// on the photo on show; the loupe itself closes on Z or Esc.
#include <QAction>
#include <QKeySequence>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include "app/image_render.h"
#include "app/loupe.h"
#include "app/post_box.h"
#include "app/tamsel_app.h"

namespace cull::app {

Loupe::Loader default_loupe_loader() {
    return [](const std::string& path, std::function<void(QImage)> done) {
        try {
            auto scope = std::make_shared<WorkerScope>();
            std::thread([scope, path, done = std::move(done)] { done(Loupe::decode_full(path)); }).detach();
        } catch (const std::system_error&) {
            done(QImage());  // no thread to spare: shown as unavailable
        }
    };
}

void TamselApp::setup_loupe() {
    loupe_loader = default_loupe_loader();
    auto* action = new QAction(QStringLiteral("Focus check at 100 %"), root);
    action->setShortcut(QKeySequence(Qt::Key_Z));
    action->setShortcutContext(Qt::WindowShortcut);
    root->addAction(action);
    QObject::connect(action, &QAction::triggered, gui_context(), [this] { open_loupe(std::nullopt); });
    preview_canvas->on_image_double_click([this](QPointF point) { open_loupe(point); });
}

void TamselApp::open_loupe(std::optional<QPointF> preview_point) {
    if (!current_photo || loupe) return;
    Loupe::Focus focus = [preview_point](QSize photo) {
        if (!preview_point) return QPointF(photo.width() / 2.0, photo.height() / 2.0);
        // The preview shows the photo fitted into its box, on white.
        const BoxFit fit = fit_in_box(photo.width(), photo.height(), PREVIEW_BOX);
        if (fit.size.isEmpty()) return QPointF(photo.width() / 2.0, photo.height() / 2.0);
        const double fx = (preview_point->x() - fit.offset.x()) / fit.size.width();
        const double fy = (preview_point->y() - fit.offset.y()) / fit.size.height();
        return QPointF(std::clamp(fx, 0.0, 1.0) * photo.width(), std::clamp(fy, 0.0, 1.0) * photo.height());
    };
    loupe = Loupe::open(root, current_photo->file_path, std::move(focus), loupe_loader);
}

}  // namespace cull::app
