/*
 * Creates the throwaway folders and image files that tests read back. The 8-bit image writers pass
 * through wrap, which starts libvips and views the caller's samples in place, and then save, which
 * makes the parent folder and writes the file; the 16-bit writer builds its own view and shares
 * only save. The DNG writers bypass libvips and use libtiff, with write_dng_of supplying the
 * samples for write_cfa_dng. Failed writes throw, while TempDir's cleanup ignores errors and
 * corpus_dir answers with an empty optional.
 */
#include "support/fixtures.h"

#include <stdlib.h>
#include <tiffio.h>
#include <vips/vips8>

#include <fstream>
#include <mutex>
#include <stdexcept>

#include "input/vips_runtime.h"

namespace cull::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string; the finished
    // name is read back from the same buffer.
    std::string tmpl = (fs::temp_directory_path() / "cull-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Every filesystem call here takes the error code instead of throwing, since an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    // Tests may take permissions away; give them back so the tree can go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The permission is added before the iterator advances, because advancing is what opens
        // the directory. Links are passed over: changing permissions follows them and could alter
        // a folder outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator yields only what lies below path_, so the root needs a call of its own.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Calls fn once per pixel, row by row from the top and left to right within a row.
input::RgbImage make_rgb(int width, int height,
                         const std::function<std::array<std::uint8_t, 3>(int, int)>& fn) {
    input::RgbImage img;
    img.width = width;
    img.height = height;
    // The cast makes the whole product size_t rather than int. A 4 x 2 frame takes 24 bytes, and
    // pixel x = 2 fills bytes 6 to 8 of its row.
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = img.row(y);
        for (int x = 0; x < width; ++x) {
            auto px = fn(x, y);
            row[3 * x] = px[0];
            row[3 * x + 1] = px[1];
            row[3 * x + 2] = px[2];
        }
    }
    return img;
}

namespace {

// libvips doesn't copy the samples here, so the buffer must outlive the returned image and
// anything derived from it. The callers keep to this by saving before they return.
vips::VImage wrap(const std::uint8_t* samples, std::size_t size, int width, int height,
                  int bands) {
    if (!input::start_vips()) throw std::runtime_error("libvips did not start");
    vips::VImage img = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(samples), size,
                                                     width, height, bands, VIPS_FORMAT_UCHAR);
    // One or two bands are read as grey, the second being alpha; three or more as sRGB, a fourth
    // being alpha.
    const VipsInterpretation interpretation =
        bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    // The copy changes only the header; the pixels are still the caller's.
    return img.copy(vips::VImage::option()->set("interpretation", interpretation));
}

// The options are appended to the file name, as libvips expects: "a.jpg" with "[Q=95]" becomes
// "a.jpg[Q=95]". A bare file name has no parent, so no folder is created for it.
void save(const vips::VImage& img, const fs::path& path, const std::string& options) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    img.write_to_file((path.string() + options).c_str());
}

}  // namespace

void write_image(const fs::path& path, const input::RgbImage& image, const std::string& options) {
    save(wrap(image.pixels.data(), image.pixels.size(), image.width, image.height, 3), path,
         options);
}

void write_image_oriented(const fs::path& path, const input::RgbImage& image, int orientation,
                          const std::string& options) {
    vips::VImage img =
        wrap(image.pixels.data(), image.pixels.size(), image.width, image.height, 3).copy();
    // Only the tag is set, on an image copied for the purpose; the pixels are not turned.
    img.set(VIPS_META_ORIENTATION, orientation);
    save(img, path, options);
}

void write_samples(const fs::path& path, int width, int height, int bands,
                   const std::vector<std::uint8_t>& samples, const std::string& options) {
    // Width, height and bands must account for every sample: 4 x 2 with 2 bands needs exactly 16.
    if (samples.size() != static_cast<std::size_t>(width) * height * bands) {
        throw std::invalid_argument("sample count does not match the size");
    }
    save(wrap(samples.data(), samples.size(), width, height, bands), path, options);
}

void write_cmyk(const fs::path& path, int width, int height,
                const std::vector<std::uint8_t>& samples, const std::string& options) {
    if (samples.size() != static_cast<std::size_t>(width) * height * 4) {
        throw std::invalid_argument("sample count does not match the size");
    }
    // wrap labels four bands as sRGB with alpha. The copy below relabels them as CMYK without
    // touching the samples; otherwise K would be saved as alpha.
    vips::VImage img = wrap(samples.data(), samples.size(), width, height, 4);
    save(img.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK)), path,
         options);
}

