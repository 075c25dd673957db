/*
 * Turns UTF-8 text into positioned glyphs through HarfBuzz, with a system font standing in for
 * characters the main face lacks. shape answers from a cache or calls shape_uncached, which splits
 * the text into runs of one face and shapes each; width and measure build on it. Results are in
 * ems, free of any pixel size, so one cache entry serves all sizes by a multiplication.
 */
#include "engine/scene/ui/font.hpp"

#include <array>
#include <utility>

#include "engine/scene/ui/font_face_impl.hpp"

namespace engine::ui {

namespace {

// Shaped texts kept per font before the cache starts again.
constexpr std::size_t MAX_CACHED = 4096;

const std::array<const char*, 6> SYSTEM_SANS = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/system/fonts/Roboto-Regular.ttf",
    "/system/fonts/DroidSans.ttf",
    "/System/Library/Fonts/Helvetica.ttc",
    "C:/Windows/Fonts/arial.ttf",
};

// Looks for the fonts once, at the first call, and stops at the first path that loads, so the list
// holds one face or none.
const std::vector<std::shared_ptr<FontFace>>& system_faces() {
    static const std::vector<std::shared_ptr<FontFace>> faces = [] {
        std::vector<std::shared_ptr<FontFace>> out;
        for (const char* p : SYSTEM_SANS) {
            std::error_code ec;
            if (!std::filesystem::exists(p, ec)) continue;
            if (auto f = FontFace::load(p)) {
                out.push_back(std::move(f));
                break;
            }
        }
        return out;
    }();
    return faces;
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == 0xa0 || c < 0x20; }

}  // namespace

// Needs i below s.size(). It moves i on by at least one byte, so loops over it end. A broken
// sequence costs one byte and gives U+FFFD: E2 82 41 yields U+FFFD twice and then A.
char32_t next_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xc0u) == 0x80u ? static_cast<int>(b & 0x3fu) : -1;
    };
    if (b0 < 0x80u) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xe0u) == 0xc0u) {
        len = 2;
        c = b0 & 0x1fu;
    } else if ((b0 & 0xf0u) == 0xe0u) {
        len = 3;
        c = b0 & 0x0fu;
    } else if ((b0 & 0xf8u) == 0xf0u) {
        len = 4;
        c = b0 & 0x07u;
    } else {
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k < len; ++k) {
        const int v = cont(static_cast<std::size_t>(k));
        if (v < 0) {
            ++i;
            return 0xfffd;
        }
        c = (c << 6) | static_cast<char32_t>(v);
    }
    i += static_cast<std::size_t>(len);
    return c;
}

Font::Font(std::vector<std::shared_ptr<FontFace>> faces, std::vector<FontFeature> features)
    : features_(std::move(features)) {
    for (auto& f : faces) {
        // Null faces are dropped here, so the other methods can use the entries of faces_ without
        // a check.
        if (f) faces_.push_back(std::move(f));
    }
}

std::shared_ptr<Font> Font::load(const std::filesystem::path& path, std::vector<FontFeature> features,
                                 std::string* error) {
    auto face = FontFace::load(path, error);
    if (!face) return nullptr;
    // Order is priority: the loaded face comes first and gives the ascent and descent, and the
    // system face fills in after it.
    std::vector<std::shared_ptr<FontFace>> faces{std::move(face)};
    for (const auto& f : system_faces()) faces.push_back(f);
    return std::make_shared<Font>(std::move(faces), std::move(features));
}

std::shared_ptr<Font> Font::fallback() {
    static const std::shared_ptr<Font> font = std::make_shared<Font>(system_faces());
    return font;
}

std::shared_ptr<Font> Font::with_features(std::vector<FontFeature> features) const {
    // The faces are shared but the cache is not, as other features can shape the same text
    // differently.
    return std::make_shared<Font>(faces_, std::move(features));
}

float Font::ascent(float size) const { return faces_.empty() ? 0.0f : faces_.front()->ascent(size); }

float Font::descent(float size) const { return faces_.empty() ? 0.0f : faces_.front()->descent(size); }

// The reference points into the cache and lasts until the cache is cleared, which a later call
// with a new text can do; copy what must outlive that.
const ShapedText& Font::shape(std::string_view text) const {
    auto it = cache_.find(std::string(text));
    if (it != cache_.end()) return it->second;
    if (cache_.size() >= MAX_CACHED) cache_.clear();
    return cache_.emplace(std::string(text), shape_uncached(text)).first->second;
}

float Font::width(std::string_view text, float size) const { return shape(text).advance * size; }

glm::vec2 Font::measure(std::string_view text, float size) const {
    return glm::vec2(width(text, size), height(size));
}

ShapedText Font::shape_uncached(std::string_view text) const {
    ShapedText out;
    if (faces_.empty() || text.empty()) return out;

    std::vector<hb_feature_t> feats;
    feats.reserve(features_.size());
    for (const FontFeature& f : features_) {
        // HB_TAG takes four characters, so a tag of another length is passed over.
        if (f.tag.size() != 4) continue;
        hb_feature_t hf;
        hf.tag = HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]);
        hf.value = static_cast<std::uint32_t>(f.value);
        hf.start = HB_FEATURE_GLOBAL_START;
        hf.end = HB_FEATURE_GLOBAL_END;
        feats.push_back(hf);
    }

    // Runs of characters that one face covers; blanks stay with the run around them.
    struct Run {
        std::size_t begin, end;
        std::uint16_t face;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = next_utf8(text, i);
        // A blank takes the face of the run before it, or face 0 at the start, so spaces do not
        // split runs. A character that no face has also gets face 0.
        std::uint16_t face = runs.empty() ? 0 : runs.back().face;
        if (!is_blank(c)) {
            face = 0;
            for (std::size_t f = 0; f < faces_.size(); ++f) {
                if (faces_[f]->has_char(c)) {
                    face = static_cast<std::uint16_t>(f);
                    break;
                }
            }
        }
        if (!runs.empty() && runs.back().face == face) {
            runs.back().end = i;
        } else {
            runs.push_back({at, i, face});
        }
    }

    hb_buffer_t* buf = hb_buffer_create();
    for (const Run& run : runs) {
        const FontFace::Impl& impl = faces_[run.face]->impl();
        hb_buffer_clear_contents(buf);
        // The whole text goes in with the run's range marked, so cluster values are byte offsets
        // into the full text, not into the run.
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()),
                           static_cast<unsigned>(run.begin), static_cast<int>(run.end - run.begin));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(impl.hb, buf, feats.data(), static_cast<unsigned>(feats.size()));
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        // From font units to ems: with upem 2048 an advance of 1024 becomes 0.5, or 8 pixels at
        // size 16.
        const float k = 1.0f / static_cast<float>(impl.upem);
        for (unsigned g = 0; g < n; ++g) {
            ShapedGlyph sg;
            sg.glyph = info[g].codepoint;
            sg.cluster = info[g].cluster;
            sg.advance = static_cast<float>(pos[g].x_advance) * k;
            // HarfBuzz counts y upwards and the interface downwards, hence the minus.
            sg.offset = glm::vec2(static_cast<float>(pos[g].x_offset) * k,
                                  -static_cast<float>(pos[g].y_offset) * k);
            // A glyph number has meaning only within its own face, so the face goes with it.
            sg.face = run.face;
            out.advance += sg.advance;
            out.glyphs.push_back(sg);
        }
    }
    hb_buffer_destroy(buf);
    return out;
}

}  // namespace engine::ui
