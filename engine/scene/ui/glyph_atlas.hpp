#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/scene/texture.hpp"
#include "engine/scene/ui/font_face.hpp"

namespace engine::ui {

// Where a drawn glyph lies in the atlas: its page, texture corners and the
// bitmap's place from the pen position (y down).
struct AtlasGlyph {
    std::shared_ptr<const Texture> page;  // null for blank glyphs
    glm::vec2 uv0{0.0f};
    glm::vec2 uv1{0.0f};
    glm::vec2 size{0.0f};    // bitmap size in pixels
    glm::vec2 offset{0.0f};  // top-left corner from the pen position
};

// Every glyph drawn so far, white with the coverage in alpha, packed in
// rows on square pages. A glyph is drawn once per face, size and outline.
class GlyphAtlas {
public:
    static constexpr int PAGE = 1024;

    static GlyphAtlas& shared();

    // The page that holds an opaque white patch, and a texture coordinate in
    // it: plain shapes sample it, so that they batch with the text.
    const std::shared_ptr<Texture>& white_page();
    static glm::vec2 white_uv();

    // Null when the glyph cannot be drawn.
    const AtlasGlyph* get(const FontFace& face, std::uint32_t glyph, int size, float outline = 0.0f);

    std::size_t page_count() const { return pages_.size(); }
    std::size_t glyph_count() const { return glyphs_.size(); }
    // Drops every page (texts redraw their glyphs on next use).
    void clear();

private:
    struct Key {
        std::uint64_t face;
        std::uint32_t glyph;
        std::uint32_t size_outline;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Page {
        std::shared_ptr<Texture> texture;
        int x = 0;
        int y = 0;
        int row_h = 0;
    };
    void new_page();
    bool place(int w, int h, std::size_t& page, int& x, int& y);

    std::vector<Page> pages_;
    std::unordered_map<Key, std::unique_ptr<AtlasGlyph>, KeyHash> glyphs_;
};

}  // namespace engine::ui
