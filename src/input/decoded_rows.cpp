#include "input/decoded_rows.h"

#include <atomic>
#include <climits>

namespace cull::input {

namespace {

// The wrapper's own state, owned by the output image and freed when it closes.
struct Kept {
    VipsImage* in = nullptr;  // a reference of its own
    std::atomic<int> rows{0};               // how far down rows were handed out
    std::atomic<int> failed_from{INT_MAX};  // the top of the first piece that failed
};

// Grey in every byte: mid-grey for 8- and 16-bit samples alike.
constexpr int GREY = 128;

void raise_to(std::atomic<int>& value, int at_least) {
    int now = value.load();
    while (now < at_least && !value.compare_exchange_weak(now, at_least)) {
    }
}

void lower_to(std::atomic<int>& value, int at_most) {
    int now = value.load();
    while (now > at_most && !value.compare_exchange_weak(now, at_most)) {
    }
}

int generate(VipsRegion* out, void* sequence, void*, void* data, gboolean*) {
    auto* input = static_cast<VipsRegion*>(sequence);
    auto* kept = static_cast<Kept*>(data);
    const VipsRect* wanted = &out->valid;
    // Once a piece has failed the loader cannot go on, so nothing below it is
    // asked for again.
    if (wanted->top < kept->failed_from.load()) {
        if (vips_region_prepare(input, wanted) == 0) {
            if (vips_region_region(out, input, wanted, wanted->left, wanted->top) != 0) return -1;
            raise_to(kept->rows, wanted->top + wanted->height);
            return 0;
        }
        // The loader gives no row of a piece that failed: grey from its top.
        lower_to(kept->failed_from, wanted->top);
    }
    if (kept->rows.load() == 0) return -1;  // nothing decoded: a failure like any other
    vips_region_paint(out, wanted, GREY);
    return 0;
}

void free_kept(VipsImage*, gpointer data) {
    auto* kept = static_cast<Kept*>(data);
    g_object_unref(kept->in);
    delete kept;
}

}  // namespace

vips::VImage keep_decoded_rows(const vips::VImage& image) {
    VipsImage* out = vips_image_new();
    auto* kept = new Kept;
    kept->in = image.get_image();
    g_object_ref(kept->in);
    g_signal_connect(out, "close", G_CALLBACK(free_kept), kept);
    // THINSTRIP: pieces are whole rows, asked for from the top down.
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, kept->in, nullptr) != 0 ||
        vips_image_generate(out, vips_start_one, generate, vips_stop_one, kept->in, kept) != 0) {
        g_object_unref(out);  // frees `kept` too
        throw vips::VError();
    }
    return vips::VImage(out);
}

}  // namespace cull::input
