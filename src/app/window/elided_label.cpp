/*
 * Fits a label's text to its current width at paint time and leaves text() untouched. paintEvent()
 * draws what shown_text() returns, and event() offers the full text as a tooltip when the two
 * differ. Nothing is cached, so a resize or a new prefix, mode or fit function takes effect at the
 * next paint. A label with a pixmap or without text falls through to QLabel throughout.
 */
#include "app/window/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QToolTip>

namespace cull::app {
namespace {
// Room left for the text when the label is squeezed: enough for "ab…yz".
constexpr int MIN_VISIBLE_CHARS = 6;
}  // namespace

bool ElidedLabel::shows_text() const { return pixmap().isNull() && !text().isEmpty(); }

QString ElidedLabel::shown_text() const {
    if (!shows_text()) return text();
    const int width = contentsRect().width() - 2 * margin() - std::max(0, indent());
    const QFontMetrics fm = fontMetrics();
    // A fit function replaces the shortening altogether, kept prefix and elide mode included, and
    // it is handed a width of at least 0.
    if (fit_) return fit_(std::max(0, width), fm);
    QStringList lines = text().split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // The prefix is kept while a few characters of the rest still fit
        // beside it; narrower, the line is shortened as a whole.
        const int room_for_rest = width - fm.horizontalAdvance(kept_prefix_);
        // With a 30 px prefix and 7 px average characters, a width of 100 leaves 70, above the 42
        // needed, so the prefix stays. At 60 only 30 is left and the whole line is shortened.
        if (!kept_prefix_.isEmpty() && line.startsWith(kept_prefix_) && fm.horizontalAdvance(line) > width &&
            room_for_rest >= fm.averageCharWidth() * MIN_VISIBLE_CHARS) {
            line = kept_prefix_ + fm.elidedText(line.mid(kept_prefix_.size()), mode_, room_for_rest);
        } else {
            line = fm.elidedText(line, mode_, std::max(0, width));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    if (!shows_text()) return size;
    const QMargins m = contentsMargins();
    // Taking the smaller of the two keeps a short text from asking for more than QLabel itself
    // would.
    size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * MIN_VISIBLE_CHARS +
                                             2 * margin() + 2 * frameWidth() + m.left() + m.right()));
    return size;
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!shows_text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    // A tooltip set on the label wins: it is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shows_text()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (is_elided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

}  // namespace cull::app
