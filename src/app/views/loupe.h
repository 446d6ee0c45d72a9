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
// Showing, panning and the overlay are the photo view's (photo_view.*); the
// loupe adds the loading, its keys and its place over the window.
//
// GUI thread only. The loupe is a child of its host and deletes itself when
// closed; a decode that finishes after that is dropped.
#include <QImage>
#include <QPointF>
#include <functional>
#include <string>

#include "app/views/photo_view.h"

namespace cull::app {

class Loupe : public PhotoView {
public:
    // Decodes `path` at full size on some other thread and hands the image
    // (null on failure) to `done`, which may be called on any thread.
    using Loader = std::function<void(const std::string& path, std::function<void(QImage)> done)>;
    // Where to centre the view once the photo's size is known: a point in
    // photo pixels for a photo of the given size.
    using Focus = std::function<QPointF(QSize photo)>;

    // Opens a loupe covering `host`, focused and loading.
    static Loupe* open(QWidget* host, const std::string& path, Focus focus, const Loader& loader);

    // The photo on show, and another in its place: loaded as the first was,
    // centred on the same point of it (as shares of its width and height),
    // so one spot is checked frame after frame. A decode of a photo shown
    // before that arrives later is dropped.
    const std::string& path() const { return path_; }
    void show_path(const std::string& path, const Loader& loader);

    bool loading() const { return loading_; }
    bool failed() const { return !loading_ && photo().isNull(); }
    const QImage& image() const { return photo(); }
    // centre(), pan(delta) and pan_step(dx, dy) are the photo view's: the
    // photo pixel in the middle, and moves by photo pixels or by an eighth of
    // the view. So are set_clipping, clipping and clipping_image.
    void close_loupe();

    // The decode of the whole photo, as the window's loupe uses it.
    static QImage decode_full(const std::string& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    explicit Loupe(QWidget* host);
    void load(const std::string& path, const Loader& loader);
    void arrived(QImage image);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Focus focus_;
    std::string path_;
    bool loading_ = true;
};

}  // namespace cull::app
