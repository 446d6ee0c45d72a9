#pragma once
// The verbs of the command-line tool `brevant-cull`.
//
// Each verb is a function that receives the arguments after its own name and
// the two output streams, does its work on the calling thread and returns
// the process exit status: 0 on success, 1 when the work failed, and
// USAGE_ERROR when its arguments are wrong (after writing one line saying
// what is wrong to `err`; the dispatcher then adds the verb's usage line).
// Adding a verb: declare its function here and add one row to the table in
// main.cpp.
#include <ostream>
#include <span>
#include <string>

namespace cull::cli {

inline constexpr int USAGE_ERROR = 2;

using VerbFunction = int (*)(std::span<const std::string> args, std::ostream& out,
                             std::ostream& err);

// `list FOLDER`: the photos below FOLDER, one path per line, in discovery order.
int run_list(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `analyze FOLDER [--profile LABEL] [--report FILE.csv] [--jobs N] [--no-cache]
// [--max-megapixels N]`: analyses
// the folder, shows progress on `err`, prints the category counts and the
// number of groups, and writes the CSV report when asked. Ctrl-C stops it
// (status 130, nothing written).
int run_analyze(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `export FOLDER [--profile LABEL] [--output DIR] [--no-xmp | --embed-xmp] [--by-verdict]
// [--no-cache] [--max-megapixels N]`: analyses the folder like `analyze`, copies every
// photo into the sorted output folder (FOLDER/_TamselAI_Output unless DIR is
// given) with its XMP, the reviewer's decisions for FOLDER read from the
// learning history and the verdicts on its photos from the verdict journal,
// and prints what was copied and where the report is. --by-verdict files the
// copies by the reviewer's verdicts and picks instead of the categories.
// Status 1 when any photo or sidecar could not be put in place. Ctrl-C during
// the analysis stops it (status 130, nothing copied or written).
int run_export(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `cache info | prune [--older-than DAYS] | clear`: the measurement cache's
// place, size and entry count; dropping the entries of photos that are gone
// or changed (or older than DAYS days); emptying it.
int run_cache(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `info [--json] FILE...`: per file its shooting data, recorded size and
// the clipped shares of its display image, as plain lines or, with --json,
// one JSON object per file and line.
int run_info(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `verdicts FOLDER [--json]`: the reviewer's verdicts on the photos below
// FOLDER, in discovery order, one "path<TAB>verdict" line per photo that has
// one (plus "<TAB>(given to an earlier version)" when the file has changed
// since), or with --json one array of objects.
// `verdicts FOLDER --set pick|reject|none|stars=N|label=COLOUR FILE...`: changes
// that one part of each FILE's verdict and appends the new verdicts to the
// journal in one write; a FILE that cannot be read fails the call (status 1)
// with nothing written. A RAW+JPEG pair is one photo (listed, and set, as its
// RAW) unless --pairs separate.
int run_verdicts(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace cull::cli
