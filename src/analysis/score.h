#pragma once
// A stored score of a photo record.
//
// A decoded photo's score is a 64-bit real rounded to one decimal; an
// undecodable photo holds the whole number 0. The two print differently
// ("0.0" vs "0"), so the record keeps which kind it is. Plain value type,
// safe to copy and read from any thread.
#include <string>

namespace cull::analysis {

class Score {
public:
    // An undecodable photo's score: the whole number 0.
    constexpr Score() = default;

    // A measured score: rounds `raw` to one decimal on its exact binary
    // value, ties to even, and keeps the nearest double to that decimal.
    static Score measured(double raw);
    // The whole-number zero of a photo that could not be decoded.
    static constexpr Score undecodable() { return Score{}; }

    constexpr double value() const { return value_; }
    constexpr bool is_measured() const { return measured_; }
    // Thresholds compare the stored value.
    constexpr operator double() const { return value_; }

    // "62.3", "100.0", "0.0" for measured scores; "0" for the undecodable zero.
    std::string text() const;

    friend constexpr bool operator==(const Score&, const Score&) = default;

private:
    constexpr Score(double v, bool m) : value_(v), measured_(m) {}
    double value_ = 0.0;
    bool measured_ = false;
};

}  // namespace cull::analysis
