#pragma once
// Appending one whole record to a history file so that a record is never
// lost, torn or glued to another:
// - the file is opened for appending and the record goes out in one write, so
//   two running instances never interleave parts of their records; an
//   advisory lock (flock) is held from the look at the last byte to the end
//   of the write, which two instances of this program respect;
// - when the file's last line was cut off (no line end, e.g. after a crash or
//   a full disk) the record starts on a new line of its own;
// - a header is written only by the call that creates the file (an existing
//   empty file gets none).
// Any thread; opens and closes the file within the call.
#include <filesystem>
#include <string_view>

#include "base/outcome.h"

namespace cull::history {

// Appends `record` (which ends with its line end) to `path`, creating the
// file when missing; a new file first gets `header_if_new` (may be empty).
// `line_end` closes a cut-off last line. The failure text names the path and
// the reason.
base::Outcome append_record(const std::filesystem::path& path, std::string_view header_if_new,
                      std::string_view record, std::string_view line_end);

}  // namespace cull::history
