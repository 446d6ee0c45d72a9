#pragma once
// The result of a history operation that can fail: success, or the failure's
// own text (naming the path and the reason) for the window to show. The
// engine never shows a box itself. Plain value, any thread.
#include <string>

namespace cull::base {

struct Outcome {
    bool ok = true;
    std::string error;  // empty when ok

    static Outcome success() { return {}; }
    static Outcome failure(std::string text) { return {false, std::move(text)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace cull::base
