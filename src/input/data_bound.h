#pragma once
// Whether a file's data can hold the frame its header claims, checked from
// headers before anything is decoded, so that a few hundred bytes claiming a
// huge frame cost what their bytes are worth, not what the header says.
//
// - JPEG: the entropy-coded data of every scan against the blocks it must
//   code (jpeg_data_bound.h).
// - TIFF: every strip or tile of the first page lies inside the file, and
//   uncompressed strips hold at least the bytes of the page's pixels.
// - WebP: every chunk, and the RIFF container, lies inside the file.
// - PNG and BMP need nothing here: their decoders stop at the first row the
//   data lacks.
//
// False only when the data provably cannot hold the frame; anything these
// checks do not understand is passed and left to the decoder. Reads headers
// only (and a small JPEG's data); any thread.
#include <filesystem>

#include "input/content_kind.h"

namespace cull::input {

bool data_can_hold_frame(const std::filesystem::path& path, ContentKind kind);

}  // namespace cull::input
