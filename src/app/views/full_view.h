#pragma once
// The full-window view, where a shoot is culled: the photo on show fitted to
// the whole window, with one line naming it (file, verdict, category) and a
// thin strip of its neighbours in the table's order with their verdicts,
// laid over the window until Esc or F closes it. The
// window's key table drives it (Right/Left, the card keys and the decision
// keys act on the review behind it, which this view then follows).
//
// It shows the display image the panel already has (the preview), fitted by
// its photo view (photo_view.*), which scales it once per window size: no
// decode and no pixel work beyond that.
//
// GUI thread only. A child of its host, which it covers; deletes itself when
// closed.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/views/photo_view.h"

namespace cull::app {

class FullView final : public QWidget {
public:
    // Opens a view covering `host`.
    static FullView* open(QWidget* host);

    // What to show: the image (null while it loads or when it cannot be
    // shown), the text shown instead, and the line naming the photo.
    void show_photo(const QPixmap& image, const QString& missing_text, const QString& caption);
    // The clipping overlay on the photo (J).
    void set_clipping(bool on);
    // A line laid over the image (image_note.h).
    void set_note(const QString& note) { photo_->set_note(note); }
    const QString& note() const { return photo_->note(); }

    // One neighbour in the strip along the bottom.
    struct StripCell {
        QPixmap thumbnail;  // null while it loads
        QString name;
        QString verdict;    // its verdict badge, may be empty
        bool current = false;
    };
    void set_strip(std::vector<StripCell> cells);
    const std::vector<StripCell>& strip() const { return strip_; }

    const QString& caption() const { return caption_; }
    const QPixmap& image() const { return photo_->frame(); }
    // Where the image is painted, in this widget's coordinates.
    QRectF image_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FullView(QWidget* host);
    void place_photo();

    PhotoView* photo_;  // below the caption line
    QString missing_text_;
    QString caption_;
    std::vector<StripCell> strip_;
};

}  // namespace cull::app
