#include "app/views/full_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace cull::app {
namespace {

constexpr int CAPTION_HEIGHT = 28;
constexpr int MARGIN = 8;

}  // namespace

FullView::FullView(QWidget* host) : QWidget(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);  // follow the host's size
}

FullView* FullView::open(QWidget* host) {
    auto* view = new FullView(host);
    view->show();
    view->raise();
    return view;
}

void FullView::show_photo(const QPixmap& image, const QString& missing_text, const QString& caption) {
    image_ = image;
    missing_text_ = missing_text;
    caption_ = caption;
    update();
}

QRectF FullView::image_rect() const {
    if (image_.isNull()) return {};
    const QRectF area(MARGIN, CAPTION_HEIGHT, width() - 2 * MARGIN, height() - CAPTION_HEIGHT - MARGIN);
    const QSizeF own = image_.deviceIndependentSize();
    if (own.isEmpty() || area.isEmpty()) return {};
    // Fitted to the window, larger or smaller than the image itself.
    const double scale = std::min(area.width() / own.width(), area.height() / own.height());
    const QSizeF shown = own * scale;
    return QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void FullView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // White, as the photo's own box is: the photo seems to stand alone.
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const QRect caption_area(MARGIN, 0, width() - 2 * MARGIN, CAPTION_HEIGHT);
    painter.drawText(caption_area, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(caption_, Qt::ElideMiddle, caption_area.width()));
    if (image_.isNull()) {
        painter.drawText(rect(), Qt::AlignCenter, missing_text_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(image_rect(), image_, QRectF(image_.rect()));
}

bool FullView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cull::app
