/*
 * Holds the icon drawings as a compile-time table of markup fragments and turns them into textures
 * on demand. A request to icon() first looks in a process-wide cache; on a miss, svg() wraps the
 * fragment found by inner() in a common header, the rasteriser makes an image of it, and the
 * resulting sprite is stored under name and size. Failures are stored as well, so an icon that
 * cannot be made costs one attempt. Nothing is ever removed from the cache.
 */
#include "app/ui/ui_icons.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/scene/texture.hpp"
#include "engine/scene/ui/svg_rasterizer.hpp"

namespace quarrow {

namespace {

// Both views point at string literals, so they stay valid for the whole run and can be handed out
// without copying. The table's length is written out by hand: a new icon needs the number raised
// with it, since one entry too many does not compile, while a number too high leaves blank entries
// at the end that names() would list. Markup for a new entry should set no stroke colour or width
// of its own, as svg() supplies these for all shapes.
struct IconMarkup {
    std::string_view name;
    std::string_view markup;
};

// Lines, arcs, circles and rounded rectangles in a 24 x 24 box.
constexpr std::array<IconMarkup, 59> ICONS = {{
    // Road tools
    {"road", R"(<path d="M4 21 L9 3"/><path d="M20 21 L15 3"/><path d="M12 19 V5" stroke-dasharray="3 3"/>)"},
    {"straight", R"(<circle cx="5" cy="19" r="2"/><circle cx="19" cy="5" r="2"/><path d="M6.5 17.5 L17.5 6.5"/>)"},
    {"curve", R"(<circle cx="5" cy="19" r="2"/><circle cx="19" cy="5" r="2"/><path d="M5 17 A12 12 0 0 1 17 5"/>)"},
    {"height", R"(<path d="M2 8 H22"/><path d="M2 21 H22"/><path d="M6 8 V21"/><path d="M18 8 V21"/>)"
               R"(<path d="M6 17 A6 6 0 0 1 18 17"/>)"},
    {"upgrade", R"(<path d="M5 4 H19"/><path d="M12 20 V9"/><path d="M7 13.5 L12 8.5 L17 13.5"/>)"},
    {"junction", R"(<path d="M9 3 V9 H3"/><path d="M15 3 V9 H21"/><path d="M9 21 V15 H3"/><path d="M15 21 V15 H21"/>)"},
    {"roundabout", R"(<circle cx="12" cy="12" r="4"/><path d="M12 2 V8"/><path d="M12 16 V22"/>)"
                   R"(<path d="M2 12 H8"/><path d="M16 12 H22"/>)"},
    // Zones
    {"zone", R"(<rect x="3" y="3" width="7" height="7" rx="1.5"/><rect x="14" y="3" width="7" height="7" rx="1.5"/>)"
             R"(<rect x="3" y="14" width="7" height="7" rx="1.5"/>)"
             R"(<rect x="14" y="14" width="7" height="7" rx="1.5" stroke-dasharray="0.5 3.5"/>)"},
    {"homes", R"(<path d="M3 11 L12 3 L21 11"/><path d="M5 9.5 V21 H19 V9.5"/><path d="M10 21 V15 H14 V21"/>)"},
    {"shops", R"(<path d="M3 9 L5 4 H19 L21 9"/><path d="M3 9 A3 3 0 0 0 9 9 A3 3 0 0 0 15 9 A3 3 0 0 0 21 9"/>)"
              R"(<path d="M5 12 V21 H19 V12"/><path d="M10 21 V16 H14 V21"/>)"},
    {"industry", R"(<path d="M2 21 H22"/><path d="M3 21 V12 L8 15 V12 L13 15 V12 L16 14 V4 H20 V21"/>)"},
    {"unzone", R"(<rect x="3" y="3" width="18" height="18" rx="2" stroke-dasharray="3 3"/>)"
               R"(<path d="M9 9 L15 15 M15 9 L9 15"/>)"},
    {"low", R"(<path d="M3 21 H21"/><rect x="9" y="14" width="6" height="7" rx="1"/>)"},
    {"medium", R"(<path d="M3 21 H21"/><rect x="5" y="14" width="6" height="7" rx="1"/>)"
               R"(<rect x="13" y="9" width="6" height="12" rx="1"/>)"},
    {"high", R"(<path d="M2 21 H22"/><rect x="3" y="15" width="5" height="6" rx="1"/>)"
             R"(<rect x="9.5" y="10" width="5" height="11" rx="1"/><rect x="16" y="4" width="5" height="17" rx="1"/>)"},
    {"paint_brush", R"(<circle cx="12" cy="12" r="8" stroke-dasharray="3 3"/><circle cx="12" cy="12" r="1.5"/>)"},
    {"paint_single", R"(<rect x="8" y="8" width="8" height="8" rx="1"/>)"
                     R"(<path d="M3 7 V3 H7 M17 3 H21 V7 M21 17 V21 H17 M7 21 H3 V17"/>)"},
    {"paint_fill", R"(<path d="M4 11 L11 4 L19 12 L12 19 Z"/><path d="M4 11 H19"/>)"
                   R"(<path d="M20 15 C20 15 22 17.5 22 19 A2 2 0 0 1 18 19 C18 17.5 20 15 20 15 Z"/>)"},
    {"paint_span", R"(<rect x="2" y="9" width="6" height="6" rx="1"/><rect x="16" y="9" width="6" height="6" rx="1"/>)"
                   R"(<path d="M10.5 12 H13.5" stroke-dasharray="0 3"/>)"},
    // Groups and actions
    {"services", R"(<path d="M3 9 L12 4 L21 9 Z"/><path d="M3 21 H21"/><path d="M4 18 H20"/>)"
                 R"(<path d="M6 12 V18 M10 12 V18 M14 12 V18 M18 12 V18"/>)"},
    {"transport", R"(<rect x="5" y="3" width="14" height="16" rx="2"/><path d="M5 11 H19"/>)"
                  R"(<circle cx="8.5" cy="15" r="0.5"/><circle cx="15.5" cy="15" r="0.5"/><path d="M7 19 V21 M17 19 V21"/>)"},
    {"more", R"(<circle cx="7" cy="7" r="1"/><circle cx="17" cy="7" r="1"/><circle cx="7" cy="17" r="1"/>)"
             R"(<circle cx="17" cy="17" r="1"/>)"},
    {"districts", R"(<path d="M3 6 L9 4 L15 6 L21 4 V18 L15 20 L9 18 L3 20 Z"/><path d="M9 4 V18 M15 6 V20"/>)"},
    {"chevron_up", R"(<path d="M6 15 L12 9 L18 15"/>)"},
    {"chevron_down", R"(<path d="M6 9 L12 15 L18 9"/>)"},
    {"build", R"(<path d="M2 21 H22"/><rect x="4" y="9" width="7" height="12" rx="1"/>)"
              R"(<rect x="13" y="4" width="7" height="17" rx="1"/>)"},
    {"bulldoze", R"(<rect x="2" y="16" width="13" height="5" rx="2.5"/><path d="M4 16 V9 H10 L12 16"/>)"
                 R"(<path d="M15 14 H18"/><path d="M18 9 L21 20 H17"/>)"},
    {"undo", R"(<path d="M9 14 L4 9 L9 4"/><path d="M4 9 H15 A5 5 0 0 1 15 19 H11"/>)"},
    {"redo", R"(<path d="M15 14 L20 9 L15 4"/><path d="M20 9 H9 A5 5 0 0 0 9 19 H13"/>)"},
    // Services and utilities
    {"power", R"(<path d="M13 2 L4 14 H12 L11 22 L20 10 H12 Z"/>)"},
    {"water", R"(<path d="M12 3 C12 3 5 11 5 15 A7 7 0 0 0 19 15 C19 11 12 3 12 3 Z"/>)"},
    {"sewage", R"(<path d="M3 4 H8 A3 3 0 0 1 11 7 V9"/><path d="M21 4 H16 A3 3 0 0 0 13 7 V9"/>)"
               R"(<path d="M12 13 C12 13 9 16.5 9 18.5 A3 3 0 0 0 15 18.5 C15 16.5 12 13 12 13 Z"/>)"},
    {"waste", R"(<path d="M4 6 H20"/><path d="M9 6 V4 H15 V6"/><path d="M6 6 L7 21 H17 L18 6"/>)"
              R"(<path d="M10 10 V17 M14 10 V17"/>)"},
    {"health", R"(<path d="M9 3 H15 V9 H21 V15 H15 V21 H9 V15 H3 V9 H9 Z"/>)"},
    {"police", R"(<path d="M12 3 L20 6 V11 C20 16 16.5 19.5 12 21 C7.5 19.5 4 16 4 11 V6 Z"/>)"},
    {"fire", R"(<path d="M12 22 A7 7 0 0 0 19 15 C19 10 15 7 12 2 C11 6 8 8 6.5 10.5 A7 7 0 0 0 12 22 Z"/>)"
             R"(<path d="M12 22 A3 3 0 0 1 9 19 C9 17 11 15.5 12 14 C13 15.5 15 17 15 19 A3 3 0 0 1 12 22"/>)"},
    {"schools", R"(<path d="M2 9 L12 4 L22 9 L12 14 Z"/><path d="M6 11 V16 C6 17.5 9 19 12 19 C15 19 18 17.5 18 16 V11"/>)"
                R"(<path d="M22 9 V15"/>)"},
    {"parks", R"(<circle cx="12" cy="9" r="6"/><path d="M12 15 V22"/><path d="M8 22 H16"/>)"},
    {"deathcare", R"(<path d="M6 21 V9 A6 6 0 0 1 18 9 V21"/><path d="M3 21 H21"/><path d="M12 8 V16 M9 11 H15"/>)"},
    {"other", R"(<circle cx="5" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="19" cy="12" r="1"/>)"},
    // HUD and menu
    {"views", R"(<path d="M12 3 L22 8 L12 13 L2 8 Z"/><path d="M2 12 L12 17 L22 12"/><path d="M2 16 L12 21 L22 16"/>)"},
    {"menu", R"(<path d="M4 6 H20 M4 12 H20 M4 18 H20"/>)"},
    {"traffic", R"(<path d="M5 11 L7 6 H17 L19 11"/><rect x="3" y="11" width="18" height="6" rx="2"/>)"
                R"(<path d="M6 17 V19 M18 17 V19"/><circle cx="7.5" cy="14" r="0.5"/><circle cx="16.5" cy="14" r="0.5"/>)"},
    {"trucks", R"(<rect x="2" y="6" width="12" height="10" rx="1"/><path d="M14 9 H18 L21 12 V16 H14"/>)"
               R"(<circle cx="6" cy="18" r="2"/><circle cx="17" cy="18" r="2"/>)"},
    {"budget", R"(<path d="M17 6 V4 H5 A2 2 0 0 0 3 6"/><rect x="3" y="6" width="18" height="14" rx="2"/>)"
               R"(<path d="M21 11 H17 A2 2 0 0 0 17 15 H21"/>)"},
    {"stats", R"(<path d="M3 3 V21 H21"/><path d="M7 16 L11 11 L14 14 L20 7"/>)"},
    {"land", R"(<path d="M5 22 V3"/><path d="M5 4 H18 L15 8.5 L18 13 H5"/>)"},
    {"new", R"(<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M12 8 V16 M8 12 H16"/>)"},
    {"report", R"(<path d="M5 4 H19 A2 2 0 0 1 21 6 V15 A2 2 0 0 1 19 17 H10 L5 21 V17 A2 2 0 0 1 3 15 V6 A2 2 0 0 1 5 4 Z"/>)"
               R"(<path d="M12 7.5 V11"/><path d="M12 14 V14.01"/>)"},
    {"settings", R"(<path d="M3 8 H6.5 M11.5 8 H21 M3 16 H12.5 M17.5 16 H21"/>)"
                 R"(<circle cx="9" cy="8" r="2.5"/><circle cx="15" cy="16" r="2.5"/>)"},
    {"info", R"(<circle cx="12" cy="12" r="9"/><path d="M12 11 V16.5"/><path d="M12 7.5 V7.51"/>)"},
    {"debug", R"(<circle cx="12" cy="12" r="2.5"/><path d="M12 2 V6 M12 18 V22 M2 12 H6 M18 12 H22)"
              R"( M4.9 4.9 L7.8 7.8 M16.2 16.2 L19.1 19.1 M4.9 19.1 L7.8 16.2 M16.2 7.8 L19.1 4.9"/>)"},
    {"plus", R"(<path d="M12 5 V19 M5 12 H19"/>)"},
    {"minus", R"(<path d="M5 12 H19"/>)"},
    {"close", R"(<path d="M6 6 L18 18 M18 6 L6 18"/>)"},
    {"pause", R"(<path d="M9 5 V19 M15 5 V19"/>)"},
    {"speed1", R"(<path d="M8 5 L17 12 L8 19 Z"/>)"},
    {"speed2", R"(<path d="M4 6 L11 12 L4 18 Z"/><path d="M13 6 L20 12 L13 18 Z"/>)"},
    {"speed3", R"(<path d="M2 7 L7.5 12 L2 17 Z"/><path d="M9 7 L14.5 12 L9 17 Z"/><path d="M16 7 L21.5 12 L16 17 Z"/>)"},
}};

// A key is the name, an '@' and the size, such as "road@24". An entry may hold null, which means
// that the icon was tried and could not be made; a missing entry means that it was never asked
// for. `rasterised` counts the misses.
struct Cache {
    std::map<std::string, std::shared_ptr<const engine::ui::Sprite>, std::less<>> entries;
    std::size_t rasterised = 0;
};

// Built on first use, so icons can be asked for during the start-up of other static objects
// without depending on the order of initialisation. No lock guards the map, so calls to icon()
// must not overlap on different threads.
Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

// The vector is new on each call, but the views in it refer to the table and outlive it.
std::vector<std::string_view> UiIcons::names() {
    std::vector<std::string_view> out;
    out.reserve(ICONS.size());
    for (const auto& i : ICONS) out.push_back(i.name);
    return out;
}

// A linear search with exact, case-sensitive comparison. If a name stood in the table twice, the
// first entry would win and the second would never be drawn.
std::string_view UiIcons::inner(std::string_view name) {
    for (const auto& i : ICONS) {
        if (i.name == name) return i.markup;
    }
    return {};
}

// The fragments carry shapes only; fill, stroke, width, caps and joins are set once on the outer
// element and inherited by each shape. The round caps matter to the drawings: a nearly zero-length
// path, like the dot in "info", shows as a round dot only because of them.
std::string UiIcons::svg(std::string_view name) {
    const std::string_view body = inner(name);
    // An unknown name must give an empty string and not an empty drawing, because icon() takes an
    // empty result as the sign that there is nothing to rasterise.
    if (body.empty()) return {};
    std::string out =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
        R"(stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    out += body;
    out += "</svg>";
    return out;
}

// The size asked for affects only the cache key and the size the sprite is shown at. The image is
// rasterised at SCALE whatever px is, 24 x 4 = 96 pixels a side, so "road" at 22 and at 24 are two
// entries with two textures of equal resolution. Callers share the returned sprite with the cache,
// which keeps it alive after they let go.
std::shared_ptr<const engine::ui::Sprite> UiIcons::icon(std::string_view name, int px) {
    Cache& c = cache();
    std::string key(name);
    key += '@';
    key += std::to_string(px);
    // A hit returns the stored pointer even when it is null, so an icon that failed is neither
    // tried nor logged again.
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    // Counted before the name and size are checked, so an unknown name or a size of 0 adds one
    // too, on its first request.
    ++c.rasterised;
    std::shared_ptr<const engine::ui::Sprite> made;
    const std::string markup = svg(name);
    // A size of 0 or less would give a sprite without area, so it takes the same silent path to a
    // null entry as an unknown name.
    if (!markup.empty() && px > 0) {
        std::string error;
        if (auto img = engine::ui::SvgRasterizer::rasterize(markup, SCALE, &error)) {
            if (auto tex = engine::Texture::from_image(*img)) {
                // At 24 pixels the 96-pixel texture is reduced four times, and without mipmaps
                // thin strokes would flicker or break up. The flag has to be set here, before the
                // texture is moved into the sprite.
                tex->mipmaps = true;  // shown at a quarter of its size or less
                const float side = static_cast<float>(px);
                made = std::make_shared<engine::ui::Sprite>(std::move(tex), glm::vec2(side, side));
            }
        } else {
            // Only markup that the rasteriser rejects is reported. An unknown name and a failed
            // texture upload end in null without a message.
            engine::Log::warning("UiIcons: icon %s does not draw: %s", key.c_str(), error.c_str());
        }
    }
    // The key is moved only now because the warning above still needs it. `made` is copied into
    // the map, so that the same pointer can be returned.
    c.entries.emplace(std::move(key), made);
    return made;
}

// Each miss adds one to this count and one entry to the map, so the two figures go up together:
// asking for "road" at 24 twice and at 22 once gives 2 for both. A count that keeps rising while
// the interface is steady means that new names or sizes are still being requested.
std::size_t UiIcons::rasterise_count() { return cache().rasterised; }

std::size_t UiIcons::cache_size() { return cache().entries.size(); }

}  // namespace quarrow
