/*
 * Stores theme items in one map per kind, keyed by type and item name, and answers lookups through
 * a shared search that climbs from a type to its bases. Setters replace earlier entries. The
 * engine theme and the project theme are process-wide, and lookups here do not fall back to them
 * or to the default font; that is left to callers.
 */
#include "engine/scene/ui/theme.hpp"

#include "engine/scene/ui/default_theme.hpp"

namespace engine::ui {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// globals are initialised.
std::shared_ptr<Theme>& project_slot() {
    static std::shared_ptr<Theme> theme;
    return theme;
}

}  // namespace

// Tries the type itself, then each base in turn, and returns a copy of the first entry found. An
// entry on the nearer type hides the base's, even when it holds a null pointer.
template <class V>
std::optional<V> Theme::find(const Table<V>& t, const std::string& type, const std::string& name) const {
    std::string at = type;
    // An empty name marks the end of the chain; the limit of 16 types ends a cycle such as A based
    // on B based on A.
    for (int depth = 0; depth < 16 && !at.empty(); ++depth) {
        auto it = t.find({at, name});
        if (it != t.end()) return it->second;
        at = variation_base(at);
    }
    return std::nullopt;
}

void Theme::set_color(const std::string& type, const std::string& name, const Color& c) { colors_[{type, name}] = c; }
void Theme::set_constant(const std::string& type, const std::string& name, float v) { constants_[{type, name}] = v; }
void Theme::set_font(const std::string& type, const std::string& name, std::shared_ptr<const Font> f) {
    fonts_[{type, name}] = std::move(f);
}
void Theme::set_font_size(const std::string& type, const std::string& name, int size) {
    font_sizes_[{type, name}] = size;
}
void Theme::set_stylebox(const std::string& type, const std::string& name, std::shared_ptr<const StyleBox> box) {
    boxes_[{type, name}] = std::move(box);
}
void Theme::set_icon(const std::string& type, const std::string& name, std::shared_ptr<const Sprite> icon) {
    icons_[{type, name}] = std::move(icon);
}

std::optional<Color> Theme::color(const std::string& type, const std::string& name) const {
    return find(colors_, type, name);
}
std::optional<float> Theme::constant(const std::string& type, const std::string& name) const {
    return find(constants_, type, name);
}
std::shared_ptr<const Font> Theme::font(const std::string& type, const std::string& name) const {
    // A missing font and a stored null look the same to the caller, unlike style boxes, where the
    // optional keeps them apart.
    return find(fonts_, type, name).value_or(nullptr);
}
std::optional<int> Theme::font_size(const std::string& type, const std::string& name) const {
    return find(font_sizes_, type, name);
}
std::optional<std::shared_ptr<const StyleBox>> Theme::stylebox(const std::string& type, const std::string& name) const {
    return find(boxes_, type, name);
}
std::shared_ptr<const Sprite> Theme::icon(const std::string& type, const std::string& name) const {
    return find(icons_, type, name).value_or(nullptr);
}

void Theme::set_type_variation(const std::string& type, const std::string& base) { variations_[type] = base; }

std::string Theme::variation_base(const std::string& type) const {
    auto it = variations_.find(type);
    return it == variations_.end() ? std::string() : it->second;
}

// Built once, on the first call, and then shared by all callers.
const std::shared_ptr<Theme>& Theme::engine_default() {
    static const std::shared_ptr<Theme> theme = make_engine_theme();
    return theme;
}

// Returns a shared copy, so a theme in use survives being replaced.
std::shared_ptr<Theme> Theme::project_default() { return project_slot(); }

void Theme::set_project_default(std::shared_ptr<Theme> theme) { project_slot() = std::move(theme); }

}  // namespace engine::ui
