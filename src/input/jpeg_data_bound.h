#pragma once
// Whether a JPEG's coded data can hold the frame its header claims, decided
// from its marker segments without decoding anything.
//
// A Huffman-coded block costs at least a few bits whatever it holds: in a
// sequential scan a DC code and an end-of-block code (each at least one
// bit), in a progressive scan at least one bit for its DC value (first or
// refining pass). So the number of 8 x 8 blocks a scan must code gives a
// lower bound on the bytes of its entropy-coded data; data that ends, or
// meets the next marker, before that bound cannot be the frame the header
// claims, and decoding it would only compute rows of made-up grey at the
// cost of the claimed size. Every component must also have its DC values
// coded by some scan.
//
// Cheap: the segments before the first scan are read by seeking; a file
// that holds at least a bit per claimed pixel after that point is passed
// without reading further (a real photo); only a file below that is read
// through, scan by scan, and it is small next to its claim.
//
// Arithmetic-coded, lossless and hierarchical JPEGs have no such bound and
// are passed, as is anything this parser does not understand (the decoder
// then has the last word). Pure; any thread.
#include <cstdint>
#include <filesystem>
#include <istream>

namespace cull::input {

// False only when the data provably cannot hold the frame. `size` is the
// stream's length in bytes.
bool jpeg_data_can_hold_frame(std::istream& in, std::uint64_t size);
bool jpeg_file_can_hold_frame(const std::filesystem::path& path);

}  // namespace cull::input
