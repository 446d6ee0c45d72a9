#pragma once
// Two frames side by side over the window, each fitted to its half and
// named above it (file, rank, score, shooting data), or both at 100 %
// around the same point of the photo.
//
// The view only shows what it is given: the window hands it both halves
// (their images come from the display threads; a half still loading says
// "Loading…", one that cannot be decoded "Preview unavailable") and decides
// what the decision and navigation keys mean. The view keeps the zoom:
// `set_zoomed` loads both photos at full size through the loader it was
// given (off the GUI thread) and shows them one photo pixel per device pixel
// around one shared point, given as a share of each photo's width and height,
// so frames of one burst line up pixel for pixel; a drag (here) or the arrow
// keys (through `pan_step`) pan both together. The window's key table gives
// the keys to it while it is open (see ModalViews), and gives the focus back
// when it closes. Each side is a photo view (photo_view.*); a PanLink keeps
// the two on one point and one scale.
//
// GUI thread only. A child of its host, following its size; deleted when
// closed; full-size decodes that finish later are dropped.
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/views/loupe.h"
#include "app/views/photo_view.h"

namespace cull::app {

class PostBox;

class CompareView : public QWidget {
public:
    enum class HalfState { loading, ready, unavailable };

    // What one half shows.
    struct Half {
        std::string path;   // the photo's file_path
        QString title;      // "{file} · Rank #2 of 5 · Score 62.3"
        QString shooting;   // the shooting data line; may be empty
        HalfState state = HalfState::loading;
        QPixmap frame;      // when ready
        bool damaged = false;  // the frame is of a damaged file (image_note.h)
    };

    static CompareView* open(QWidget* host, Loupe::Loader full_loader);
    ~CompareView() override;

    void set_halves(Half left, Half right);
    // The side the verdict keys act on (0 left, 1 right): marked by a bar
    // under its titles.
    void set_active_side(int side);
    int active_side() const { return active_side_; }
    // A line along the bottom (what the last decision did, the group counter).
    void set_status(const QString& text);
    const QString& status() const { return status_; }
    const Half& half(int side) const { return halves_[static_cast<std::size_t>(side)]; }

    // 100 % view of both around `centre()`; loads what it has not got.
    void set_zoomed(bool zoomed);
    bool zoomed() const { return zoomed_; }
    // The shared point, as shares (0 to 1) of each photo's width and height.
    QPointF centre() const { return link_.share(); }
    // Moves the view by `delta` device pixels of the left photo (the right
    // follows by the same share). Only while zoomed.
    void pan(QPointF delta);
    // Moves the view an eighth of a half's size in the direction (dx, dy), each -1, 0 or 1.
    // The clipping overlay on both sides (J).
    void set_clipping(bool on);
    bool clipping() const { return sides_[0]->clipping() && sides_[1]->clipping(); }
    void pan_step(int dx, int dy);
    // The full-size photo of a side, once decoded (null while loading or
    // when it cannot be decoded), and whether its decode is still running.
    QImage full_image(int side) const;
    bool full_loading(int side) const;

    // Where a half's picture is drawn, below its two lines of text.
    QRect image_area(int side) const;

    void close_view() { close(); }
    // Told when the view closes, however it is closed.
    std::function<void()> on_close;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit CompareView(QWidget* host);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void load_full(const std::string& path);
    void full_arrived(const std::string& path, QImage image);
    void paint_titles(QPainter& painter, int side);
    QImage full_of(const std::string& path) const;
    // Each side's view below its titles, showing what its half has.
    void place_sides();
    void show_sides();
    QString message(int side) const;

    struct Full {
        std::string path;
        QImage image;
        bool loading = false;
    };

    std::shared_ptr<PostBox> box_;
    Loupe::Loader loader_;
    std::array<Half, 2> halves_;
    QString status_;
    std::vector<Full> fulls_;            // only for the photos on show: others are dropped
    std::array<PhotoView*, 2> sides_;    // children, in the image areas; the mouse is this view's
    PanLink link_;
    bool zoomed_ = false;
    int active_side_ = 0;
    pan_zoom::Hand hand_;
};

}  // namespace cull::app
