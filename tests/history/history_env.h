#pragma once
// Test helpers for the learning history: environment variables set for one
// test and put back afterwards, a data folder in a temporary XDG_DATA_HOME,
// and photo records to decide on.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "analysis/photo_result.h"
#include "support/fixtures.h"

namespace cull::test {

// Sets (or, with nullopt, unsets) a variable until the end of the scope.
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

// Every test gets its own empty XDG_DATA_HOME.
class HistoryTest : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").string()};

    std::filesystem::path data_dir() const { return tmp / "data" / "Brevant Photo Culling"; }
    std::filesystem::path jsonl() const { return data_dir() / "learning_history.jsonl"; }
    std::filesystem::path csv() const { return data_dir() / "learning_history.csv"; }
};

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A decoded photo with the given overall score and features.
inline analysis::PhotoResult measured_photo(std::string name, std::string group, double overall,
                                            double sharp = 70.0, double expo = 60.0, double contrast = 50.0,
                                            double noise = 40.0) {
    using analysis::Score;
    return {"/shoot/" + name, name, ".jpg", 6000, 4000,
            Score::measured(sharp), Score::measured(expo), Score::measured(contrast), Score::measured(noise),
            Score::measured(overall), "High", std::move(group), "Review", "Review", "why", "reason"};
}

// A photo that could not be decoded: whole-number zero scores.
inline analysis::PhotoResult undecodable_photo(std::string name) {
    using analysis::Score;
    return {"/shoot/" + name, name, ".nef", 0, 0, Score::undecodable(), Score::undecodable(),
            Score::undecodable(), Score::undecodable(), Score::undecodable(), "Very Low", "", "Review",
            "Review manually", "why", "reason"};
}

}  // namespace cull::test
