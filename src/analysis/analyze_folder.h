#pragma once
// Analysing a whole folder into categorised photo records.
//
// Runs on the calling thread (the scan worker); its pixel work is spread over
// a pool of threads, while the callbacks are always called from the calling
// thread, in order. Failures it does not absorb come out as exceptions
// derived from std::exception.
//
// Memory stays flat in the number of photos: each photo is decoded, hashed
// and measured by one worker while its frame is at hand, and the frame is
// dropped at once; only its size, hash and scores are kept for grouping and
// the records. At most `jobs` frames exist at any time (and beside them the
// small frames of some pairs' JPEGs, 1/8 of their size). While it waits for
// the workers it keeps asking the cancel callback (every few milliseconds,
// on the calling thread); a stop ends the decodes in hand at once, and their
// results are dropped with everything else. A photo whose facts come from
// the cache still gets its "Reading" text; it just takes no time. OpenCV's
// own threading is switched off for the process the first time this runs:
// the pool already uses the cores.
//
// Reading starts the files in list order, so the records become final from
// the list's start: the settled callback receives them during the reading
// pass, the last stretch when it ends, before the "Scoring" texts.
//
// RAW+JPEG pairs (pairing.h) whose RAW has a readable preview are found
// before the first text. The others are decided while the files are read,
// from the RAW's analysis hash, and the companion is then read as the
// decision says; its text still comes in its place in the list, and its
// record (like its RAW's) is final only once the pair is decided.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/facts_cache.h"
#include "analysis/photo_result.h"
#include "input/decode_options.h"

namespace cull::analysis {

enum class ProgressStage { reading, scoring };

// Where the analysis stands when it sends a text, as numbers: the pass, and
// the photo it is about to take, counted from 1 up to `total`.
struct ProgressStep {
    ProgressStage stage = ProgressStage::reading;
    std::size_t index = 0;
    std::size_t total = 0;
    friend bool operator==(const ProgressStep&, const ProgressStep&) = default;
};

// Receives "Reading {i}/{n}: {name}" and "Scoring {i}/{n}: {name}", each
// with its step beside it, so that no receiver has to read the numbers back
// out of the text.
using ProgressCallback = std::function<void(const std::string& text, const ProgressStep& step)>;
// Returns true when the analysis should stop.
using CancelCallback = std::function<bool()>;

// Records that can no longer change, handed out while the analysis runs.
// `records` continues where the previous stretch ended (the first starts at
// the list's start), so that the stretches of a finished analysis, joined in
// the order they came, are exactly the list it returns. The span is valid
// only during the call: copy what you keep. `ready` counts the records
// delivered so far, these included; `total` is the number of files found, so
// that "ready of total" is how far the review can go. Both count files, a
// RAW+JPEG pair's companion as one of its own.
struct SettledStretch {
    std::span<const PhotoResult> records;
    std::size_t ready = 0;
    std::size_t total = 0;
    // Set only in a stretch without records: this file has been read for
    // longer than AnalyzeOptions::held_back_after and holds back everything
    // after it. Said once per file.
    std::filesystem::path waiting_on;
};

// Receives each settled stretch on the calling thread, between the progress
// texts and polls, never concurrently with them, and never after a stop was
// asked for (what it already received stays valid, but the analysis then
// returns an empty list). A stretch ends before the similarity run that is
// still open at the end of the photos read so far, so every group in it is
// whole; a photo waiting on a slow read holds back everything after it.
// Exceptions it throws reach the caller of analyze_folder.
using SettledCallback = std::function<void(const SettledStretch& stretch)>;

struct AnalyzeOptions {
    int jobs = 0;  // worker threads for the pixel work; 0 means one per core
    // Photos with more pixels than this are undecodable without decoding.
    long long max_pixels = input::DEFAULT_MAX_PIXELS;
    // Facts of unchanged photos are taken from here instead of decoding them,
    // and fresh ones are kept here; null measures every photo. Not owned; it
    // must outlive the call. Results are the same either way.
    FactsCache* cache = nullptr;
    // RAW+JPEG pairs as one photo (photo_pairs.h); false treats every file
    // as a photo of its own.
    bool pair_raw_jpeg = true;
    // Called with each stretch of settled records (see SettledCallback);
    // empty: the records only come back at the end.
    SettledCallback settled = {};
    // How long a file may hold back the settled records before the callback
    // is told which one it is (SettledStretch::waiting_on).
    std::chrono::milliseconds held_back_after{3000};
    // Runs the pixel work at a lower scheduling priority (each worker raises
    // its own nice value), so that the threads showing photos to the
    // reviewer win the cores. Results are the same either way.
    bool background = false;
};

// Records of every photo below `folder` in discovery order; an empty list
// when none was found or when the cancel callback asked to stop.
std::vector<PhotoResult> analyze_folder(const std::filesystem::path& folder,
                                        const std::string& profile,
                                        const ProgressCallback& progress = {},
                                        const CancelCallback& cancel = {},
                                        const AnalyzeOptions& options = {});

}  // namespace cull::analysis
