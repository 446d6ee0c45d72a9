#pragma once
// Reading a text file line by line, streamed in blocks so that a history of
// any size never sits whole in memory. A line ends at LF, CR LF or CR (files
// from any platform read the same); a last line without a line end is a line
// too. Any thread; the file is open only during the call.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace cull::history {

struct LineScan {
    bool missing = false;  // the file does not exist (not an error)
    std::string error;     // the file could not be opened or read: names it and the reason
};

// Calls `on_line` with every line, line end removed, in file order. The view
// is valid only during the call. After a read error no further lines come.
LineScan for_each_line(const std::filesystem::path& path,
                       const std::function<void(std::string_view)>& on_line);

}  // namespace cull::history
