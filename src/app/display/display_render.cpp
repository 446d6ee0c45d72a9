/*
 * Renders one key and, for the two kinds that need it, gathers facts about the photo in the same
 * pass. A null image without an exception still returns those facts.
 */
#include "app/display/display_render.h"

#include <exception>

#include "app/display/image_render.h"
#include "metadata/shooting_text.h"

namespace cull::app {

Rendered render_display(const DisplayKey& key) {
    Rendered out;
    try {
        // These kinds return the image alone, with facts left null.
        if (key.kind != DisplayKind::preview && key.kind != DisplayKind::compare) {
            out.image = render_for_display(key);
            return out;
        }
        auto facts = std::make_shared<DisplayFacts>();
        // Read before the pixels: a file whose pixels fail may still say how it was taken.
        facts->shooting = metadata::read_shooting_data(key.path);
        facts->shooting_line = metadata::shooting_line(facts->shooting);
        if (key.kind == DisplayKind::preview) {
            RenderExtras extras;
            out.image = render_for_display(key, &extras);
            out.clipping = std::move(extras.clipping);
            facts->histogram = extras.histogram;
        } else {
            // No extras are asked for, so a compare frame has neither clipping image nor
            // histogram.
            out.image = render_for_display(key);
        }
        out.facts = std::move(facts);
    } catch (const std::exception&) {
        // Discards whatever was filled in before the throw.
        out = Rendered();
    }
    return out;
}

}  // namespace cull::app
