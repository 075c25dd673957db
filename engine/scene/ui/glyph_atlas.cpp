/*
 * Draws each glyph once and packs it into shared texture pages, so that later requests are a map
 * lookup. get() builds a key from face, size and outline, asks FontFace::render() for the bitmap
 * on a miss, lets place() find room, and copies the coverage into the page's alpha. Pages fill row
 * by row, and only the newest one takes more glyphs.
 */
#include "engine/scene/ui/glyph_atlas.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

constexpr int PAD = 1;    // blank texels around every glyph
constexpr int WHITE = 4;  // side of the opaque white patch at the top left of the first page

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

}  // namespace

std::size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
    // Glyph and size_outline fill the two halves of one 64-bit word, which is mixed before the
    // face id joins it, so that small, similar keys still spread out.
    return static_cast<std::size_t>(
        mix(k.face ^ mix((static_cast<std::uint64_t>(k.glyph) << 32) | k.size_outline)));
}

const std::shared_ptr<Texture>& GlyphAtlas::white_page() {
    // Makes the first page on demand, so the patch exists even before any glyph is drawn.
    if (pages_.empty()) new_page();
    return pages_.front().texture;
}

glm::vec2 GlyphAtlas::white_uv() {
    // The middle of the patch, 2 / 1024 on both axes, so linear filtering reads opaque white
    // texels only.
    return glm::vec2(static_cast<float>(WHITE) * 0.5f / static_cast<float>(PAGE));
}

GlyphAtlas& GlyphAtlas::shared() {
    static GlyphAtlas atlas;
    return atlas;
}

void GlyphAtlas::clear() {
    pages_.clear();
    glyphs_.clear();
}

void GlyphAtlas::new_page() {
    Page fresh;
    fresh.texture = std::make_shared<Texture>(PAGE, PAGE);
    fresh.texture->filter = Texture::Filter::Linear;
    // White everywhere, so filtering at a glyph's edge never pulls in black;
    // the first page also gets an opaque patch for plain shapes.
    auto px = fresh.texture->edit_pixels();
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
    if (pages_.empty()) {
        for (int y = 0; y < WHITE; ++y) {
            for (int x = 0; x < WHITE; ++x) {
                px[(static_cast<std::size_t>(y) * PAGE + static_cast<std::size_t>(x)) * 4u + 3] = 255;
            }
        }
        // The first glyph row starts to the right of the patch and is at least as high, so no
        // glyph lands on it.
        fresh.x = WHITE + PAD;
        fresh.row_h = WHITE + PAD;
    }
    pages_.push_back(std::move(fresh));
}

// Reserves a w by h box with PAD around it and returns the corner inside the padding. False when
// the box cannot fit a page.
bool GlyphAtlas::place(int w, int h, std::size_t& page, int& x, int& y) {
    if (w + 2 * PAD > PAGE || h + 2 * PAD > PAGE) return false;
    auto fits = [&](Page& p) {
        // Moves the cursor to a new row even if the height test below then fails; that page is
        // full for this glyph and a new one follows.
        if (p.x + w + 2 * PAD > PAGE) {  // next row
            p.x = 0;
            p.y += p.row_h;
            p.row_h = 0;
        }
        if (p.y + h + 2 * PAD > PAGE) return false;
        x = p.x + PAD;
        y = p.y + PAD;
        p.x += w + 2 * PAD;
        p.row_h = std::max(p.row_h, h + 2 * PAD);
        return true;
    };
    if (!pages_.empty() && fits(pages_.back())) {
        page = pages_.size() - 1;
        return true;
    }
    new_page();
    page = pages_.size() - 1;
    return fits(pages_.back());
}

const AtlasGlyph* GlyphAtlas::get(const FontFace& face, std::uint32_t glyph, int size, float outline) {
    // Outlines are rounded to quarter pixels to share entries: 1.3 becomes 5, drawn as 1.25. At
    // size 24 the key then holds 24 * 256 + 5 = 6149.
    const auto q_outline = static_cast<std::uint32_t>(std::clamp(std::lround(outline * 4.0f), 0L, 255L));
    const Key key{face.id(), glyph, (static_cast<std::uint32_t>(std::clamp(size, 0, 0xffffff)) << 8) | q_outline};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second.get();

    auto bitmap = face.render(glyph, size, static_cast<float>(q_outline) / 4.0f);
    if (!bitmap) {
        // Failures are stored as null, so a glyph that cannot be drawn is not tried again on every
        // use.
        glyphs_.emplace(key, nullptr);
        return nullptr;
    }
    auto entry = std::make_unique<AtlasGlyph>();
    if (bitmap->width > 0 && bitmap->height > 0) {
        std::size_t page = 0;
        int x = 0;
        int y = 0;
        if (!place(bitmap->width, bitmap->height, page, x, y)) {
            glyphs_.emplace(key, nullptr);
            return nullptr;
        }
        Texture& tex = *pages_[page].texture;
        auto px = tex.edit_pixels();
        for (int row = 0; row < bitmap->height; ++row) {
            for (int col = 0; col < bitmap->width; ++col) {
                const std::size_t at =
                    (static_cast<std::size_t>(y + row) * PAGE + static_cast<std::size_t>(x + col)) * 4u;
                px[at] = 255;
                px[at + 1] = 255;
                px[at + 2] = 255;
                px[at + 3] = bitmap->alpha[static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap->width) +
                                           static_cast<std::size_t>(col)];
            }
        }
        const float inv = 1.0f / static_cast<float>(PAGE);
        entry->page = pages_[page].texture;
        entry->uv0 = glm::vec2(static_cast<float>(x), static_cast<float>(y)) * inv;
        entry->uv1 = glm::vec2(static_cast<float>(x + bitmap->width), static_cast<float>(y + bitmap->height)) * inv;
        entry->size = glm::vec2(static_cast<float>(bitmap->width), static_cast<float>(bitmap->height));
        // The bitmap's top counts upwards from the baseline while the atlas entry's y runs down,
        // hence the minus.
        entry->offset = glm::vec2(static_cast<float>(bitmap->left), -static_cast<float>(bitmap->top));
    }
    // The entry lives on the heap, so this pointer survives rehashing of the map and stays valid
    // until clear().
    const AtlasGlyph* out = entry.get();
    glyphs_.emplace(key, std::move(entry));
    return out;
}

}  // namespace engine::ui
