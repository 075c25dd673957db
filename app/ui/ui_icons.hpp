#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/ui/sprite.hpp"

namespace quarrow {

// The interface's line icons: each one the inner markup of a 24 x 24 unit
// box, drawn without fill in white strokes 2 units wide with round caps and
// joins, so that it can be tinted. Textures are rasterised at SCALE times
// the unit size and kept for the whole run, once per name and shown size.
struct UiIcons {
    static constexpr float SCALE = 4.0f;
    static constexpr int UNIT = 24;

    // Every icon name, in table order.
    static std::vector<std::string_view> names();
    // The icon's inner markup; empty for an unknown name.
    static std::string_view inner(std::string_view name);
    // The whole vector markup of the icon; "" for an unknown name.
    static std::string svg(std::string_view name);
    // The icon shown at px x px, or null for an unknown name or markup that
    // does not rasterise; the answer (null too) is cached under "name@px".
    static std::shared_ptr<const engine::ui::Sprite> icon(std::string_view name, int px = 24);

    // How many times icon() missed its cache and tried to rasterise.
    static std::size_t rasterise_count();
    static std::size_t cache_size();
};

}  // namespace quarrow
