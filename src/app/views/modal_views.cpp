#include "app/views/modal_views.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace cull::app {

void ModalViews::open(View view, QWidget* widget, QWidget* focus_before) {
    if (!widget) return;
    open_.push_back({view, widget, focus_before});
    // Close is seen before the widget hides, so the focus goes back before
    // Qt would hand it to the next widget of the chain (the folder field).
    widget->installEventFilter(this);
    QObject::connect(widget, &QObject::destroyed, this, [this, widget] { closed(widget); });
    widget->setFocus(Qt::OtherFocusReason);
    if (changed_) changed_();
}

std::optional<View> ModalViews::top() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (it->widget) return it->view;
    return std::nullopt;
}

QWidget* ModalViews::widget(View view) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (it->view == view && it->widget) return it->widget;
    return nullptr;
}

void ModalViews::close_top() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (!it->widget) continue;
        it->widget->close();
        return;
    }
}

bool ModalViews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) closed(watched);
    return QObject::eventFilter(watched, event);
}

void ModalViews::closed(const QObject* widget) {
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [widget](const Open& o) { return o.widget == widget || o.widget.isNull(); });
    if (it == open_.end()) return;
    QPointer<QWidget> before = it->focus_before;
    const bool was_top = it + 1 == open_.end();
    open_.erase(it);
    if (changed_) changed_();
    if (!was_top) return;  // a view below closed: the focus stays on top
    // The view still open below, else the widget that had the focus.
    QWidget* target = nullptr;
    if (!open_.empty() && open_.back().widget) target = open_.back().widget;
    else if (before && before->isVisible() && before->isEnabled()) target = before;
    else target = fallback_;
    if (target) target->setFocus(Qt::OtherFocusReason);
}

}  // namespace cull::app
