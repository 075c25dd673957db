#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/gl/gl_texture_cache.hpp"
#include "engine/scene/texture.hpp"
#include "gl_test_context.hpp"

namespace {

using engine::GlTextureCache;
using engine::Texture;
using Pixel = std::array<std::uint8_t, 4>;

// The first pixel of a GL texture, read through a framebuffer (works on GLES too).
Pixel first_pixel(GLuint texture) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Pixel p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return p;
}

class TextureCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ctx.ok()) << ctx.error(); }

    static std::shared_ptr<Texture> texture(Pixel p, bool premultiplied) {
        auto t = std::make_shared<Texture>(2, 2);
        std::vector<std::uint8_t> px;
        px.reserve(4 * p.size());
        for (int i = 0; i < 4; ++i) px.insert(px.end(), p.begin(), p.end());
        t->set_pixels(px);
        t->premultiplied = premultiplied;
        return t;
    }

    quarrow::testing::GlTestContext ctx{{16, 16}};
};

TEST_F(TextureCache, StraightAlphaIsPremultipliedOnlyWhenAsked) {
    const Pixel straight{200, 100, 50, 128};
    struct Case {
        GlTextureCache::Alpha alpha;
        bool premultiplied;
        Pixel expect;
    };
    const Case cases[] = {
        {GlTextureCache::Alpha::Premultiply, false, {100, 50, 25, 128}},
        {GlTextureCache::Alpha::Premultiply, true, straight},
        {GlTextureCache::Alpha::AsStored, false, straight},
    };
    for (const Case& c : cases) {
        GlTextureCache cache(c.alpha);
        const auto tex = texture(straight, c.premultiplied);
        EXPECT_EQ(first_pixel(cache.get(*tex, 1)), c.expect) << int(c.alpha) << " " << c.premultiplied;
    }
    GlTextureCache cache(GlTextureCache::Alpha::AsStored);
    EXPECT_EQ(first_pixel(cache.white()), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(cache.white(), cache.white());
}

TEST_F(TextureCache, UploadsOncePerVersionAndLetsGoOfUnusedTextures) {
    GlTextureCache cache(GlTextureCache::Alpha::AsStored);
    const auto a = texture({10, 20, 30, 255}, false);
    const auto b = texture({1, 2, 3, 255}, false);
    const GLuint ia = cache.get(*a, 1);
    EXPECT_EQ(cache.get(*a, 2), ia);
    EXPECT_EQ(cache.counters().uploads, 1u);
    EXPECT_EQ(cache.counters().bytes, 16u);

    // An edit uploads again under the same name.
    a->edit_pixels()[0] = 99;
    EXPECT_EQ(cache.get(*a, 3), ia);
    EXPECT_EQ(first_pixel(ia), (Pixel{99, 20, 30, 255}));
    EXPECT_EQ(cache.counters().uploads, 2u);
    cache.reset_counters();
    EXPECT_EQ(cache.counters().uploads, 0u);

    const GLuint ib = cache.get(*b, 3);
    EXPECT_NE(ib, ia);
    EXPECT_EQ(cache.bytes(), 32u);
    cache.get(*a, 10);
    cache.evict(10, 5);  // b was last used 7 frames ago
    EXPECT_EQ(cache.bytes(), 16u);
    EXPECT_TRUE(glIsTexture(ia));
    EXPECT_FALSE(glIsTexture(ib));
    cache.evict(15, 5);  // a, 5 frames ago, stays
    EXPECT_TRUE(glIsTexture(ia));
}

}  // namespace
