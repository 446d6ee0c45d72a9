#pragma once
// Listing the photo files of a folder tree in discovery order. Stateless;
// any thread.
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace cull::input {

// Lower case, with the dot; a file's extension is compared lower-cased.
// Beside the classic photo formats and RAW, the HEIF family that phones
// write: HEIC (HEVC), HEIF, Canon's HIF and AVIF (AV1).
inline constexpr std::array<std::string_view, 19> SUPPORTED_EXTS = {
    ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".bmp", ".cr2", ".cr3", ".nef",
    ".arw", ".dng",  ".raf", ".orf", ".rw2",  ".heic", ".heif", ".hif", ".avif",
};
inline constexpr std::array<std::string_view, 8> RAW_EXTS = {
    ".cr2", ".cr3", ".nef", ".arw", ".dng", ".raf", ".orf", ".rw2",
};

// The name of the export folder, never entered by the listing.
inline constexpr std::string_view OUTPUT_FOLDER_NAME = "_TamselAI_Output";

// Photo paths below `folder` in discovery order: folder by folder, names in
// natural order. A missing or unreadable folder gives an empty list.
std::vector<std::filesystem::path> find_images(const std::filesystem::path& folder);

}  // namespace cull::input
