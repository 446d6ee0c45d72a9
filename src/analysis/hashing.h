#pragma once
// The 64-bit perceptual hash of a frame (an 8 x 8 grid of "brighter than
// average" bits) and the distance between two hashes. Near-identical frames
// get hashes a few bits apart; a flat frame of any brightness hashes to 0.
//
// Pure functions, any thread. OpenCV errors propagate as cv::Exception.
#include <cstdint>

#include "input/rgb_image.h"

namespace cull::analysis {

// Bit (63 - i) holds cell i of the grid, cells counted row by row; only
// ever compared bit by bit with another hash.
using FrameHash = std::uint64_t;

// Grey image shrunk to size x size with area averaging (aspect not kept);
// a cell's bit is 1 when it is strictly above the mean of all cells. Only
// size 8 fits a FrameHash; other sizes throw std::invalid_argument.
FrameHash perceptual_hash(const input::RgbImage& arr_rgb, int size = 8);

// Number of differing bits, 0 to 64.
int hash_distance(FrameHash a, FrameHash b);

}  // namespace cull::analysis
