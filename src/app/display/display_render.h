#pragma once
// The display loader's default renderer: the image of a key (image_render.h)
// and, for a preview or a compare frame, what is learnt of the photo on the
// way, so that the window shows it without touching the file: the shooting
// data its EXIF records and, for a preview, the frame's histogram and the
// clipping overlay. Runs on the display threads; never throws.
#include "app/display/display_images.h"

namespace cull::app {

Rendered render_display(const DisplayKey& key);

}  // namespace cull::app
