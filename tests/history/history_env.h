#pragma once
// Test helpers for the learning history: a data folder in a temporary
// XDG_DATA_HOME, and photo records to decide on.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "analysis/photo_result.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::test {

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
