#pragma once
// A text label that never widens its pane: each line of its text is shown
// shortened in the middle ("2024-06-15_Hoch…_0001.jpg") to the width the
// label is given, and the whole text is its tooltip while shortened. A label
// holding a pixmap behaves as a plain QLabel. GUI thread only.
//
// text() stays the full text; shown_text() is what is painted. A label may
// be given its own way of fitting its text to a width instead.
#include <QLabel>

#include <functional>

namespace cull::app {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}

    // Where a line too long is shortened: the middle unless told otherwise.
    void set_elide_mode(Qt::TextElideMode mode) { mode_ = mode; update(); }
    // A line that starts with `prefix` keeps it whole and shortens only the
    // rest, while a few characters of the rest fit: a card's badges stay
    // readable however long the file name.
    void set_kept_prefix(const QString& prefix) { kept_prefix_ = prefix; update(); }

    // What the label shows at a width, in place of shortening each line;
    // nullptr goes back to shortening.
    using Fit = std::function<QString(int width, const QFontMetrics& metrics)>;
    void set_fit(Fit fit) { fit_ = std::move(fit); update(); }

    // The text as painted at the current width.
    QString shown_text() const;
    bool is_elided() const { return shown_text() != text(); }

    // As wide as the whole text would like, but content with a few characters.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool shows_text() const;
    Qt::TextElideMode mode_ = Qt::ElideMiddle;
    Fit fit_;
    QString kept_prefix_;
};

}  // namespace cull::app
