#pragma once
// Start-up of the libvips runtime shared by every decoding call.
//
// libvips must be initialised once per process before any image is opened.
// `start_vips` does that exactly once however many threads call it at the
// same time, switches off the library's operation cache (so no file or
// decoded image outlives the call that opened it) and silences its warnings
// (decoding reports nothing; failures are empty results). Every decoder in
// this library calls it itself; test helpers and tools that use libvips
// directly call it too, so that the whole process shares one set-up.
// Returns false when libvips could not be started; decoding then yields no
// frame.

namespace cull::input {

bool start_vips();

}  // namespace cull::input
