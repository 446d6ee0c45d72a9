#pragma once
// The tool's name for the engine's terminal-safe text (analysis/terminal_text.h).
#include "base/terminal_text.h"

namespace cull::cli {

using base::terminal_safe;

}  // namespace cull::cli
