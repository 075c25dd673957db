#include "app/fields/view/field_overlay.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <memory>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_terrain.hpp"
#include "engine/scene/node.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/srgb.hpp"

namespace quarrow {
namespace {

using Cell = CityFields::Cell;

// The four bytes of texel k of an image.
std::uint32_t texel(const engine::Image& img, int k) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= std::uint32_t{img.pixels[static_cast<std::size_t>(4 * k + b)]} << (8 * b);
    return v;
}

float uniform_float(const engine::Material& m, const char* name) {
    const engine::UniformValue* v = m.uniform(name);
    return v != nullptr && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}

// A value stamped on one cell of the crime field comes out as that cell's
// texel, its bytes least significant first, rows south first, with the
// border of zeros round the grid.
TEST(FieldOverlayImage, EachCellIsOneTexelOfItsRawBytes) {
    struct Case {
        Cell cell;
        std::int32_t value;
        std::uint8_t red, green;
    };
    const Case cases[] = {
        {{0, 0}, 1, 1, 0},           // south-west corner
        {{127, 0}, 255, 255, 0},     // south-east
        {{0, 127}, 256, 0, 1},       // north-west
        {{127, 127}, 65535, 255, 255},
        {{64, 10}, 1500, 0xdc, 0x05},
    };
    for (const Case& c : cases) {
        CityFields fields = CityFields::standard();
        const int crime = fields.index("crime");
        ASSERT_GE(crime, 0);
        fields.stamp(crime, CityFields::cell_centre(c.cell), 1.0, c.value);
        fields.sync_coverage(crime);
        const engine::Image img = FieldOverlay::image(fields, crime);
        ASSERT_EQ(img.width, FieldOverlay::TEXELS);
        ASSERT_EQ(img.height, FieldOverlay::TEXELS);
        const int k = CityFields::at(c.cell);
        EXPECT_EQ(k, (c.cell.y + 1) * 130 + c.cell.x + 1);
        EXPECT_EQ(texel(img, k), static_cast<std::uint32_t>(c.value)) << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(img.pixels[static_cast<std::size_t>(4 * k)], c.red);
        EXPECT_EQ(img.pixels[static_cast<std::size_t>(4 * k + 1)], c.green);
        EXPECT_EQ(img.pixels[static_cast<std::size_t>(4 * k + 2)], 0);
        EXPECT_EQ(img.pixels[static_cast<std::size_t>(4 * k + 3)], 0);
        int lit = 0;
        for (int t = 0; t < 130 * 130; ++t) lit += texel(img, t) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 1);
    }
    // No image of a field that is not there.
    const CityFields fields = CityFields::standard();
    EXPECT_TRUE(FieldOverlay::image(fields, -1).empty());
    EXPECT_TRUE(FieldOverlay::image(fields, fields.count()).empty());
}

