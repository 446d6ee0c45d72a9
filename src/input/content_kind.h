#pragma once
// The image format of a file, decided from its first bytes.
//
// Only the five photo formats and the HEIF family (HEIC, AVIF: an ISO
// base-media file whose `ftyp` box names a HEIF or AVIF brand, as major or
// compatible brand) are recognised; anything else (GIF, documents, a file of
// zeros, other ISO base-media files such as MP4 or CR3) is `unknown` and is
// never handed to a decoder. Reads at most HEAD_BYTES bytes, whatever the
// file's size. Pure apart from that read; any thread.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace cull::input {

enum class ContentKind { unknown, jpeg, png, tiff, webp, bmp, heif };

// Enough for an `ftyp` box with a dozen compatible brands.
inline constexpr std::size_t HEAD_BYTES = 64;

ContentKind content_kind(std::string_view first_bytes);
// The kind of the file at `path`; `unknown` when it cannot be read.
ContentKind file_content_kind(const std::filesystem::path& path);

}  // namespace cull::input
