#pragma once
// The versions of the decoding libraries as loaded at run time, e.g.
// "libvips 8.14.1, LibRaw 0.21.1-Release, ..." with the version of this
// library's own decoding rules. Measurements taken from decoded
// pixels are only comparable between runs with the same decoders. Any thread.
#include <string>

namespace cull::input {

std::string decoder_versions();

}  // namespace cull::input
