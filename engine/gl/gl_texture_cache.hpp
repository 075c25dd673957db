#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace engine {

class Texture;

// The GPU copies of a pass's textures, one per Texture: uploaded when first
// drawn and again only when the texture's version changes (in place while
// its size stays), with its mipmaps, filter and wrap; let go when unused for
// a while. A 1 x 1 white texture stands in where a draw has none.
//
// Every call needs the GL context that was current when it was made; the
// names are OpenGL texture names (GLuint).
class GlTextureCache {
public:
    // How the pixels go up: as stored (the shader deals with straight alpha)
    // or with straight-alpha textures premultiplied on the way.
    enum class Alpha : std::uint8_t { AsStored, Premultiply };

    // Uploads counted since reset_counters().
    struct Counters {
        std::size_t uploads = 0;
        std::uint64_t bytes = 0;
    };

    // GPU entries not used for this many frames are let go (see evict).
    static constexpr std::uint64_t EVICT_AFTER_FRAMES = 120;

    explicit GlTextureCache(Alpha alpha) : alpha_(alpha) {}
    ~GlTextureCache();
    GlTextureCache(const GlTextureCache&) = delete;
    GlTextureCache& operator=(const GlTextureCache&) = delete;

    // The texture's name, uploaded first when it is new or changed; marks
    // it used in that frame. Leaves it bound to GL_TEXTURE_2D when uploading.
    unsigned get(const Texture& texture, std::uint64_t frame);
    // The white stand-in (made on first use).
    unsigned white();
    // Lets go of the textures last used more than unused_frames before frame.
    void evict(std::uint64_t frame, std::uint64_t unused_frames);

    const Counters& counters() const { return counters_; }
    void reset_counters() { counters_ = {}; }
    // Bytes of the textures held (white stand-in aside).
    std::uint64_t bytes() const;

private:
    struct Entry {
        unsigned id = 0;
        std::uint64_t version = 0;
        std::uint64_t used = 0;
        int width = 0;
        int height = 0;
    };

    Alpha alpha_;
    std::map<std::uint64_t, Entry> entries_;
    std::vector<std::uint8_t> scratch_;
    unsigned white_ = 0;
    Counters counters_;
};

}  // namespace engine
