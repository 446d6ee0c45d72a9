#include "app/views/full_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace cull::app {
namespace {

constexpr int CAPTION_HEIGHT = 28;
constexpr int MARGIN = 8;

}  // namespace

FullView::FullView(QWidget* host) : QWidget(host), photo_(new PhotoView(this, QColor())) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Fitted to the window, larger or smaller than the image itself; the
    // missing text is this view's, over the whole window.
    photo_->set_enlarge(true);
    photo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
    place_photo();
    host->installEventFilter(this);  // follow the host's size
}

void FullView::place_photo() {
    photo_->setGeometry(MARGIN, CAPTION_HEIGHT, std::max(0, width() - 2 * MARGIN),
                        std::max(0, height() - CAPTION_HEIGHT - MARGIN));
}

FullView* FullView::open(QWidget* host) {
    auto* view = new FullView(host);
    view->show();
    view->raise();
    return view;
}

void FullView::show_photo(const QPixmap& image, const QString& missing_text, const QString& caption) {
    photo_->set_frame(image);
    missing_text_ = missing_text;
    caption_ = caption;
    update();
}

QRectF FullView::image_rect() const {
    const QRectF shown = photo_->image_rect();
    return shown.isEmpty() ? QRectF() : shown.translated(photo_->pos());
}

void FullView::resizeEvent(QResizeEvent* event) {
    place_photo();
    QWidget::resizeEvent(event);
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
    if (photo_->frame().isNull()) painter.drawText(rect(), Qt::AlignCenter, missing_text_);
}

bool FullView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cull::app
