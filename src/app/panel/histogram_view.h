#pragma once
// A small drawing of the preview's histogram: red, green and blue as
// translucent areas over one another and the luminance as a dark line, on a
// light background. Each is scaled to the tallest bin between the two ends,
// so a spike of clipped pixels does not flatten the rest (it is cut at the
// top instead). Empty while there is no histogram (no photo, a photo still
// loading, one that did not decode). Only paints what the display threads
// computed. GUI thread only.
#include <QWidget>
#include <memory>

#include "app/display/display_facts.h"

namespace cull::app {

class HistogramView : public QWidget {
public:
    explicit HistogramView(QWidget* parent = nullptr);

    // The histogram of `facts`, or none when null or without one.
    void show_facts(std::shared_ptr<const DisplayFacts> facts);
    bool has_histogram() const { return facts_ && facts_->histogram; }

    QSize sizeHint() const override { return {256, 64}; }
    QSize minimumSizeHint() const override { return {96, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const DisplayFacts> facts_;
};

}  // namespace cull::app
