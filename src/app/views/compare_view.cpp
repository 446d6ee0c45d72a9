/*
 * Shows two photos next to each other, both fitted or both at full size, and pans them together.
 * set_halves changes the photos and set_zoomed the scale; while zoomed, both ask load_full for
 * what is not yet decoded, then show_sides hands each child PhotoView its images and texts. A
 * decode ends on the loader's thread and returns through box_ to full_arrived, which refreshes the
 * sides. The entries of fulls_ tie these steps together, telling waiting, decoded and failed
 * photos apart.
 */
#include "app/views/compare_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "app/display/image_note.h"
#include "app/display/post_box.h"

namespace cull::app {
namespace {

const QColor BACKGROUND(32, 32, 32);
const QColor DIVIDER(90, 90, 90);
const QColor TITLE(255, 255, 255);
const QColor SUBTITLE(200, 200, 200);
constexpr int MARGIN = 8;

}  // namespace

CompareView::CompareView(QWidget* host)
    : QWidget(host),
      box_(std::make_shared<PostBox>(this)),
      sides_{new PhotoView(this, QColor()), new PhotoView(this, QColor())},
      link_(sides_) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("compare_view"));
    // A drag anywhere on the view pans both sides: the mouse is this view's.
    for (PhotoView* side : sides_) side->setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
    place_sides();
    show_sides();
    host->installEventFilter(this);  // follow the host's size
}

// Decode callbacks hold the box weakly, but one may have it locked on another thread at this
// moment, so it is closed explicitly instead of relying on the last reference going away.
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
    // A photo that stays on show, even if it changes sides, kept its entry above and is not
    // decoded again.
    if (zoomed_)
        for (const Half& h : halves_) load_full(h.path);
    show_sides();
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
    link_.set_scale(zoomed_ ? PhotoView::Scale::actual : PhotoView::Scale::fitted);
    show_sides();
    setCursor(zoomed_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

// The entry is added before the loader runs, so a second request for the same path, such as one
// photo in both halves, finds it and returns. A failed decode keeps its entry with a null image,
// so it is not tried again while the photo stays on show.
void CompareView::load_full(const std::string& path) {
    if (path.empty() || !loader_) return;
    for (const Full& f : fulls_)
        if (f.path == path) return;
    fulls_.push_back({path, QImage(), true});
    std::weak_ptr<PostBox> weak = box_;
    // The view may be gone when this runs, so `this` is only carried along here and used in the
    // posted call alone.
    loader_(path, [weak, this, path](QImage image) {
        // In the screen's own format, converted here on the loader's thread:
        // painting a whole photo of another format converts it on every paint.
        if (!image.isNull()) image = image.convertToFormat(QImage::Format_RGB32);
        if (auto box = weak.lock()) box->post([this, path, image = std::move(image)]() mutable { full_arrived(path, std::move(image)); });
    });
}

// If set_halves dropped the path during the decode, no entry matches and the image is discarded. A
// null image still clears `loading`, which turns the message from loading to unavailable.
void CompareView::full_arrived(const std::string& path, QImage image) {
    for (Full& f : fulls_) {
        if (f.path != path) continue;
        f.image = std::move(image);
        f.loading = false;
    }
    show_sides();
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

void CompareView::pan(QPointF delta) { link_.pan(delta); }

// With a line spacing of 16 in a view of 1000 by 600, the header is 2 * 16 + 2 * 8 = 48 and the
// footer 32, so the right side gets left 508, top 48, width 484 and height 520.
QRect CompareView::image_area(int side) const {
    const QFontMetrics fm(font());
    const int header = 2 * fm.lineSpacing() + 2 * MARGIN;
    const int half = width() / 2;
    const int left = side == 0 ? 0 : half;
    const int footer = fm.lineSpacing() + 2 * MARGIN;
    return QRect(left + MARGIN, header, half - 2 * MARGIN, std::max(0, height() - header - footer));
}

void CompareView::place_sides() {
    for (int side : {0, 1}) sides_[static_cast<std::size_t>(side)]->setGeometry(image_area(side));
}

// An unavailable half says so at either scale. While zoomed only the full-size photo counts, so a
// ready frame does not hide the loading text. When fitted, a half marked ready with a null frame
// still counts as loading.
QString CompareView::message(int side) const {
    const Half& h = halves_[static_cast<std::size_t>(side)];
    const QString unavailable = QStringLiteral("Preview unavailable");
    const QString loading = QStringLiteral("Loading\u2026");
    if (h.state == HalfState::unavailable) return unavailable;
    if (zoomed_) {
        if (full_image(side).isNull()) return full_loading(side) ? loading : unavailable;
        return {};
    }
    return h.state == HalfState::ready && !h.frame.isNull() ? QString() : loading;
}

void CompareView::show_sides() {
    for (int side : {0, 1}) {
        const Half& h = halves_[static_cast<std::size_t>(side)];
        PhotoView* view = sides_[static_cast<std::size_t>(side)];
        view->set_frame(h.state == HalfState::ready ? h.frame : QPixmap());
        view->set_photo(full_image(side));
        view->set_message(message(side));
        // The damage note follows the image on show: the decoded photo while zoomed, the half's
        // own flag when fitted.
        view->set_note(note_for(zoomed_ ? is_damaged(full_image(side)) : h.state == HalfState::ready && h.damaged));
    }
}

void CompareView::paint_titles(QPainter& painter, int side) {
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
}

void CompareView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    paint_titles(painter, 0);
    paint_titles(painter, 1);
    const QRect active = image_area(active_side_);
    // The bar fits in the margin between titles and picture: with a header of 48 it covers rows 44
    // to 46 and leaves one row free.
    painter.fillRect(QRect(active.left(), active.top() - 4, active.width(), 3), QColor(0x2b, 0x6c, 0xd6));
    const QFontMetrics fm(font());
    const QRect footer(MARGIN, height() - fm.lineSpacing() - MARGIN, width() - 2 * MARGIN, fm.lineSpacing());
    painter.fillRect(QRect(width() / 2 - 1, 0, 2, footer.top() - MARGIN / 2), DIVIDER);
    painter.setPen(SUBTITLE);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(status_, Qt::ElideRight, footer.width()));
}

void CompareView::set_active_side(int side) {
    if (side == active_side_) return;
    active_side_ = side;
    update();
}

void CompareView::closeEvent(QCloseEvent* event) {
    // Emptied before the call, so a callback that leads to another close is not run twice.
    if (on_close) std::exchange(on_close, nullptr)();
    QWidget::closeEvent(event);
}

void CompareView::resizeEvent(QResizeEvent* event) {
    place_sides();
    QWidget::resizeEvent(event);
}

void CompareView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) place_sides();  // the titles' height moved
    QWidget::changeEvent(event);
}

// A step of the left half's size, counted in the pixels of the photo the link pans by.
void CompareView::pan_step(int dx, int dy) { sides_[0]->pan_step(dx, dy); }

void CompareView::set_clipping(bool on) {
    for (PhotoView* side : sides_) side->set_clipping(on);
}

void CompareView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !zoomed_) return;
    hand_.press(event->position());
    setCursor(Qt::ClosedHandCursor);
}

void CompareView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse positions are in logical pixels and pan counts device pixels, hence the ratio.
    if (hand_.held()) pan(hand_.move_to(event->position(), devicePixelRatioF()));
}

void CompareView::mouseReleaseEvent(QMouseEvent*) {
    hand_.release();
    // Zoom may have been turned off during the drag; the arrow cursor then stays.
    if (zoomed_) setCursor(Qt::OpenHandCursor);
}

bool CompareView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cull::app
