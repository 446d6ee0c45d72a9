/*
 * Ties a libvips computation to the decode options for the guard's lifetime, with progress signals
 * polling the cancel flag.
 */
#include "input/vips_evaluation.h"

namespace cull::input {

namespace {

// Runs on the computing thread at each step of the computation.
void on_eval(VipsImage* image, VipsProgress*, gpointer data) {
    const auto* options = static_cast<const DecodeOptions*>(data);
    options->step(DecodeStep::compute);
    if (options->cancelled()) vips_image_set_kill(image, TRUE);
}

}  // namespace

EvaluationGuard::EvaluationGuard(vips::VImage& image, const DecodeOptions& options)
    : image_(image.get_image()), options_(options) {
    g_object_ref(image_);
    vips_image_set_int(image_, VIPS_META_CONCURRENCY, 1);
    if (options_.watched()) {
        vips_image_set_progress(image_, TRUE);
        handler_ = g_signal_connect(image_, "eval", G_CALLBACK(on_eval),
                                    const_cast<DecodeOptions*>(&options_));
        // A flag set before the computation begins takes effect without waiting for the first
        // progress signal.
        if (options_.cancelled()) vips_image_set_kill(image_, TRUE);
    }
}

EvaluationGuard::~EvaluationGuard() {
    // The handler's data is this guard's own `options_`, so it must be disconnected before the
    // guard goes; the image may live on elsewhere.
    if (handler_ != 0) g_signal_handler_disconnect(image_, handler_);
    g_object_unref(image_);
}

}  // namespace cull::input
