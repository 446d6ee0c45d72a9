#include "app/views/loupe.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/display/image_render.h"
#include "app/display/post_box.h"
#include "workers/display_pool.h"

namespace cull::app {
namespace {

// An arrow key moves the view by this part of its size.
constexpr int ARROW_STEPS_PER_VIEW = 8;

}  // namespace

QImage Loupe::decode_full(const std::string& path) {
    return render_for_display({path, DisplayKind::full});
}

Loupe::Loupe(QWidget* host) : QWidget(host), box_(std::make_shared<PostBox>(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setGeometry(host->rect());
    host->installEventFilter(this);  // follow the host's size
}

Loupe::~Loupe() { box_->close(); }

Loupe* Loupe::open(QWidget* host, const std::string& path, Focus focus, const Loader& loader) {
    auto* loupe = new Loupe(host);
    loupe->focus_ = std::move(focus);
    loupe->show();
    loupe->raise();
    loupe->setFocus(Qt::OtherFocusReason);
    std::weak_ptr<PostBox> weak = loupe->box_;
    loader(path, [weak, loupe](QImage image) {
        if (auto box = weak.lock()) box->post([loupe, image = std::move(image)]() mutable { loupe->arrived(std::move(image)); });
    });
    return loupe;
}

void Loupe::arrived(QImage image) {
    loading_ = false;
    image_ = std::move(image);
    if (!image_.isNull()) {
        centre_ = focus_ ? focus_(image_.size()) : QPointF(image_.width() / 2.0, image_.height() / 2.0);
        pan(QPointF(0, 0));  // clamps into the photo
        if (clipping_) paint_overlay();
    }
    update();
}

void Loupe::set_clipping(bool on) {
    clipping_ = on;
    if (clipping_ && overlay_.isNull() && !image_.isNull()) paint_overlay();
    update();
}

void Loupe::paint_overlay() {
    if (overlay_running_) return;
    overlay_running_ = true;
    // A whole photo is too many pixels for the GUI thread.
    std::weak_ptr<PostBox> weak = box_;
    workers::DisplayPool::shared().submit_first([weak, loupe = this, source = image_] {
        QImage painted = with_clipping(source);
        if (auto box = weak.lock())
            box->post([loupe, painted = std::move(painted)]() mutable {
                loupe->overlay_ = std::move(painted);
                loupe->overlay_running_ = false;
                loupe->update();
            });
    });
}

void Loupe::pan(QPointF delta) {
    if (image_.isNull()) return;
    centre_ += delta;
    centre_.setX(std::clamp(centre_.x(), 0.0, static_cast<double>(image_.width())));
    centre_.setY(std::clamp(centre_.y(), 0.0, static_cast<double>(image_.height())));
    update();
}

void Loupe::close_loupe() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    close();
}

void Loupe::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 32));
    if (image_.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter,
                         loading_ ? QStringLiteral("Loading\u2026") : QStringLiteral("Preview unavailable"));
        return;
    }
    // One photo pixel per device pixel: the image is drawn at its size
    // divided by the screen's ratio, in logical coordinates.
    const double ratio = devicePixelRatioF();
    QImage shown = clipping_ && !overlay_.isNull() ? overlay_ : image_;
    shown.setDevicePixelRatio(ratio);
    const QPointF middle(width() / 2.0, height() / 2.0);
    // Whole device pixels, so no sample falls between two.
    const QPointF top_left(std::round((middle.x() - centre_.x() / ratio) * ratio) / ratio,
                           std::round((middle.y() - centre_.y() / ratio) * ratio) / ratio);
    painter.drawImage(top_left, shown);
}

void Loupe::pan_step(int dx, int dy) {
    const double ratio = devicePixelRatioF();
    pan(QPointF(dx * width() * ratio / ARROW_STEPS_PER_VIEW, dy * height() * ratio / ARROW_STEPS_PER_VIEW));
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
            QWidget::keyPressEvent(event);
    }
}

void Loupe::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    last_mouse_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void Loupe::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPointF moved = event->position() - last_mouse_;
    last_mouse_ = event->position();
    // The photo follows the hand.
    pan(-moved * devicePixelRatioF());
}

void Loupe::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void Loupe::mouseDoubleClickEvent(QMouseEvent*) { close_loupe(); }

bool Loupe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cull::app
