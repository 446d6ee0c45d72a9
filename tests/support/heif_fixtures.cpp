/*
 * Builds HEIF files for tests along two paths. Plain images only get a save-option string put
 * together here and are handed to write_image. The other two writers drive libheif through a
 * Writer, which owns the context, one HEVC encoder and the handles of the images added so far.
 * Images are encoded into the context first, then EXIF data or the primary mark is set through a
 * returned handle, and the file is written last. A libheif error passed to check ends the call
 * with an exception.
 */
#include "support/heif_fixtures.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/fixtures.h"

namespace cull::test {

namespace fs = std::filesystem;

namespace {

void check(const heif_error& error, const char* what) {
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + (error.message ? error.message : ""));
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

std::unique_ptr<heif_image, ImageDeleter> to_heif_image(const input::RgbImage& image) {
    heif_image* raw = nullptr;
    check(heif_image_create(image.width, image.height, heif_colorspace_RGB,
                            heif_chroma_interleaved_RGB, &raw),
          "heif_image_create");
    // Ownership is taken before the next check, so a failure to add the plane still releases the
    // image.
    std::unique_ptr<heif_image, ImageDeleter> out(raw);
    check(heif_image_add_plane(raw, heif_channel_interleaved, image.width, image.height, 8),
          "heif_image_add_plane");
    // libheif chooses the stride, which may exceed width * 3 because of row padding, so rows are
    // copied one at a time.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * stride, image.row(y),
                    static_cast<std::size_t>(image.width) * 3);
    return out;
}

// A little-endian TIFF-structured EXIF block with one entry: Orientation.
std::string exif_with_orientation(int orientation) {
    // The explicit length keeps the two zero bytes; without it the string would end after "Exif".
    std::string exif("Exif\0\0", 6);
    // Offsets count from the first 'I', not from the "Exif" prefix. The SHORT value sits in the
    // low bytes of its four-byte field, so orientation 6 is stored as 06 00 00 00. The whole block
    // is 6 + 26 = 32 bytes.
    const unsigned char tiff[] = {
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,  // header, first IFD at 8
        0x01, 0x00,                                    // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0x0112 SHORT, count 1
        static_cast<unsigned char>(orientation), 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,  // no next IFD
    };
    exif.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    return exif;
}

class Writer {
public:
    Writer() : context_(heif_context_alloc()) {
        heif_encoder* encoder = nullptr;
        check(heif_context_get_encoder_for_format(context_.get(), heif_compression_HEVC, &encoder),
              "no HEVC encoder");
        // Handed over before the next check, so the encoder is released if the constructor throws
        // there.
        encoder_.reset(encoder);
        check(heif_encoder_set_lossless(encoder, 1), "lossless");
    }

    // The returned handle is borrowed: it stays valid only as long as this Writer, and callers
    // must not release it.
    heif_image_handle* add(const input::RgbImage& image, int orientation) {
        std::unique_ptr<heif_encoding_options, OptionsDeleter> options(heif_encoding_options_alloc());
        options->image_orientation = static_cast<heif_orientation>(orientation);
        const auto pixels = to_heif_image(image);
        heif_image_handle* handle = nullptr;
        check(heif_context_encode_image(context_.get(), pixels.get(), encoder_.get(), options.get(),
                                        &handle),
              "encode");
        handles_.emplace_back(handle);
        return handle;
    }

    heif_context* context() { return context_.get(); }

    void write(const fs::path& path) {
        // A bare file name has an empty parent path and needs no folder.
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        check(heif_context_write_to_file(context_.get(), path.c_str()), "write");
    }

private:
    // Members are destroyed in reverse order, so handles and encoder go before the context they
    // came from. Keep the context declared first.
    std::unique_ptr<heif_context, ContextDeleter> context_;
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder_;
    std::vector<std::unique_ptr<heif_image_handle, HandleDeleter>> handles_;
};

}  // namespace

void write_heif(const fs::path& path, const input::RgbImage& image, HeifCodec codec,
                const std::string& options) {
    std::string all = codec == HeifCodec::hevc ? "compression=hevc" : "compression=av1";
    // Strips the brackets and appends the rest: "[lossless]" with hevc gives
    // "[compression=hevc,lossless]". Both "" and "[]" add nothing, which avoids a trailing comma.
    if (options.size() > 2) all += "," + options.substr(1, options.size() - 2);
    write_image(path, image, "[" + all + "]");
}

void write_heif_transformed(const fs::path& path, const input::RgbImage& image, int orientation,
                            int exif_orientation) {
    Writer writer;
    heif_image_handle* handle = writer.add(image, orientation);
    // The EXIF value is independent of the transform, so the two may differ.
    if (exif_orientation != 0) {
        const std::string exif = exif_with_orientation(exif_orientation);
        check(heif_context_add_exif_metadata(writer.context(), handle, exif.data(),
                                             static_cast<int>(exif.size())),
              "exif");
    }
    writer.write(path);
}

void write_heif_collection(const fs::path& path, const std::vector<input::RgbImage>& images,
                           std::size_t primary) {
    Writer writer;
    heif_image_handle* chosen = nullptr;
    for (std::size_t i = 0; i < images.size(); ++i) {
        heif_image_handle* handle = writer.add(images[i], 1);
        if (i == primary) chosen = handle;
    }
    // Reached with an empty list or an index past the end, such as primary 3 of three images; no
    // file has been written yet.
    if (!chosen) throw std::runtime_error("no primary image");
    heif_context_set_primary_image(writer.context(), chosen);
    writer.write(path);
}

}  // namespace cull::test
