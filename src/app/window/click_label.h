#pragma once
// A label that runs a handler on a left mouse click: the thumbnail and the
// caption of a contact-sheet card. Shows its image or text as ImageBoxLabel
// does (a caption is shortened to its card's width). GUI thread only.
//
// The handler may rebuild the contact sheet and so detach this very label;
// nothing of the label is touched after the handler returns.
#include <functional>
#include <utility>

#include <QMouseEvent>

#include "app/panel/image_box_label.h"

namespace cull::app {

class ClickLabel : public ImageBoxLabel {
public:
    explicit ClickLabel(QWidget* parent = nullptr) : ImageBoxLabel(parent) {}

    void on_click(std::function<void()> handler) { handler_ = std::move(handler); }

    // The click as the user makes it; tests call it too.
    void click() {
        // A copy: the handler may destroy the label that owns handler_.
        if (auto handler = handler_) handler();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && handler_) {
            event->accept();
            click();
            return;
        }
        ImageBoxLabel::mousePressEvent(event);
    }

private:
    std::function<void()> handler_;
};

}  // namespace cull::app
