#pragma once
// How every libvips image that decoding computes is computed: on the calling
// thread alone, and stoppable.
//
// One thread per computation because libvips' worker threads can lose a
// loader's error: a damaged PNG then came out sometimes as no frame and
// sometimes as pixels that were never in the file. The analysis runs one
// decode per core already, so nothing is lost in speed there. The limit is
// the image's own "concurrency" setting; the process-wide one is one thread
// as well (vips_runtime.cpp), for the pools a loader runs itself, which the
// image's setting does not reach.
//
// While the guard lives, the options' cancel flag is polled at every step of
// the computation (and each step is told to the options' observer); once it
// is set libvips is told to stop computing the image, which then fails (and
// the decode yields no frame).
#include <vips/vips8>

#include "input/decode_options.h"

namespace cull::input {

class EvaluationGuard {
public:
    // Call before the image is computed (written to memory, copied to memory).
    EvaluationGuard(vips::VImage& image, const DecodeOptions& options);
    ~EvaluationGuard();
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;

private:
    VipsImage* image_;
    const DecodeOptions options_;  // the signal handler's data: never moves
    unsigned long handler_ = 0;
};

}  // namespace cull::input
