#pragma once
// A libvips source over a file that looks at a decode's cancel flag each
// time the format's decoder asks for more bytes.
//
// libvips' "eval" signal only fires once pixels come out of the pipeline; a
// progressive JPEG reads and decodes all its scans before the first row
// does, and a stop there would wait for the whole file. Reading through this
// source, the decoder gets a read error at its next block once the flag is
// set, and fails. Each read is told to the options' observer first.
//
// The options (and what they point to) must outlive every image made from
// the source. Throws vips::VError when the file cannot be opened. Any
// thread; the source is used by one decode only.
#include <filesystem>
#include <vips/vips8>

#include "input/decode_options.h"

namespace cull::input {

vips::VSource watched_file_source(const std::filesystem::path& path, const DecodeOptions& options);

}  // namespace cull::input
