/*
 * Grows a small city street, renders it offscreen and reads single pixels back to check that
 * buildings, vans, door paths, problem badges and construction sites show up where the city's own
 * data puts them. The fixture grows the city first and then fills the instanced meshes from it
 * once, so a test only aims the camera, draws and samples. Most checks draw a second frame from
 * the same camera with whole groups of nodes hidden, and compare the same point in both frames.
 * Plan positions (x, y) become world positions (x, height, -y), so plan north is world -z.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/buildings/building_models.hpp"
#include "app/city/buildings/lot_models.hpp"
#include "app/city/city.hpp"
#include "app/city/view/city_building_mesh.hpp"
#include "app/city/view/city_look.hpp"
#include "app/city/view/city_problem_icons.hpp"
#include "app/city/view/city_road_mesh.hpp"
#include "app/city/view/city_site_mesh.hpp"
#include "app/city/view/city_van_mesh.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/transform3d.hpp"
#include "engine/scene/world_environment.hpp"
#include "knotwork/render/traffic_palette.hpp"
#include "tests/app/city/view/render/grown_block.hpp"
#include "tests/app/city/view/render/map_pixels.hpp"
#include "tests/engine/gl/frame_checks.hpp"
#include "tests/engine/gl/gl_pixels.hpp"
#include "tests/engine/gl/gl_test_context.hpp"

namespace quarrow {
namespace {

using quarrow::testing::pixel_at;
using quarrow::testing::show;
using quarrow::testing::looks_like_grass;
using quarrow::testing::spread;
using Mesh = CityBuildingMesh;

// A building decline counts as lacking a utility for so many ticks.
struct Lack {
    BuildingId building;
    UtilitySet bits;
    std::int64_t ticks = 0;
};

// Bright, with red at most 12 levels behind green, which turns away colours where green clearly
// leads. For example (170, 180, 140) passes because 182 >= 180, while (160, 190, 140) fails. The
// sum is done in int, so a red near 255 does not wrap.
bool pale(glm::u8vec4 c) { return c.r > 150 && c.b > 130 && c.r + 12 >= c.g; }

// The grown street (grown_block.hpp), drawn offscreen layer by layer: the
// ground, the roads with their pavements and markings, the zoned lots,
// every house with its cap, lot, door paths and shadow proxies, a van
// unloading with its crew and one still driving, two construction sites and
// two problem badges.
class CityBlockRender : public ::testing::Test {
protected:
    static constexpr glm::ivec2 SIZE{800, 500};

    void SetUp() override {
        // The saturation belongs to CityLook and not to this fixture, so it is set before any
        // material is made, whatever ran earlier in the process.
        CityLook::set_map_saturation(1.0);
        ctx_ = std::make_unique<quarrow::testing::GlTestContext>(SIZE);
        ASSERT_TRUE(ctx_->ok()) << ctx_->error();
        // An ASSERT inside a helper leaves only that helper; the wrapper makes SetUp stop too,
        // before meshes are filled from a half-grown city.
        ASSERT_NO_FATAL_FAILURE(grow_block());

        auto scene = std::make_unique<engine::Node>("Block");
        // The raw pointer is taken before the scene moves into the tree. The node itself stays
        // where it is, so scene_ remains good while the local pointer is empty after change_scene;
        // everything added later must go through scene_.
        scene_ = scene.get();
        for (auto& light : CityLook::lights()) scene->add_child(std::move(light));
        auto env = CityLook::environment();
        CityLook::fog(*env, 160.0);
        scene->add<engine::WorldEnvironment>(env);
        camera_ = scene->add<engine::Camera>("Camera");
        camera_->fov = 50.0f;
        camera_->far = 5000.0f;
        camera_->make_current();
        tree_.change_scene(std::move(scene));

        knotwork::TrafficMeshBuffer ground;
        ground.flat_quad({-600, -900}, {600, -900}, {600, 600}, {-600, 600}, 0.0f, CityLook::GRASS);
        add_mesh("Ground", ground, CityLook::map_lit());
        add_roads(CityRoadMesh::build(city_));
        add_mesh("Lots", Mesh::lots(city_, false), knotwork::TrafficPalette::see_through(1.0f, 1));

        buildings_ = scene_->add<engine::Node3D>("Buildings");
        std::vector<engine::InstancedMesh*> bodies, caps, lots, shadows, cap_shadows;
        // Each pass adds one entry to all five lists, so index k means model key k in each of
        // them. Mesh::fill gets the lists side by side and relies on that order.
        for (int k = 0; k < BuildingModels::KEYS; ++k) {
            bodies.push_back(buildings_->add_child(Mesh::multimesh(k)));
            caps.push_back(buildings_->add_child(Mesh::multimesh(k, true)));
            lots.push_back(buildings_->add_child(Mesh::lot_multimesh(k)));
            shadows.push_back(buildings_->add_child(Mesh::multimesh(k, false, BuildingModels::LOW)));
            cap_shadows.push_back(buildings_->add_child(Mesh::multimesh(k, true, BuildingModels::LOW)));
            // The LOW copies only cast shadows and the full bodies and caps cast none, so no house
            // throws its shadow twice.
            shadows.back()->cast_shadow = cap_shadows.back()->cast_shadow = engine::ShadowCasting::ShadowsOnly;
            bodies.back()->cast_shadow = caps.back()->cast_shadow = engine::ShadowCasting::Off;
        }
        Mesh::fill(bodies, caps, city_, lots, shadows, cap_shadows, city_.building_status());
        paths_ = buildings_->add_child(Mesh::path_multimesh());
        paths_->cast_shadow = engine::ShadowCasting::Off;
        Mesh::fill_paths(*paths_, city_, city_.building_status());

        vans_ = scene_->add<engine::Node3D>("Moving");
        auto* vans = vans_->add_child(CityVanMesh::multimesh());
        auto* empty = vans_->add_child(CityVanMesh::multimesh(CityVanMesh::mover_model(false)));
        auto* carrying = vans_->add_child(CityVanMesh::multimesh(CityVanMesh::mover_model(true)));
        CityVanMesh::fill(*vans, city_, 0.0);
        CityVanMesh::fill_crew(*empty, *carrying, city_, 0.0);
        // The van unloading and the one still driving.
        ASSERT_EQ(vans->drawn_count(), 2);
        // The two crew meshes are counted together, because a mover is drawn in one or the other
        // depending on whether he is carrying something at this moment.
        ASSERT_GE(empty->drawn_count() + carrying->drawn_count(), 2);

        sites_ = scene_->add<engine::Node3D>("Sites");
        site_boxes_ = sites_->add_child(CitySiteMesh::multimesh(CitySiteMesh::box_model(), true));
        scaffolds_ = sites_->add_child(CitySiteMesh::multimesh(CitySiteMesh::scaffold_model(), false));
        cranes_ = sites_->add_child(CitySiteMesh::multimesh(CitySiteMesh::crane_model(), false));
        CitySiteMesh::fill(*site_boxes_, *scaffolds_, *cranes_, city_, 0.0, bases_);
        ASSERT_EQ(cranes_->drawn_count(), 1);
        ASSERT_EQ(scaffolds_->drawn_count(), 1);

        badges_ = scene_->add_child(CityProblemIcons::multimesh());
        CityProblemIcons::fill(*badges_, city_);
        // One badge for each entry of lacks_, which grow_block() wrote into the city before this
        // fill.
        ASSERT_EQ(badges_->drawn_count(), 2);
    }

    void TearDown() override { CityLook::set_map_saturation(1.0); }

    // The grown street, and two of its buildings lacking a utility.
    void grow_block() {
        ASSERT_NO_FATAL_FAILURE(block_.grow(city_));
        houses_ = block_.houses;
        shops_ = block_.shops;
        home_ = block_.home;
        sites_built_ = block_.sites;
        // The order matters: the badge test expects the first entry in red and the second in
        // amber. The indices need at least four houses and three shops; with six shops the one
        // picked is 6 / 2 + 1 = 4.
        lacks_ = {{houses_[3], {Utility::POWER}, 300}, {shops_[shops_.size() / 2 + 1], {Utility::WATER}, 60}};
        for (const Lack& l : lacks_) {
            // Written straight into the decline tables instead of being reached by running the
            // city. The fixture does not advance the city afterwards, so these tick counts are
            // what the badges are filled from.
            city_.decline.missing_bits[l.building] = l.bits;
            city_.decline.missing_ticks[l.building] = l.ticks;
        }
    }

    void add_mesh(const std::string& name, const knotwork::TrafficMeshBuffer& b, const engine::Material& m) {
        auto mesh = engine::Mesh::create();
        ASSERT_TRUE(b.commit_to(*mesh, m)) << name;
        auto* node = scene_->add<engine::MeshInstance>(name);
        node->set_mesh(std::move(mesh));
        node->cast_shadow = engine::ShadowCasting::Off;
    }

    // The roads as one mesh of a lit and an unlit surface.
    void add_roads(const CityRoadMesh::Built& roads) {
        auto mesh = engine::Mesh::create();
        ASSERT_TRUE(roads.lit.commit_to(*mesh, CityLook::map_lit()));
        ASSERT_TRUE(roads.unlit.commit_to(*mesh, CityLook::map_unlit()));
        auto* node = scene_->add<engine::MeshInstance>("Roads");
        node->set_mesh(std::move(mesh));
        node->cast_shadow = engine::ShadowCasting::Off;
    }

    glm::dvec2 centre(BuildingId id) const { return city_.buildings.centre[std::size_t(city_.buildings.row(id))]; }
    // Building ids are not indices: the columns of city_.buildings (centre, front, size, height)
    // are read by row, so an id has to pass through here first.
    std::size_t row(BuildingId id) const { return std::size_t(city_.buildings.row(id)); }

    // Eye and target are world points with y up, so callers negate a plan y before passing it as
    // z.
    void look_from(glm::vec3 eye, glm::vec3 target) {
        camera_->set_transform(engine::Transform3D::looking_at(eye, target));
    }

    // Renders the tree as it stands, so visibility and camera must be set before the call. The
    // frame checks run on each frame; an empty name only skips keeping the picture, as for the
    // comparison frames.
    engine::Image draw(const std::string& name) {
        const engine::Image img = ctx_->render(tree_);
        checks_.check(*ctx_);
        if (!name.empty()) checks_.keep(img, name + ".png");
        return img;
    }
    // Samples the plan point p at height h. The result is empty when the point has no pixel in the
    // frame, so callers either skip the sample or assert on it.
    std::optional<glm::u8vec4> at(const engine::Image& img, glm::dvec2 p, double h) const {
        return pixel_at(img, *camera_, glm::vec3(float(p.x), float(h), float(-p.y)));
    }

    City city_;
    quarrow::testing::GrownBlock block_;
    std::vector<Lack> lacks_;
    std::vector<BuildingId> houses_, shops_;
    BuildingId home_;
    std::unique_ptr<quarrow::testing::GlTestContext> ctx_;
    // Declared after ctx_, and so destroyed before it: the scene's meshes go while the GL context
    // still exists.
    engine::SceneTree tree_;
    engine::Node* scene_ = nullptr;
    engine::Camera* camera_ = nullptr;
    engine::Node3D* buildings_ = nullptr;
    engine::Node3D* vans_ = nullptr;
    engine::InstancedMesh* paths_ = nullptr;
    engine::InstancedMesh* badges_ = nullptr;
    std::vector<BuildingId> sites_built_;
    CitySiteMesh::Bases bases_;
    engine::Node3D* sites_ = nullptr;
    engine::InstancedMesh* site_boxes_ = nullptr;
    engine::InstancedMesh* scaffolds_ = nullptr;
    engine::InstancedMesh* cranes_ = nullptr;
    quarrow::testing::FrameChecks checks_;
};

TEST_F(CityBlockRender, HousesAndShopsStandOnTheirLotsAlongTheStreet) {
    // From high in the south-west, over the shops, onto the houses' street faces.
    look_from({-60.0f, 80.0f, 70.0f}, {10.0f, 0.0f, -12.0f});
    // The construction sites stay visible in both frames, so they add nothing to the difference
    // between them.
    const engine::Image full = draw("city_block");
    buildings_->set_visible(false);
    vans_->set_visible(false);
    badges_->set_visible(false);
    const engine::Image bare = draw("");

    // The houses' faces toward the camera and the shops' roofs show the
    // buildings, not the ground that is there without them.
    block_.expect_standing(city_, full, bare, 0.4,
                           [&](const engine::Image& img, glm::dvec2 p, double h) { return at(img, p, h); });
    // Between the lots, off the street, the ground stays grass.
    for (const double x : {-160.0, 160.0}) {
        const auto px = at(full, {x, 15.0}, 0.0);
        if (px) {
            EXPECT_TRUE(looks_like_grass(*px)) << x << ": " << show(*px);
        }
    }
}

TEST_F(CityBlockRender, TheVanStandsAtTheKerbAndThePathsLeadToTheDoors) {
    const glm::dvec2 home = centre(home_);
    // The eye is 40 m south of the house and 10 m west of it, looking across the street at the
    // door side.
    look_from({float(home.x) - 10.0f, 30.0f, float(-home.y) + 40.0f}, {float(home.x), 2.0f, float(-home.y) + 4.0f});
    const engine::Image full = draw("city_block_van");
    vans_->set_visible(false);
    const engine::Image bare = draw("");
    // The parked van's roof, white against the street.
    const auto parked = CityVanMesh::pose(city_, city_.move_ins.vans.front(), 0.0);
    ASSERT_TRUE(parked);
    // One metre back from the van's position against its heading, which lands on the roof rather
    // than at the position itself.
    const glm::dvec2 roof = parked->pos - parked->dir * 1.0;
    const auto van = at(full, roof, parked->h + 2.75);
    const auto street = at(bare, roof, parked->h + 2.75);
    ASSERT_TRUE(van && street);
    // The three channels must average above 190: (200, 195, 190) sums to 585 and passes the limit
    // of 570.
    EXPECT_GT(int(van->r) + van->g + van->b, 3 * 190) << show(*van);
    EXPECT_GT(spread(*van, *street), 120) << show(*van) << " against " << show(*street);
    // It stands on the house's side of the street, between the centre line and the kerb.
    EXPECT_GT(parked->pos.y, 0.5);
    EXPECT_LT(parked->pos.y, city_.segment_width(city_.segment_ids().front()) / 2.0);

    // The street's north lane is asphalt away from the van.
    int seen = 0, asphalt = 0;
    // 21 samples, 3 m apart. The gap around the van drops at most four of them, leaving 17 or
    // more, so the minimum of 10 seen still allows for some off screen.
    for (double x = home.x - 30.0; x <= home.x + 30.0; x += 3.0) {
        if (std::abs(x - parked->pos.x) < 5.0) continue;
        const auto px = at(full, {x, 1.5}, 0.2);
        if (!px) continue;
        ++seen;
        // Dark, averaging under 120, and with green close to blue: (90, 92, 95) counts, a dark
        // green does not.
        asphalt += int(px->r) + px->g + px->b < 3 * 120 && std::abs(int(px->g) - int(px->b)) < 20;
    }
    EXPECT_GE(seen, 10);
    // At least 80 % in whole numbers: of 17 seen, 14 must be asphalt, since 140 >= 136 but 130 is
    // not.
    EXPECT_GE(asphalt * 10, seen * 8) << asphalt << " of " << seen;

    // Door paths: pale between the doors and the street edge (lot props may
    // hide a few).
    int paths = 0, pale_paths = 0;
    for (const BuildingId id : houses_) {
        const std::size_t r = row(id);
        const glm::dvec2 c = centre(id), f = city_.buildings.front[r], ax = CityPlots::axis(f);
        const glm::dvec2 sz = city_.buildings.size[r];
        const glm::dvec2 edge = LotModels::plot_centre(c, f, sz, index(City::RESIDENTIAL), index(City::LOW)) + f * 9.0;
        // Doors come as fractions of the building's size, x along the street axis and y toward the
        // front. On a 10 by 8 m house (0.25, 0.5) is 2.5 m along and 4 m forward of the centre.
        for (const glm::vec2 d : BuildingModels::doors(*Mesh::key(city_, r))) {
            const glm::dvec2 door = c + ax * (double(d.x) * sz.x) + f * (double(d.y) * sz.y);
            // The dot product keeps only the distance along the front direction, so a door off the
            // plot's middle still gets a point straight ahead of it. With the edge 5 m away the
            // sample lies 3 m out.
            const glm::dvec2 mid = door + f * (glm::dot(edge - door, f) * 0.6);
            const auto px = at(full, mid, Mesh::PATH_H);
            if (!px) continue;
            ++paths;
            pale_paths += pale(*px);
        }
    }
    EXPECT_GE(paths, 3);
    EXPECT_GE(pale_paths * 10, paths * 7) << pale_paths << " of " << paths;
}

TEST_F(CityBlockRender, BadgesFloatOverTheBuildingsThatLackAUtility) {
    look_from({-20.0f, 70.0f, 90.0f}, {0.0f, 0.0f, -5.0f});
    const engine::Image badges = draw("city_block_badges");
    const engine::Transform3D cam = camera_->global_transform();
    // The camera looks along its own -z. Offsets along its up vector move straight up the picture,
    // whatever the camera's tilt.
    const glm::vec3 up = cam.basis[1], eye = cam.origin, fwd = -cam.basis[2];
    for (const auto& [id, colour] : {std::pair{lacks_[0].building, CityProblemIcons::RED},
                                     std::pair{lacks_[1].building, CityProblemIcons::AMBER}}) {
        const std::size_t r = row(id);
        const glm::dvec2 c = centre(id);
        const glm::vec3 origin(float(c.x), float(city_.buildings.height[r] + CityProblemIcons::LIFT), float(-c.y));
        // The badge's size in metres grows with its depth along the view, to keep it readable from
        // afar: at 100 m it is 4 m, nearer than 75 m it stays at 3 m, and beyond 2000 m at 80 m.
        // The samples below are fractions of this size, so it has to agree with how the badges are
        // drawn.
        const float s = std::clamp(0.04f * glm::dot(origin - eye, fwd), 3.0f, 80.0f);
        // Between the icon and the rim the badge shows its own colour.
        const auto px = pixel_at(badges, *camera_, origin + up * (0.36f * s));
        ASSERT_TRUE(px) << id;
        EXPECT_LT(quarrow::testing::diff(*px, colour), 45) << "badge over " << id << ": " << show(*px);
        // The middle is the icon's white or the badge's colour, never the scene behind.
        const auto mid = pixel_at(badges, *camera_, origin);
        ASSERT_TRUE(mid);
        EXPECT_TRUE(mid->r > 190 && !looks_like_grass(*mid)) << show(*mid);
        // Just outside the circle the scene shows again.
        const auto out = pixel_at(badges, *camera_, origin + up * (0.56f * s));
        ASSERT_TRUE(out);
        EXPECT_GT(quarrow::testing::diff(*out, colour), 60) << "beside the badge over " << id << ": " << show(*out);
    }
}

TEST_F(CityBlockRender, SitesShowTheirShellInAScaffoldUnderACrane) {
    // GrownBlock lists the tall site first and the low one second.
    const BuildingId tall = sites_built_[0], low = sites_built_[1];
    const glm::dvec2 c = centre(tall), l = centre(low), mid = (c + l) / 2.0;
    // From the west, high enough to see the low site beside the tall one.
    look_from({float(mid.x) - 45.0f, 45.0f, float(-mid.y) + 15.0f}, {float(mid.x), 3.0f, float(-mid.y)});
    const engine::Image full = draw("city_block_sites");
    sites_->set_visible(false);
    const engine::Image bare = draw("");
    // The tall site's shell top, pale where the ground was.
    const CitySiteMesh::Stage s = CitySiteMesh::stage(0.6, 14.0);
    // With the sites hidden, the same pixel shows whatever lies behind the shell's top on the line
    // of sight.
    const auto shell = at(full, c, s.shell), ground = at(bare, c, s.shell);
    ASSERT_TRUE(shell && ground);
    EXPECT_GT(spread(*shell, *ground), 40) << show(*shell) << " against " << show(*ground);
    EXPECT_TRUE(pale(*shell)) << show(*shell);
    // The low site is dirt and slab: no shell above the slab.
    const auto slab = at(full, l, CitySiteMesh::stage(0.1, 6.0).slab);
    ASSERT_TRUE(slab);
    EXPECT_FALSE(looks_like_grass(*slab)) << show(*slab);
    // The crane's mast stands beside the tall site, yellow against the sky or ground.
    const engine::Transform3D crane = cranes_->instance_transform(0);
    // A point on the crane model's own vertical axis, carried into the world by the instance's
    // transform; there is one crane, so instance 0 is the tall site's.
    const auto mast = pixel_at(full, *camera_, crane.xform({0.0f, 0.5f, 0.0f}));
    ASSERT_TRUE(mast);
    // Yellow means red and green both well ahead of blue: (200, 170, 60) passes, while a grey or a
    // blue sky fails.
    EXPECT_TRUE(mast->r > mast->b + 60 && mast->g > mast->b + 40) << show(*mast);
}

}  // namespace
}  // namespace quarrow
