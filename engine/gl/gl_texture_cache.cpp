/*
 * Keeps one GL texture per Texture id and hands out its name, uploading only when there is no copy
 * yet or the version differs. get() does the main work: it stamps the entry with the frame,
 * premultiplies the pixels if asked, sends level 0 and the mipmaps computed here on the CPU, then
 * sets filter and wrap. evict() measures age from those stamps, so both calls need the same rising
 * frame count.
 */
#include "engine/gl/gl_texture_cache.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <type_traits>

#include "engine/scene/texture.hpp"

namespace engine {

// The header declares texture names as plain unsigned without including GL, and their addresses go
// straight to glGenTextures and glDeleteTextures, so the two types must be the same.
static_assert(std::is_same_v<GLuint, unsigned>);

namespace {

// Widened before multiplying, so large sides do not overflow int. 256 x 256 gives 262144.
std::uint64_t size_in_bytes(int width, int height) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
}

// The next mipmap level of RGBA pixels: each texel the mean of the (up to)
// 2 x 2 texels above it, rounded.
std::vector<std::uint8_t> half_level(const std::uint8_t* px, int w, int h, int& out_w, int& out_h) {
    // A side halves rounding down but never below 1, so 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1, the
    // sizes GL expects of successive levels.
    out_w = std::max(1, w / 2);
    out_h = std::max(1, h / 2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h) * 4u);
    // Coordinates are clamped to the last row and column: once a side is 1 texel, 2 * x + 1 falls
    // outside and the edge texel counts twice instead.
    const auto at = [&](int x, int y, int c) {
        return static_cast<unsigned>(px[(static_cast<std::size_t>(std::min(y, h - 1)) * static_cast<std::size_t>(w) +
                                         static_cast<std::size_t>(std::min(x, w - 1))) * 4u + static_cast<std::size_t>(c)]);
    };
    for (int y = 0; y < out_h; ++y) {
        for (int x = 0; x < out_w; ++x) {
            for (int c = 0; c < 4; ++c) {
                const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                     at(2 * x + 1, 2 * y + 1, c);
                // Adding 2 before dividing by 4 rounds to nearest: 10, 10, 11 and 11 sum to 42 and
                // give 11.
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out_w) + static_cast<std::size_t>(x)) * 4u +
                    static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + 2u) / 4u);
            }
        }
    }
    return out;
}

}  // namespace

GlTextureCache::~GlTextureCache() {
    for (auto& [key, e] : entries_) glDeleteTextures(1, &e.id);
    if (white_ != 0) glDeleteTextures(1, &white_);
}

unsigned GlTextureCache::get(const Texture& tex, std::uint64_t frame) {
    Entry& e = entries_[tex.id()];
    e.used = frame;
    // This path makes no GL call, so the caller cannot count on the texture being bound. Filter,
    // wrap and mipmap settings are applied only past this point, together with the pixels.
    if (e.id != 0 && e.version == tex.version()) return e.id;
    if (e.id == 0) glGenTextures(1, &e.id);
    glBindTexture(GL_TEXTURE_2D, e.id);

    const auto px = tex.pixels();
    const std::uint8_t* data = px.data();
    if (alpha_ == Alpha::Premultiply && !tex.premultiplied) {
        // scratch_ is a member so its memory is reused between uploads. Each colour channel
        // becomes colour * alpha / 255, rounded: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        scratch_.resize(px.size());
        for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
            const unsigned a = px[i + 3];
            scratch_[i] = static_cast<std::uint8_t>((px[i] * a + 127u) / 255u);
            scratch_[i + 1] = static_cast<std::uint8_t>((px[i + 1] * a + 127u) / 255u);
            scratch_[i + 2] = static_cast<std::uint8_t>((px[i + 2] * a + 127u) / 255u);
            scratch_[i + 3] = static_cast<std::uint8_t>(a);
        }
        data = scratch_.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A new entry is 0 x 0, so a first upload allocates storage with glTexImage2D; a later one of
    // equal size overwrites it.
    const bool in_place = e.width == tex.width() && e.height == tex.height();
    // The mipmaps are made here, not by the driver: some (software ones among
    // them) take several milliseconds for an icon's, and a first one far more.
    std::vector<std::uint8_t> level_px;
    int w = tex.width(), h = tex.height();
    for (int level = 0;; ++level) {
        if (in_place) {
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        }
        // The mipmap filters need every level down to 1 x 1 for the texture to be complete; 4 x 4
        // sends three levels.
        if (!tex.mipmaps || (w == 1 && h == 1)) break;
        int nw = 0, nh = 0;
        // data may point into level_px here. half_level fills a separate vector before the
        // assignment replaces the old one, and data is then moved to the new pixels.
        level_px = half_level(data, w, h, nw, nh);
        data = level_px.data();
        w = nw;
        h = nh;
    }
    e.width = tex.width();
    e.height = tex.height();
    const bool nearest = tex.filter == Texture::Filter::Nearest;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    tex.mipmaps ? (nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                                : (nearest ? GL_NEAREST : GL_LINEAR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = tex.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    e.version = tex.version();
    ++counters_.uploads;
    counters_.bytes += size_in_bytes(e.width, e.height);
    return e.id;
}

unsigned GlTextureCache::white() {
    // Kept outside entries_, so evict() never removes it.
    if (white_ != 0) return white_;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return white_;
}

void GlTextureCache::evict(std::uint64_t frame, std::uint64_t unused_frames) {
    std::erase_if(entries_, [&](const auto& entry) {
        // With unused_frames 120, an entry last used in frame 80 survives frame 200 and goes in
        // frame 201. The subtraction is unsigned, so frame must not be smaller than the stamp.
        if (frame - entry.second.used <= unused_frames) return false;
        glDeleteTextures(1, &entry.second.id);
        return true;
    });
}

std::uint64_t GlTextureCache::bytes() const {
    std::uint64_t sum = 0;
    for (const auto& [key, e] : entries_) sum += size_in_bytes(e.width, e.height);
    return sum;
}

}  // namespace engine
