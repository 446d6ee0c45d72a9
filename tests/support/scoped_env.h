#pragma once
// Sets (or, with nullopt, unsets) an environment variable for the life of
// the object and puts the old value back afterwards, e.g. to point
// XDG_CACHE_HOME at a test's folder. Tools started meanwhile inherit it.
#include <stdlib.h>

#include <optional>
#include <string>

namespace cull::test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace cull::test
