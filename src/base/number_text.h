#pragma once
// Number and CSV text rules shared by every file the program writes
// (the report and both learning-history files). Pure functions, any thread.
#include <string>
#include <string_view>
#include <vector>

namespace cull::base {

// Rounds to one decimal judged on the exact binary value, an exact tie going
// to the even digit (62.25 -> 62.2, 57.95 -> 58.0); returns the double
// nearest to that one-decimal number.
double round_one_decimal(double value);

// Shortest decimal text that reads back to the same double, always with at
// least one decimal ("62.3", "100.0", "0.0", "-1.5").
std::string real_text(double value);

// One CSV field: quoted only when it holds a comma, a double quote, CR or LF,
// inner quotes doubled.
std::string csv_field(std::string_view text);

// A whole CSV row of already-formatted values, fields joined by commas and
// the row ended by CR LF.
std::string csv_row(const std::vector<std::string>& fields);

}  // namespace cull::base
