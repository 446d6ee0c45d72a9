#pragma once
// The views laid over the review panel (the photo at 100 %, the full-window
// view, a compare view): which is on top, so the keys know where they act,
// and where the focus goes back to when each one closes.
//
// A view is open from `open` until its widget closes or is destroyed. The
// widget gets the focus on opening; on closing, the focus goes back to the
// widget that held it before (or to the fallback, when that one is gone or
// hidden), never to whatever comes next in the focus chain.
//
// GUI thread only.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "app/keys/shortcuts.h"

class QWidget;

namespace cull::app {

class ModalViews final : public QObject {
public:
    // `fallback` takes the focus when the widget that held it is gone.
    explicit ModalViews(QWidget* fallback) : fallback_(fallback) {}

    // Called after a view opened or closed (the keys follow the view on top).
    void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

    // `widget` is open as `view`; `focus_before` held the focus before it
    // opened (read it before the widget takes the focus).
    void open(View view, QWidget* widget, QWidget* focus_before);
    // The view on top, if any is open.
    std::optional<View> top() const;
    // The open widget of a view, or null.
    QWidget* widget(View view) const;
    // Closes the view on top (its widget's close()).
    void close_top();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Open {
        View view;
        QPointer<QWidget> widget;
        QPointer<QWidget> focus_before;
    };
    // Takes `widget` off the stack and gives the focus back.
    void closed(const QObject* widget);

    std::vector<Open> open_;
    QPointer<QWidget> fallback_;
    std::function<void()> changed_;
};

}  // namespace cull::app
