#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/font.hpp"
#include "engine/scene/ui/sprite.hpp"
#include "engine/scene/ui/style_box.hpp"

namespace engine::ui {

// Colours, numbers, fonts, font sizes, style boxes and icons by theme type
// ("Button", "Label" ...) and item name ("font_color", "normal" ...).
// A type may be declared a variation of another: items it lacks are taken
// from its base type.
class Theme {
public:
    void set_color(const std::string& type, const std::string& name, const Color& c);
    void set_constant(const std::string& type, const std::string& name, float v);
    void set_font(const std::string& type, const std::string& name, std::shared_ptr<const Font> f);
    void set_font_size(const std::string& type, const std::string& name, int size);
    void set_stylebox(const std::string& type, const std::string& name, std::shared_ptr<const StyleBox> box);
    void set_icon(const std::string& type, const std::string& name, std::shared_ptr<const Sprite> icon);

    std::optional<Color> color(const std::string& type, const std::string& name) const;
    std::optional<float> constant(const std::string& type, const std::string& name) const;
    std::shared_ptr<const Font> font(const std::string& type, const std::string& name) const;
    std::optional<int> font_size(const std::string& type, const std::string& name) const;
    // A stored null style box counts as found (it draws nothing).
    std::optional<std::shared_ptr<const StyleBox>> stylebox(const std::string& type, const std::string& name) const;
    std::shared_ptr<const Sprite> icon(const std::string& type, const std::string& name) const;

    // Items that type lacks come from base (and its bases, a cycle stops).
    void set_type_variation(const std::string& type, const std::string& base);
    std::string variation_base(const std::string& type) const;

    std::shared_ptr<const Font> default_font;
    int default_font_size = 0;  // 0: none

    // The engine's own theme, used when nothing else answers.
    static const std::shared_ptr<Theme>& engine_default();
    // The app's theme used under every control without a theme of its own
    // above it (null: none).
    static std::shared_ptr<Theme> project_default();
    static void set_project_default(std::shared_ptr<Theme> theme);

private:
    template <class V>
    using Table = std::map<std::pair<std::string, std::string>, V>;
    template <class V>
    std::optional<V> find(const Table<V>& t, const std::string& type, const std::string& name) const;

    Table<Color> colors_;
    Table<float> constants_;
    Table<std::shared_ptr<const Font>> fonts_;
    Table<int> font_sizes_;
    Table<std::shared_ptr<const StyleBox>> boxes_;
    Table<std::shared_ptr<const Sprite>> icons_;
    std::map<std::string, std::string> variations_;
};

}  // namespace engine::ui
