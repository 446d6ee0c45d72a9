/*
 * Keeps one photo at full size over its host while decodes come and go. Opening and switching
 * photos both go through load, which records the wanted path and hands the decode to the loader;
 * the result returns through the post box to arrived, which shows it and then applies focus_.
 */
#include "app/views/loupe.h"

#include <QKeyEvent>

#include "app/display/image_note.h"
#include "app/display/image_render.h"
#include "app/display/post_box.h"

namespace cull::app {

QImage Loupe::decode_full(const std::string& path) {
    return render_for_display({path, DisplayKind::full});
}

Loupe::Loupe(QWidget* host) : PhotoView(host, QColor(32, 32, 32)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    set_scale(Scale::actual);
    set_message(QStringLiteral("Loading\u2026"));
    setGeometry(host->rect());
    host->installEventFilter(this);  // follow the host's size
}

Loupe* Loupe::open(QWidget* host, const std::string& path, Focus focus, const Loader& loader) {
    auto* loupe = new Loupe(host);
    loupe->focus_ = std::move(focus);
    loupe->show();
    loupe->raise();
    loupe->setFocus(Qt::OtherFocusReason);
    loupe->load(path, loader);
    return loupe;
}

void Loupe::load(const std::string& path, const Loader& loader) {
    path_ = path;
    // The decode may finish on another thread after the loupe has closed, so the callback holds
    // the box weakly and uses the raw loupe pointer only inside the posted call.
    std::weak_ptr<PostBox> weak = post_box();
    loader(path, [weak, loupe = this, path](QImage image) {
        if (auto box = weak.lock())
            box->post([loupe, path, image = std::move(image)]() mutable {
                if (loupe->path_ == path) loupe->arrived(std::move(image));
            });
    });
}

void Loupe::show_path(const std::string& path, const Loader& loader) {
    if (path == path_) return;
    // While a photo is still loading there is no centre to carry over, so the earlier focus_ stays
    // in force for the next one. Otherwise the centre becomes shares: (1500, 1000) of 6000 x 4000
    // is 0.25, 0.25, which lands on (1000, 750) in a 4000 x 3000 photo.
    const QImage& now = photo();
    if (!now.isNull()) {
        const QPointF share(centre().x() / now.width(), centre().y() / now.height());
        focus_ = [share](QSize size) { return QPointF(share.x() * size.width(), share.y() * size.height()); };
    }
    loading_ = true;
    set_photo(QImage());
    set_note(QString());
    set_message(QStringLiteral("Loading\u2026"));
    load(path, loader);
}

void Loupe::arrived(QImage image) {
    loading_ = false;
    set_message(image.isNull() ? QStringLiteral("Preview unavailable") : QString());
    set_note(note_for(is_damaged(image)));
    // Read before the move below, which gives the image away.
    const QSize size = image.size();
    set_photo(std::move(image));  // centred on its middle
    // Must follow set_photo, whose own centring would otherwise replace this point; a failed
    // decode has an empty size and skips it.
    if (!size.isEmpty() && focus_) centre_on(focus_(size));
}

void Loupe::close_loupe() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    close();
}

void Loupe::keyPressEvent(QKeyEvent* event) {
    // In the window these keys come through its key table; a loupe on its
    // own answers them here.
    switch (event->key()) {
        case Qt::Key_Z:
        case Qt::Key_Escape:
            close_loupe();
            return;
        case Qt::Key_Left:
            pan_step(-1, 0);
            return;
        case Qt::Key_Right:
            pan_step(1, 0);
            return;
        case Qt::Key_Up:
            pan_step(0, -1);
            return;
        case Qt::Key_Down:
            pan_step(0, 1);
            return;
        default:
            PhotoView::keyPressEvent(event);
    }
}

void Loupe::mouseDoubleClickEvent(QMouseEvent*) { close_loupe(); }

bool Loupe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return PhotoView::eventFilter(watched, event);
}

}  // namespace cull::app
