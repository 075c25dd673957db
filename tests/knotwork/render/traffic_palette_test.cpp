/*
 * Checks the materials, lights, fog and siren rule used to draw the traffic, then follows filled
 * mesh buffers through commit_to into an engine mesh. A sound buffer with triangles becomes one
 * surface with the given material, while an empty one adds nothing. A buffer with a NaN vertex or
 * arrays of unequal length is refused with a warning and a false result.
 */
#include "knotwork/render/traffic_palette.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "engine/core/log_capture.hpp"
#include "engine/scene/mesh.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "knotwork/render/vehicle_kind.hpp"

namespace knotwork {
namespace {

TEST(TrafficPalette, MaterialsAreOpaqueLitOrSeeThroughInOrder) {
    const engine::Material lit = TrafficPalette::lit();
    EXPECT_EQ(lit.shading, engine::Material::Shading::Lit);
    EXPECT_EQ(lit.cull, engine::Material::Cull::Back);
    EXPECT_FALSE(lit.is_translucent());
    const engine::Material over = TrafficPalette::see_through(0.8f, 1);
    EXPECT_TRUE(over.is_translucent());
    EXPECT_FLOAT_EQ(over.alpha, 0.8f);
    EXPECT_EQ(over.order, 1);
    // The order follows the argument, even at alpha 1: 3 ranks above 1.
    EXPECT_GT(TrafficPalette::see_through(1.0f, 3).order, over.order);
}

TEST(TrafficPalette, OnlyEmergencyVehiclesCarrySirens) {
    for (int k = 0; k < VehicleKind::COUNT; ++k)
        EXPECT_EQ(TrafficPalette::is_emergency(k), k == VehicleKind::EMERGENCY) << k;
    // Numbers below and above the known kinds must answer false too.
    EXPECT_FALSE(TrafficPalette::is_emergency(-1));
    EXPECT_FALSE(TrafficPalette::is_emergency(200));
}

TEST(TrafficPalette, LightsStartWithTheSunAndHoldTheSkyFill) {
    const auto lights = TrafficPalette::lights();
    // An ASSERT, since the lines below dereference the first light.
    ASSERT_GE(lights.size(), 2u);
    EXPECT_EQ(lights[0]->name(), "Sun");
    EXPECT_TRUE(lights[0]->shadow);
    int fills = 0;
    // Adds 1 for each match, so a second fill fails the test just as a missing one does.
    for (const auto& l : lights) fills += l->name() == "SkyFill";
    EXPECT_EQ(fills, 1);
    // The sun shines down onto the map.
    EXPECT_LT(lights[0]->direction().y, 0.0f);
}

TEST(TrafficPalette, EnvironmentHasFogAndAmbient) {
    const auto env = TrafficPalette::environment();
    ASSERT_TRUE(env);
    EXPECT_TRUE(env->fog_enabled);
    EXPECT_LT(env->fog_depth_begin, env->fog_depth_end);
    EXPECT_NE(TrafficPalette::environment(), env);  // a new one each time
}

TEST(TrafficMeshBufferCommit, EachBufferBecomesOneSurface) {
    auto mesh = engine::Mesh::create();
    TrafficMeshBuffer empty;
    // With nothing to draw no surface is added, so the first filled buffer below gets index 0.
    empty.commit_to(*mesh, TrafficPalette::lit());
    EXPECT_EQ(mesh->surface_count(), 0u);

    TrafficMeshBuffer a;
    a.box(0, 0, 1, 1, 1, TrafficPalette::PAVE);
    a.commit_to(*mesh, TrafficPalette::lit());
    TrafficMeshBuffer b;
    b.disc(0, 0, 2, 0.2f, 12, hex(0xffffff, 0.5f));
    b.commit_to(*mesh, TrafficPalette::see_through(0.8f, 1));
    ASSERT_EQ(mesh->surface_count(), 2u);
    // Surfaces are numbered in the order of the commits and hold the buffer's arrays unchanged.
    EXPECT_EQ(mesh->surface(0).positions, a.vertices);
    EXPECT_EQ(mesh->surface(0).normals, a.normals);
    EXPECT_EQ(mesh->surface(0).colors, a.colors);
    EXPECT_EQ(mesh->surface(1).triangle_count(), 12u);
    EXPECT_EQ(mesh->surface(1).colors[0].a, 0.5f);  // alpha kept as written
    EXPECT_TRUE(mesh->surface(1).material.is_translucent());
}

// A buffer the caller has broken (a vertex edited to NaN, or an array grown
// alone) is left out, and says so.
TEST(TrafficMeshBufferCommit, BrokenBuffersAreRefusedAloud) {
    // Has to exist before the commits, as it counts the warnings they log.
    engine::LogCapture log;
    auto mesh = engine::Mesh::create();
    TrafficMeshBuffer nan;
    nan.box(0, 0, 1, 1, 1, TrafficPalette::PAVE);
    // One bad vertex out of 36 is enough to refuse the whole buffer.
    nan.vertices[4].y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan.commit_to(*mesh, TrafficPalette::lit()));
    TrafficMeshBuffer ragged;
    ragged.disc(0, 0, 1, 0, 6, TrafficPalette::MARK);
    // Leaves 17 normals for 18 vertices.
    ragged.normals.pop_back();
    EXPECT_FALSE(ragged.commit_to(*mesh, TrafficPalette::lit()));
    EXPECT_EQ(mesh->surface_count(), 0u);
    // One warning for each of the two refusals.
    EXPECT_EQ(log.count(engine::Log::Level::WARNING), 2u);
    EXPECT_TRUE(log.contains(engine::Log::Level::WARNING, "TrafficMeshBuffer"));
    // Refusals leave the mesh usable: the next good buffer still becomes a surface.
    TrafficMeshBuffer sound;
    sound.disc(0, 0, 1, 0, 6, TrafficPalette::MARK);
    EXPECT_TRUE(sound.commit_to(*mesh, TrafficPalette::lit()));
    EXPECT_EQ(mesh->surface_count(), 1u);
}

}  // namespace
}  // namespace knotwork
