#pragma once
// The focus check: the photo's own pixels at 100 %, one photo pixel to one
// device pixel, around a chosen point, laid over the window.
//
// The loupe decodes the whole photo at full resolution off the GUI thread
// (through the loader it is given) and shows "Loading…" meanwhile, or
// "Preview unavailable" if the photo cannot be decoded. Dragging with the
// mouse and the arrow keys pan; Z or Esc closes it. In the window those keys
// reach it through the window's key table, which gives them to the loupe
// while it is open (Esc then closes it and does not cancel a scan).
// With the clipping overlay on, the photo's clipped pixels are painted
// (computed once on a display thread; the plain photo shows meanwhile).
//
// GUI thread only. The loupe is a child of its host and deletes itself when
// closed; a decode that finishes after that is dropped.
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace cull::app {

class PostBox;

class Loupe : public QWidget {
public:
    // Decodes `path` at full size on some other thread and hands the image
    // (null on failure) to `done`, which may be called on any thread.
    using Loader = std::function<void(const std::string& path, std::function<void(QImage)> done)>;
    // Where to centre the view once the photo's size is known: a point in
    // photo pixels for a photo of the given size.
    using Focus = std::function<QPointF(QSize photo)>;

    // Opens a loupe covering `host`, focused and loading.
    static Loupe* open(QWidget* host, const std::string& path, Focus focus, const Loader& loader);
    ~Loupe() override;

    bool loading() const { return loading_; }
    bool failed() const { return !loading_ && image_.isNull(); }
    const QImage& image() const { return image_; }
    // The photo pixel at the middle of the view.
    QPointF centre() const { return centre_; }
    // Moves the view by `delta` device pixels (positive: towards the
    // photo's right and bottom edges).
    void pan(QPointF delta);
    // Moves the view an eighth of its size in the direction (dx, dy), each -1, 0 or 1.
    void pan_step(int dx, int dy);
    void close_loupe();
    void set_clipping(bool on);
    bool clipping() const { return clipping_; }
    // The photo with its clipping painted, once computed (null before).
    const QImage& clipping_image() const { return overlay_; }

    // The decode of the whole photo, as the window's loupe uses it.
    static QImage decode_full(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    explicit Loupe(QWidget* host);
    void arrived(QImage image);
    void paint_overlay();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<PostBox> box_;
    Focus focus_;
    QImage image_;
    QImage overlay_;
    bool clipping_ = false;
    bool overlay_running_ = false;
    QPointF centre_;
    bool loading_ = true;
    bool dragging_ = false;
    QPointF last_mouse_;
};

}  // namespace cull::app
