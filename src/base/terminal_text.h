#pragma once
// Text that is safe to show on a terminal or in one line of the window.
//
// File names are bytes chosen by whoever made the files: an escape sequence
// in a name can clear the screen, move the cursor or retitle the terminal
// when the name is printed raw. Every line the tool writes for a person
// (progress, summaries, messages that quote a path) passes names through
// `terminal_safe` first, and so do the names a camera recorded in a photo.
//
// Escaped, as visible text: the C0 controls (U+0000-U+001F, so also TAB, CR
// and LF), DEL, and the C1 controls U+0080-U+009F. Common ones get their
// C names (\t \n \r \e); the others become \xNN (one byte) or \u00NN (a C1
// control written in UTF-8). A byte that is not part of valid UTF-8 stays
// as it is, unless it lies in 0x80-0x9F, where a terminal in an 8-bit mode
// would read it as a C1 control: then it becomes \xNN. Everything else,
// backslashes included, is copied unchanged, so ordinary names read as
// they are. Pure function; any thread.
#include <string>
#include <string_view>

namespace cull::base {

std::string terminal_safe(std::string_view text);


}  // namespace cull::base
