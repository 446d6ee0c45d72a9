/*
 * Gives libvips a source whose reads go through callbacks, so that each read is reported to the
 * decode options and can be cancelled. One heap-allocated `WatchedFile` serves both callbacks and
 * belongs to the source, which closes the descriptor when it is destroyed.
 */
#include "input/watched_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cull::input {

namespace {

struct WatchedFile {
    int fd = -1;
    const DecodeOptions* options = nullptr;
};

void close_file(gpointer data) {
    auto* file = static_cast<WatchedFile*>(data);
    if (file->fd >= 0) ::close(file->fd);
    delete file;
}

gint64 on_read(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
    const auto* file = static_cast<const WatchedFile*>(data);
    file->options->step(DecodeStep::read);
    // A negative count is a read error to libvips, so cancelling makes the load fail.
    if (file->options->cancelled()) return -1;
    for (;;) {
        const ssize_t n = ::read(file->fd, buffer, static_cast<std::size_t>(length));
        // Only a read interrupted by a signal is repeated; 0, the end of the file, is passed on.
        if (n >= 0 || errno != EINTR) return n;
    }
}

gint64 on_seek(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
    const auto* file = static_cast<const WatchedFile*>(data);
    return ::lseek(file->fd, static_cast<off_t>(offset), whence);
}

}  // namespace

vips::VSource watched_file_source(const std::filesystem::path& path, const DecodeOptions& options) {
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw vips::VError("cannot open " + path.string());
    // Only the address of `options` is kept, so the caller's object must outlive the source and
    // every image still reading from it.
    auto* file = new WatchedFile{fd, &options};
    VipsSourceCustom* custom = vips_source_custom_new();
    if (!custom) {
        close_file(file);
        throw vips::VError("cannot make a source");
    }
    // The file is closed when the source goes, whoever holds it last.
    g_object_set_data_full(G_OBJECT(custom), "cull-watched-file", file, close_file);
    g_signal_connect(custom, "read", G_CALLBACK(on_read), file);
    g_signal_connect(custom, "seek", G_CALLBACK(on_seek), file);
    return vips::VSource(VIPS_SOURCE(custom));  // takes over the reference
}

}  // namespace cull::input