void write_samples16(const fs::path& path, int width, int height, int bands,
                     const std::vector<std::uint16_t>& samples, const std::string& options) {
    if (samples.size() != static_cast<std::size_t>(width) * height * bands) {
        throw std::invalid_argument("sample count does not match the size");
    }
    // This writer doesn't go through wrap, so it has to start libvips itself.
    if (!input::start_vips()) throw std::runtime_error("libvips did not start");
    // The size is given in bytes, two per sample: 4 x 2 with 3 bands is 24 samples and 48 bytes.
    // As in wrap, the samples are not copied.
    vips::VImage img = vips::VImage::new_from_memory(
        const_cast<std::uint16_t*>(samples.data()), samples.size() * 2, width, height, bands,
        VIPS_FORMAT_USHORT);
    const VipsInterpretation interpretation =
        bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16;
    save(img.copy(vips::VImage::option()->set("interpretation", interpretation)), path, options);
}

void write_multipage_tiff(const fs::path& path, const std::vector<input::RgbImage>& pages) {
    if (pages.empty()) throw std::invalid_argument("no pages");
    std::vector<vips::VImage> frames;
    for (const input::RgbImage& page : pages) {
        frames.push_back(wrap(page.pixels.data(), page.pixels.size(), page.width, page.height, 3));
    }
    // One image across stacks the pages top to bottom. Three pages 10 high become one image 30
    // high, and the page height of 10 set below tells the TIFF saver where to cut; without it the
    // file would hold a single tall page. One height serves for all, hence the need for equal
    // sizes.
    vips::VImage joined = vips::VImage::arrayjoin(frames, vips::VImage::option()->set("across", 1))
                              .copy();
    joined.set(VIPS_META_PAGE_HEIGHT, pages.front().height);
    save(joined, path, "");
}

void write_cfa_dng(const fs::path& path, int width, int height,
                   const std::function<std::uint16_t(int, int)>& fn,
                   const input::RgbImage* preview) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot create " + path.string());
    const std::uint8_t dng_version[4] = {1, 4, 0, 0};
    const std::uint16_t cfa_dim[2] = {2, 2};
    const std::uint8_t cfa_pattern[4] = {0, 1, 1, 2};  // R G / G B
    const float color_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    const std::uint32_t white_level[1] = {65535};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole image goes into a single strip; the preview below does the same.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_MAKE, "Brevant");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Sensor");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, cfa_dim);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, cfa_pattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dng_version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dng_version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Brevant Test Sensor");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, color_matrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, white_level);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    // The first failure stops the row loops and skips the preview, but control still reaches
    // TIFFClose, so the handle is released before the exception is thrown.
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = fn(x, y);
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    if (ok && preview) {
        // Finishes the sensor image's directory and begins an empty one, so the preview has to set
        // its size, depth and layout tags afresh.
        ok = TIFFWriteDirectory(tif) == 1;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(preview->width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(preview->height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(preview->height));
        for (int y = 0; y < preview->height && ok; ++y) {
            // libtiff takes a non-const buffer, so each row of the const preview is copied first.
            std::vector<std::uint8_t> line(preview->row(y), preview->row(y) + preview->width * 3);
            ok = TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) == 1;
        }
    }
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("cannot write " + path.string());
}

void write_dng_of(const fs::path& path, const input::RgbImage& frame, bool with_preview) {
    // The channel chosen must agree with the CFA pattern in write_cfa_dng: (0, 0) takes red, (1,
    // 0) and (0, 1) green, (1, 1) blue. The other two channels of each pixel are dropped from the
    // mosaic.
    write_cfa_dng(
        path, frame.width, frame.height,
        [&](int x, int y) {
            // R G / G B
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            // 257 maps the 8-bit range exactly onto 16 bits: 0 stays 0, 128 becomes 32896 and 255
            // becomes 65535, the white level.
            return static_cast<std::uint16_t>(frame.row(y)[x * 3 + channel] * 257);
        },
        with_preview ? &frame : nullptr);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // If the file could not be opened, the insertion fails too, so this check also covers the
    // open.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An unset or empty variable, or a path that is no directory, gives an empty optional rather than
// an error, so callers must test the result.
std::optional<fs::path> corpus_dir() {
    const char* env = std::getenv("CULL_SHARED_CORPUS");
    if (!env || !*env) return std::nullopt;
    fs::path p(env);
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return std::nullopt;
    return p;
}

}  // namespace cull::test
