#include "app/views/compare_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/display/post_box.h"

namespace cull::app {
namespace {

const QColor BACKGROUND(32, 32, 32);
const QColor DIVIDER(90, 90, 90);
const QColor TITLE(255, 255, 255);
const QColor SUBTITLE(200, 200, 200);
constexpr int MARGIN = 8;
// An arrow key moves the view by this part of a half's size.
constexpr int ARROW_STEPS_PER_VIEW = 8;

}  // namespace

CompareView::CompareView(QWidget* host) : QWidget(host), box_(std::make_shared<PostBox>(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("compare_view"));
    setGeometry(host->rect());
    host->installEventFilter(this);  // follow the host's size
}

CompareView::~CompareView() { box_->close(); }

CompareView* CompareView::open(QWidget* host, Loupe::Loader full_loader) {
    auto* view = new CompareView(host);
    view->loader_ = std::move(full_loader);
    view->show();
    view->raise();
    return view;
}

void CompareView::set_halves(Half left, Half right) {
    halves_ = {std::move(left), std::move(right)};
    // Full-size photos no longer on show are let go.
    std::erase_if(fulls_, [this](const Full& f) { return f.path != halves_[0].path && f.path != halves_[1].path; });
    if (zoomed_)
        for (const Half& h : halves_) load_full(h.path);
    update();
}

void CompareView::set_status(const QString& text) {
    if (text == status_) return;
    status_ = text;
    update();
}

void CompareView::set_zoomed(bool zoomed) {
    zoomed_ = zoomed;
    if (zoomed_)
        for (const Half& h : halves_) load_full(h.path);
    setCursor(zoomed_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void CompareView::load_full(const std::string& path) {
    if (path.empty() || !loader_) return;
    for (const Full& f : fulls_)
        if (f.path == path) return;
    fulls_.push_back({path, QImage(), true});
    std::weak_ptr<PostBox> weak = box_;
    loader_(path, [weak, this, path](QImage image) {
        // In the screen's own format, converted here on the loader's thread:
        // painting a whole photo of another format converts it on every paint.
        if (!image.isNull()) image = image.convertToFormat(QImage::Format_RGB32);
        if (auto box = weak.lock()) box->post([this, path, image = std::move(image)]() mutable { full_arrived(path, std::move(image)); });
    });
}

void CompareView::full_arrived(const std::string& path, QImage image) {
    for (Full& f : fulls_) {
        if (f.path != path) continue;
        f.image = std::move(image);
        f.loading = false;
    }
    update();
}

QImage CompareView::full_of(const std::string& path) const {
    for (const Full& f : fulls_)
        if (f.path == path) return f.image;
    return {};
}

QImage CompareView::full_image(int side) const { return full_of(halves_[static_cast<std::size_t>(side)].path); }

bool CompareView::full_loading(int side) const {
    for (const Full& f : fulls_)
        if (f.path == halves_[static_cast<std::size_t>(side)].path) return f.loading;
    return false;
}

void CompareView::pan(QPointF delta) {
    if (!zoomed_) return;
    QImage reference = full_image(0);
    if (reference.isNull()) reference = full_image(1);
    if (reference.isNull()) return;
    centre_ += QPointF(delta.x() / reference.width(), delta.y() / reference.height());
    centre_ = QPointF(std::clamp(centre_.x(), 0.0, 1.0), std::clamp(centre_.y(), 0.0, 1.0));
    update();
}

QRect CompareView::image_area(int side) const {
    const QFontMetrics fm(font());
    const int header = 2 * fm.lineSpacing() + 2 * MARGIN;
    const int half = width() / 2;
    const int left = side == 0 ? 0 : half;
    const int footer = fm.lineSpacing() + 2 * MARGIN;
    return QRect(left + MARGIN, header, half - 2 * MARGIN, std::max(0, height() - header - footer));
}

void CompareView::paint_half(QPainter& painter, int side) {
    const Half& h = halves_[static_cast<std::size_t>(side)];
    const QRect area = image_area(side);
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(TITLE);
    const QRect title(area.left(), MARGIN, area.width(), fm.lineSpacing());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(h.title, Qt::ElideMiddle, title.width()));
    painter.setFont(font());
    painter.setPen(SUBTITLE);
    const QRect sub(area.left(), MARGIN + fm.lineSpacing(), area.width(), fm.lineSpacing());
    painter.drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(h.shooting, Qt::ElideRight, sub.width()));

    const auto message = [&](const QString& text) {
        painter.setPen(TITLE);
        painter.drawText(area, Qt::AlignCenter, text);
    };
    if (h.state == HalfState::unavailable) return message(QStringLiteral("Preview unavailable"));
    const double ratio = devicePixelRatioF();
    painter.save();
    painter.setClipRect(area);
    if (zoomed_) {
        const QImage full = full_of(h.path);
        if (full.isNull()) {
            painter.restore();
            return message(full_loading(side) ? QStringLiteral("Loading\u2026") : QStringLiteral("Preview unavailable"));
        }
        // One photo pixel per device pixel, the shared point in the middle.
        // Drawn into a rectangle of its logical size: tagging the photo with
        // the screen's ratio would copy the whole of it on every paint.
        const QPointF middle = QRectF(area).center();
        const QPointF point(centre_.x() * full.width(), centre_.y() * full.height());
        const QPointF top_left(std::round((middle.x() - point.x() / ratio) * ratio) / ratio,
                               std::round((middle.y() - point.y() / ratio) * ratio) / ratio);
        painter.drawImage(QRectF(top_left, QSizeF(full.width() / ratio, full.height() / ratio)), full);
    } else if (h.state == HalfState::ready && !h.frame.isNull()) {
        // Fitted to the half, never enlarged past one frame pixel per device pixel.
        const QSize frame = h.frame.size();
        const double scale = std::min({area.width() * ratio / frame.width(), area.height() * ratio / frame.height(), 1.0});
        const QSize device(std::max(1, static_cast<int>(std::lround(frame.width() * scale))),
                           std::max(1, static_cast<int>(std::lround(frame.height() * scale))));
        QPixmap& fitted = fitted_[static_cast<std::size_t>(side)];
        if (fitted.isNull() || fitted_from_[static_cast<std::size_t>(side)] != h.frame.cacheKey() ||
            fitted.size() != device) {
            fitted = device == frame ? h.frame : h.frame.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            fitted_from_[static_cast<std::size_t>(side)] = h.frame.cacheKey();
        }
        QPixmap shown = fitted;
        shown.setDevicePixelRatio(ratio);
        const QSizeF logical(device.width() / ratio, device.height() / ratio);
        const QPointF at(area.left() + (area.width() - logical.width()) / 2.0,
                         area.top() + (area.height() - logical.height()) / 2.0);
        painter.drawPixmap(at, shown);
    } else {
        painter.restore();
        return message(QStringLiteral("Loading\u2026"));
    }
    painter.restore();
}

void CompareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    paint_half(painter, 0);
    paint_half(painter, 1);
    const QFontMetrics fm(font());
    const QRect footer(MARGIN, height() - fm.lineSpacing() - MARGIN, width() - 2 * MARGIN, fm.lineSpacing());
    painter.fillRect(QRect(width() / 2 - 1, 0, 2, footer.top() - MARGIN / 2), DIVIDER);
    painter.setPen(SUBTITLE);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(status_, Qt::ElideRight, footer.width()));
}

void CompareView::closeEvent(QCloseEvent* event) {
    if (on_close) std::exchange(on_close, nullptr)();
    QWidget::closeEvent(event);
}

void CompareView::pan_step(int dx, int dy) {
    const double ratio = devicePixelRatioF();
    const QRect area = image_area(0);
    pan(QPointF(dx * area.width() * ratio / ARROW_STEPS_PER_VIEW, dy * area.height() * ratio / ARROW_STEPS_PER_VIEW));
}

void CompareView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !zoomed_) return;
    dragging_ = true;
    last_mouse_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void CompareView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPointF moved = event->position() - last_mouse_;
    last_mouse_ = event->position();
    pan(-moved * devicePixelRatioF());  // the photos follow the hand
}

void CompareView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    if (zoomed_) setCursor(Qt::OpenHandCursor);
}

bool CompareView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cull::app
