#pragma once
// The two learning history files in the per-user data folder.
#include "base/data_dir.h"

namespace cull::history {

inline constexpr const char* LEARNING_JSONL_NAME = "learning_history.jsonl";
inline constexpr const char* LEARNING_CSV_NAME = "learning_history.csv";

// "learning_history.jsonl" / "learning_history.csv" inside the data folder:
// the folder is made sure of, the file is not created.
inline base::PathResult learning_jsonl() { return base::file_in_data_dir(LEARNING_JSONL_NAME); }
inline base::PathResult learning_csv() { return base::file_in_data_dir(LEARNING_CSV_NAME); }

}  // namespace cull::history