// The sheet covers the grid with its border, one 16 m cell a texel: 0.28 m
// over a flat map, 0.53 m over the hilly ground at every vertex.
TEST(FieldOverlayMesh, FlatQuadAndHillySheet) {
    EXPECT_DOUBLE_EQ(FieldOverlay::LO, -1040.0);
    EXPECT_DOUBLE_EQ(FieldOverlay::HI, 1040.0);
    const auto flat = FieldOverlay::quad();
    ASSERT_EQ(flat->surface_count(), 1u);
    const engine::Surface& f = flat->surface(0);
    ASSERT_EQ(f.positions.size(), 6u);
    // Triangles (0, 1, 2) and (0, 2, 3) of the corners NW, NE, SE, SW.
    EXPECT_EQ(f.positions[0], glm::vec3(-1040.0f, 0.28f, -1040.0f));
    EXPECT_EQ(f.uvs[0], glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(f.positions[1], glm::vec3(1040.0f, 0.28f, -1040.0f));
    EXPECT_EQ(f.uvs[1], glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(f.positions[2], glm::vec3(1040.0f, 0.28f, 1040.0f));
    EXPECT_EQ(f.uvs[2], glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(f.positions[5], glm::vec3(-1040.0f, 0.28f, 1040.0f));
    EXPECT_EQ(f.uvs[5], glm::vec2(0.0f, 1.0f));
    for (const glm::vec3& n : f.normals) EXPECT_EQ(n, glm::vec3(0.0f, 1.0f, 0.0f));
    // A flat terrain gives the same quad.
    const CityTerrain plain;
    EXPECT_EQ(FieldOverlay::quad(&plain)->surface(0).positions, f.positions);

    const CityTerrain hills = CityTerrain::generate(1);
    ASSERT_FALSE(hills.flat());
    const auto sheet = FieldOverlay::quad(&hills);
    const engine::Surface& s = sheet->surface(0);
    ASSERT_EQ(s.positions.size(), 52u * 52u * 6u);
    double lowest = 1e9, highest = -1e9;
    for (std::size_t v = 0; v < s.positions.size(); ++v) {
        const glm::vec3 p = s.positions[v];
        const double ground = hills.height_at(p.x, -p.z);
        ASSERT_NEAR(p.y - ground, 0.53, 1e-3) << v;
        // A vertex's texture coordinate follows its plan position.
        EXPECT_NEAR(s.uvs[v].x, (p.x + 1040.0) / 2080.0, 1e-5);
        EXPECT_NEAR(s.uvs[v].y, 1.0 - (-p.z + 1040.0) / 2080.0, 1e-5);
        lowest = std::min(lowest, ground);
        highest = std::max(highest, ground);
    }
    EXPECT_GT(highest - lowest, 5.0);  // it does follow hills
    // The first square: (sw, ne, se), (sw, nw, ne).
    EXPECT_EQ(glm::vec2(s.positions[0].x, -s.positions[0].z), glm::vec2(-1040.0f, -1040.0f));
    EXPECT_EQ(glm::vec2(s.positions[1].x, -s.positions[1].z), glm::vec2(-1000.0f, -1000.0f));
    EXPECT_EQ(glm::vec2(s.positions[2].x, -s.positions[2].z), glm::vec2(-1000.0f, -1040.0f));
    EXPECT_EQ(glm::vec2(s.positions[4].x, -s.positions[4].z), glm::vec2(-1040.0f, -1000.0f));
}

// show_field takes the field's colours, scale and floor at once and shows
// the node; -1 or an index past the fields hides it.
TEST(FieldOverlayShow, ShowsAFieldOrHides) {
    CityFields fields = CityFields::standard();
    FieldOverlay overlay;
    EXPECT_EQ(overlay.name(), "FieldOverlay");
    EXPECT_FALSE(overlay.visible());
    EXPECT_EQ(overlay.cast_shadow, engine::ShadowCasting::Off);
    const engine::Material& m = overlay.material();
    EXPECT_EQ(m.shading, engine::Material::Shading::Unlit);
    EXPECT_EQ(m.cull, engine::Material::Cull::Disabled);
    EXPECT_TRUE(m.is_translucent());
    EXPECT_FALSE(m.depth_write);
    EXPECT_FLOAT_EQ(uniform_float(m, "alpha"), FieldOverlay::ALPHA);
    EXPECT_FLOAT_EQ(FieldOverlay::ALPHA, 0.72f);

    overlay.show_field(0);  // nothing bound
    EXPECT_EQ(overlay.field(), -1);
    EXPECT_FALSE(overlay.visible());

    overlay.bind(fields);
    const int noise = fields.index("noise");
    fields.set_floor(noise, 0.25);
    overlay.show_field(noise);
    EXPECT_EQ(overlay.field(), noise);
    EXPECT_TRUE(overlay.visible());
    EXPECT_EQ(overlay.refreshes(), 1);
    ASSERT_TRUE(overlay.texture());
    EXPECT_EQ(overlay.texture()->width(), 130);
    EXPECT_EQ(overlay.texture()->filter, engine::Texture::Filter::Linear);
    EXPECT_FALSE(overlay.texture()->repeat);
    EXPECT_FLOAT_EQ(uniform_float(overlay.material(), "scale"), 6000.0f / 65535.0f);
    EXPECT_FLOAT_EQ(uniform_float(overlay.material(), "floor_level"), 0.25f);
    // Noise of 1,500 sits on the floor: 1500 / 6000 = 0.25, not drawn.
    EXPECT_FLOAT_EQ(1500.0f / 65535.0f / uniform_float(overlay.material(), "scale"), 0.25f);

    const int land = fields.index("land_value");
    const std::shared_ptr<engine::Texture> same = overlay.texture();
    overlay.show_field(land);
    EXPECT_EQ(overlay.field(), land);
    EXPECT_EQ(overlay.texture(), same);  // one texture, written again
    EXPECT_FLOAT_EQ(uniform_float(overlay.material(), "scale"), 5000.0f / 65535.0f);
    const auto* high = std::get_if<glm::vec3>(overlay.material().uniform("high_color"));
    ASSERT_NE(high, nullptr);
    EXPECT_NEAR(high->g, engine::srgb_to_linear(float{0x70} / 255.0f), 1e-5);

    for (const int bad : {-1, fields.count(), 99}) {
        overlay.show_field(land);
        overlay.show_field(bad);
        EXPECT_EQ(overlay.field(), -1) << bad;
        EXPECT_FALSE(overlay.visible()) << bad;
    }
}

// While shown, the overlay writes its texture once at the end of a frame
// however many changes of its field came; other fields and a hidden overlay
// write nothing.
TEST(FieldOverlayRefresh, AtMostOneUploadAFrame) {
    City city;
    CityFields& fields = city.fields;
    engine::SceneTree tree;
    auto scene = std::make_unique<engine::Node>("S");
    FieldOverlay* overlay = scene->add<FieldOverlay>();
    tree.change_scene(std::move(scene));
    overlay->bind(fields);
    const int crime = fields.index("crime");
    const int noise = fields.index("noise");
    overlay->show_field(crime);
    ASSERT_EQ(overlay->refreshes(), 1);
    tree.frame(0.016);
    EXPECT_EQ(overlay->refreshes(), 1);

    std::uint64_t version = overlay->texture()->version();
    for (int k = 0; k < 5; ++k) {
        fields.stamp(crime, {16.0 * k, 0.0}, 1.0, 1000 + k);
        fields.sync_coverage(crime);
        fields.changed.emit(crime);
    }
    fields.changed.emit(-1);
    EXPECT_TRUE(overlay->refresh_queued());
    EXPECT_EQ(overlay->refreshes(), 1);  // not before the frame's end
    tree.frame(0.016);
    EXPECT_EQ(overlay->refreshes(), 2);
    EXPECT_EQ(overlay->texture()->version(), version + 1);  // one upload
    const engine::Image img = FieldOverlay::image(fields, crime);
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), overlay->texture()->pixels().begin()));

    // Another field's change: nothing.
    version = overlay->texture()->version();
    fields.changed.emit(noise);
    tree.frame(0.016);
    EXPECT_EQ(overlay->refreshes(), 2);
    EXPECT_EQ(overlay->texture()->version(), version);

    // Hidden: nothing.
    overlay->show_field(-1);
    fields.changed.emit(crime);
    fields.changed.emit(-1);
    tree.frame(0.016);
    EXPECT_EQ(overlay->refreshes(), 2);
}

}  // namespace
}  // namespace quarrow
