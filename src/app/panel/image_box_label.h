#pragma once
// A label that shows an image inside a box of fixed requested size: the
// image is painted at its own size, or scaled down (never up) to fit when
// the label is given less room, centred. The size the label asks for is the
// box's, whatever it shows (image, placeholder or a text), so the layout
// around it never jumps. Texts are shortened like ElidedLabel's.
//
// Pixmaps may carry a device pixel ratio: their size in the layout is their
// device-independent size. GUI thread only.
#include <QRectF>
#include <QSize>
#include <functional>

#include "app/window/elided_label.h"

namespace cull::app {

class ImageBoxLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;

    // `box`: the content size asked for; `smallest`: the least content size
    // the label accepts before its pane gives way elsewhere. An empty box
    // makes this a plain ElidedLabel.
    void set_box(QSize box, QSize smallest);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the pixmap is painted, in this label's coordinates; empty
    // without a pixmap.
    QRectF image_rect() const;

    // A line laid over the bottom of the pixmap while both are set
    // (image_note.h); a text shown instead of a pixmap hides it.
    void set_note(const QString& note);
    const QString& note() const { return note_; }

    // Called with the point in the shown image's own (device-independent)
    // coordinates when the image is double-clicked.
    void on_image_double_click(std::function<void(QPointF)> handler) { double_click_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QSize frame_extra() const;
    QSize box_;
    QSize smallest_;
    QString note_;
    std::function<void(QPointF)> double_click_;
};

}  // namespace cull::app
