#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/ui/font_face.hpp"

namespace engine::ui {

// An OpenType feature switched on or off while shaping ("tnum" = 1 gives
// every figure one advance).
struct FontFeature {
    std::string tag;  // four letters
    int value = 1;
    bool operator==(const FontFeature&) const = default;
};

// One glyph of shaped text, in pixels per pixel of font size (multiply by
// the size): face is the index into the font's faces.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;  // byte offset of its first character in the text
    float advance = 0.0f;
    glm::vec2 offset{0.0f};
    std::uint16_t face = 0;
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    float advance = 0.0f;  // whole width per pixel of size
};

// A typeface with its fallbacks and OpenType features: the faces are tried
// in order for every character, so glyphs the first lacks come from the next.
// Sizes are pixels; shaped text is cached per font.
class Font {
public:
    explicit Font(std::vector<std::shared_ptr<FontFace>> faces, std::vector<FontFeature> features = {});

    // The face at path behind the engine's fallback faces; null (with the
    // reason) when the file cannot be used.
    static std::shared_ptr<Font> load(const std::filesystem::path& path,
                                      std::vector<FontFeature> features = {}, std::string* error = nullptr);
    // The engine's own font: the first sans face found among the system's
    // fonts; a font without faces (drawing and measuring nothing) when none is.
    static std::shared_ptr<Font> fallback();
    // The same faces with other features.
    std::shared_ptr<Font> with_features(std::vector<FontFeature> features) const;

    const std::vector<std::shared_ptr<FontFace>>& faces() const { return faces_; }
    const std::vector<FontFeature>& features() const { return features_; }
    bool empty() const { return faces_.empty(); }

    float ascent(float size) const;
    float descent(float size) const;
    float height(float size) const { return ascent(size) + descent(size); }

    // The text shaped on one line (line breaks are not treated here).
    const ShapedText& shape(std::string_view text) const;
    float width(std::string_view text, float size) const;
    // Width and height of the text on one line.
    glm::vec2 measure(std::string_view text, float size) const;

    std::size_t cache_size() const { return cache_.size(); }

private:
    ShapedText shape_uncached(std::string_view text) const;

    std::vector<std::shared_ptr<FontFace>> faces_;
    std::vector<FontFeature> features_;
    mutable std::unordered_map<std::string, ShapedText> cache_;
};

// Decodes one UTF-8 character at text[i], moving i past it; malformed bytes
// give U+FFFD and move one byte.
char32_t next_utf8(std::string_view text, std::size_t& i);

}  // namespace engine::ui
