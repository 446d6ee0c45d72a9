/*
 * Covers the window with one fitted photo, a caption above it and a row of neighbour cells below.
 * The child PhotoView scales and paints the picture, while paintEvent draws the caption, the text
 * for a missing image and the strip. The caller pushes content in through show_photo and
 * set_strip, which store it and ask for a repaint. A resize of the host reaches eventFilter, which
 * resizes this view, and resizeEvent then has place_photo fit the child to the room left.
 */
#include "app/views/full_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace cull::app {
namespace {

constexpr int CAPTION_HEIGHT = 28;
constexpr int MARGIN = 8;
// The neighbours' strip: small enough to leave the photo the window.
constexpr int STRIP_HEIGHT = 74;
constexpr int STRIP_CELL_WIDTH = 96;
constexpr int STRIP_TEXT_HEIGHT = 16;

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

// In a window of 1000 by 800 the photo gets 984 by 690 at (8, 28), ending 8 pixels above the
// strip, which starts at 726. A window too small for the bars gives a size of 0, not a negative
// one.
void FullView::place_photo() {
    photo_->setGeometry(MARGIN, CAPTION_HEIGHT, std::max(0, width() - 2 * MARGIN),
                        std::max(0, height() - CAPTION_HEIGHT - STRIP_HEIGHT - MARGIN));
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

void FullView::set_strip(std::vector<StripCell> cells) {
    strip_ = std::move(cells);
    update();
}

// The child reports its rectangle in its own coordinates, so its position is added. Without an
// image the result is a null rectangle, not an empty one moved to the child's corner.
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

    // The strip, centred on the photo on show.
    painter.setFont(font());
    const int top = height() - STRIP_HEIGHT;
    const int count = static_cast<int>(strip_.size());
    // Seven cells in a width of 1000 start at (1000 - 672) / 2 = 164. If the cells are wider than
    // the window this goes negative, and the row is cut at both ends.
    const int left = (width() - count * STRIP_CELL_WIDTH) / 2;
    for (int i = 0; i < count; ++i) {
        const StripCell& cell = strip_[static_cast<std::size_t>(i)];
        const QRect box(left + i * STRIP_CELL_WIDTH + 3, top + 3, STRIP_CELL_WIDTH - 6,
                        STRIP_HEIGHT - STRIP_TEXT_HEIGHT - 6);
        // Painted first and 3 pixels larger on each side, so only a blue frame remains once the
        // box is filled over it.
        if (cell.current) painter.fillRect(box.adjusted(-3, -3, 3, 3), QColor(0x2b, 0x6c, 0xd6));
        painter.fillRect(box, QColor(0xee, 0xee, 0xee));
        if (!cell.thumbnail.isNull()) {
            // Just the proportions count, as the size is then scaled up or down to the box: 300 by
            // 200 becomes 78 by 52 in a box of 90 by 52.
            QSize size = cell.thumbnail.size() / cell.thumbnail.devicePixelRatio();
            size.scale(box.size(), Qt::KeepAspectRatio);
            const QRect target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                               size.width(), size.height());
            painter.drawPixmap(target, cell.thumbnail);
        } else {
            painter.setPen(Qt::darkGray);
            painter.drawText(box, Qt::AlignCenter | Qt::TextWrapAnywhere,
                             painter.fontMetrics().elidedText(cell.name, Qt::ElideMiddle, box.width()));
        }
        const QRect text(left + i * STRIP_CELL_WIDTH, top + STRIP_HEIGHT - STRIP_TEXT_HEIGHT - 2,
                         STRIP_CELL_WIDTH, STRIP_TEXT_HEIGHT);
        painter.setPen(Qt::black);
        painter.drawText(text, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(cell.verdict, Qt::ElideRight, text.width()));
    }
}

bool FullView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FullView::set_clipping(bool on) { photo_->set_clipping(on); }

}  // namespace cull::app
