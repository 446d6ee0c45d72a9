#pragma once
// Keeping the rows of a damaged image that did decode.
//
// A loader that meets damaged or missing data fails the piece of the image it
// was decoding, and every piece after it. Wrapped by `keep_decoded_rows`, an
// image passes its rows through until the first piece that fails; that piece
// and everything below it come out mid-grey instead, so the pipeline above
// (orientation, reduction) still computes a whole frame of the image's size.
// Pieces are asked for from the top down (a sequential load, computed on one
// thread: vips_evaluation.h), so what comes out above the failure is what the
// file holds.
//
// An image whose first piece already fails holds nothing worth showing: its
// computation then fails at once, as an unwrapped image's would, rather than
// computing a whole grey frame.
//
// For the display path only: the analysis must keep treating such a file as
// undecodable. Any thread, after `start_vips()`.
#include <vips/vips8>

namespace cull::input {

vips::VImage keep_decoded_rows(const vips::VImage& image);

}  // namespace cull::input
