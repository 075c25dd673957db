/*
 * Checks where CityForest plants trees, what their meshes and instance records look like, and
 * which of them are shown near roads, near facilities and from afar. The first tests call static
 * functions on small shaped maps; the later ones bind a forest to a city inside a scene tree.
 * Trees lie in 75 groups, three variants for each of 25 tiles, at index tile * 3 + variant. Tests
 * that change roads or facilities run a frame of zero length before they look at the result.
 */
#include "app/city/view/city_forest.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_terrain.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/app/city/road_fixtures.hpp"

namespace quarrow {
namespace {

// A low, level hilly map (3 m everywhere) with forest bytes given per cell.
CityTerrain wooded(int value, int ci0 = 0, int cj0 = 0, int ci1 = 250, int cj1 = 250) {
    // The rectangle of cells excludes ci1 and cj1, and the defaults cover the whole map of 250 by
    // 250 cells. Cells outside it keep the forest value that shaped gave them.
    CityTerrain t = road_fixtures::shaped([](double, double) { return 3.0; });
    for (int cj = cj0; cj < cj1; ++cj)
        for (int ci = ci0; ci < ci1; ++ci) t.set_resource(CityTerrain::FOREST, ci, cj, static_cast<uint8_t>(value));
    return t;
}

std::size_t total(const CityForest::Groups& g) {
    std::size_t n = 0;
    for (const auto& v : g) n += v.size();
    return n;
}

TEST(CityForestSpots, AFlatMapHasSeventyFiveEmptyGroups) {
    const CityForest::Groups g = CityForest::spots(CityTerrain());
    EXPECT_EQ(g.size(), 75u);
    EXPECT_EQ(total(g), 0u);

    // Bound to a city on a flat map: 75 group nodes, none visible.
    engine::SceneTree tree;
    City city;
    auto scene = std::make_unique<engine::Node>("S");
    auto* forest = scene->add<CityForest>();
    tree.change_scene(std::move(scene));
    forest->bind(city);
    EXPECT_EQ(forest->name(), "Forest");
    EXPECT_EQ(forest->child_count(), 75u);
    for (int k = 0; k < 75; ++k) EXPECT_FALSE(forest->group_node(k)->visible());
    // Counts groups that hold trees, not nodes, so it is 0 although all 75 children exist.
    EXPECT_EQ(forest->group_count(), 0);
    EXPECT_EQ(forest->instance_count(), 0);
    // Index 23 is tile 7, variant 2, and the node's name is made from the same two numbers.
    EXPECT_EQ(forest->group_node(3 * 7 + 2)->name(), "Trees7_2");
}

TEST(CityForestSpots, DensityStartsAboveThirtyPercentAndIsFullFrom217) {
    // The bytes stand on either side of the limits: 76 / 255 is 0.298 and 77 / 255 is 0.302,
    // around 0.3, while 217 / 255 is 0.851, just past 0.85. 147 lies about halfway, where the
    // power of 1.6 also counts.
    EXPECT_EQ(CityForest::density(76), 0.0);
    EXPECT_GT(CityForest::density(77), 0.0);
    EXPECT_EQ(CityForest::density(217), 1.0);
    EXPECT_EQ(CityForest::density(255), 1.0);
    EXPECT_NEAR(CityForest::density(147), std::pow(CityLook::smoothstep(0.3, 0.85, 147 / 255.0), 1.6), 1e-12);
    EXPECT_EQ(total(CityForest::spots(wooded(76, 100, 100, 110, 110))), 0u);
    // Full density: every one of the 25 slots of the 100 cells.
    const CityForest::Groups full = CityForest::spots(wooded(217, 100, 100, 110, 110));
    // 10 by 10 cells with 25 slots each. This is far below the cap on trees, so nothing is thinned
    // out.
    EXPECT_EQ(total(full), 2500u);
    for (const auto& group : full) {
        for (const glm::dvec2 p : group) {
            // Cells are 40 m wide and the map is centred on the origin, so cell 100 begins at
            // -5000 + 100 * 40 = -1000 and cell 109 ends at -600.
            EXPECT_GE(p.x, -1000.0);
            EXPECT_LT(p.x, -600.0);
            EXPECT_GE(p.y, -1000.0);
            EXPECT_LT(p.y, -600.0);
        }
    }
    // All in the centre tile; at 3 m a third of them are conifers or fewer.
    for (int g = 0; g < 75; ++g) {
        // Dividing the group index by 3 gives the tile; 12 is the middle one of 25.
        if (g / 3 != 12) {
            EXPECT_TRUE(full[static_cast<std::size_t>(g)].empty()) << g;
        }
    }
    EXPECT_GT(full[12 * 3 + CityForest::CONIFER].size(), 500u);
    EXPECT_GT(full[12 * 3 + CityForest::BUSH].size(), 300u);
}

TEST(CityForestSpots, ThickForestIsThinnedToTheCapAndIsTheSameEveryTime) {
    const CityTerrain t = wooded(255);
    const CityForest::Groups a = CityForest::spots(t);
    // 62500 cells with 25 slots offer over 1.5 million places, so only about 1.4 percent are kept.
    // The total may miss the cap by 3 percent, or 660 trees.
    EXPECT_NEAR(double(total(a)), 22000.0, 22000.0 * 0.03);
    EXPECT_EQ(CityForest::spots(t), a);
    // Thinned this much, the density is below the conifer share, and the
    // variant byte is the top of the presence value: all are conifers.
    EXPECT_TRUE(a[12 * 3 + CityForest::BROADLEAF].empty());
    EXPECT_TRUE(a[12 * 3 + CityForest::BUSH].empty());
    // The trees of a group are shuffled, not in visiting order.
    const auto& g = a[12 * 3 + CityForest::CONIFER];
    ASSERT_GT(g.size(), 100u);
    // Compares by y and then by x, which is the order a walk over the cells row by row would give.
    EXPECT_FALSE(std::is_sorted(g.begin(), g.end(), [](glm::dvec2 p, glm::dvec2 q) {
        return p.y < q.y || (p.y == q.y && p.x < q.x);
    }));
    // Water gets no trees.
    CityTerrain wet = road_fixtures::shaped([](double x, double) { return x < 0.0 ? -2.0 : 3.0; });
    for (int cj = 0; cj < 250; ++cj)
        for (int ci = 0; ci < 250; ++ci) wet.set_resource(CityTerrain::FOREST, ci, cj, 255);
    for (const auto& group : CityForest::spots(wet))
        for (const glm::dvec2 p : group) ASSERT_FALSE(wet.is_water(p.x, p.y));
}

TEST(CityForestMesh, TreesFaceOutwardWithTheirTriangleCounts) {
    for (const int v : {CityForest::BROADLEAF, CityForest::CONIFER, CityForest::BUSH}) {
        const auto mesh = CityForest::tree_mesh(v);
        ASSERT_EQ(mesh->surface_count(), 1u);
        EXPECT_EQ(int(mesh->triangle_count()), CityForest::triangles(v));
        const engine::Surface& s = mesh->surface(0);
        for (std::size_t k = 0; k < s.triangle_count(); ++k) {
            // Each triangle has three vertices of its own, and the normal of the first one stands
            // for the whole face.
            const glm::vec3 a = s.positions[3 * k], b = s.positions[3 * k + 1], c = s.positions[3 * k + 2];
            const glm::vec3 n = s.normals[3 * k];
            const glm::vec3 centre = (a + b + c) / 3.0f;
            // The horizontal part of the normal must point away from the trunk's axis, on the same
            // side as the triangle's centre.
            EXPECT_GT(glm::dot(glm::vec2(n.x, n.z), glm::vec2(centre.x, centre.z)), 0.0f) << v << " " << k;
            // The product of the edges points against the stored normal, so triangles run
            // clockwise when seen from outside. Turning the vertex order round would break this
            // even with correct normals.
            EXPECT_LT(glm::dot(glm::cross(b - a, c - a), n), 0.0f) << v << " " << k;
        }
    }
    EXPECT_EQ(CityForest::triangles(CityForest::BROADLEAF), 17);
    EXPECT_EQ(CityForest::triangles(CityForest::CONIFER), 15);
    EXPECT_EQ(CityForest::triangles(CityForest::BUSH), 13);
}

TEST(CityForestMesh, RecordsHoldTheTurnedScaledSunkTree) {
    const glm::dvec2 p(123.4, -567.8);
    const auto r = CityForest::record(CityForest::CONIFER, p, 10.0);
    // Entries 3, 7 and 11 hold the position: x, the ground height of 10 less 0.2 so that the tree
    // is sunk in, and the negated map y.
    EXPECT_FLOAT_EQ(r[3], 123.4f);
    EXPECT_FLOAT_EQ(r[7], 9.8f);
    EXPECT_FLOAT_EQ(r[11], 567.8f);
    // The length of a matrix column gives the scale whatever the turn is. The other horizontal
    // column must have the same length, or the tree would be squashed.
    const float across = std::hypot(r[0], r[8]);
    EXPECT_GE(across, 0.7f - 1e-6f);
    EXPECT_LE(across, 1.0f + 1e-6f);
    EXPECT_FLOAT_EQ(std::hypot(r[2], r[10]), across);
    EXPECT_EQ(r[15], 1.0f);
    EXPECT_EQ(CityForest::record(CityForest::CONIFER, p, 10.0), r);
}

TEST(CityForestLod, ThinsFromSevenHundredToThirtyFiveHundredMetres) {
    struct Case {
        double d, f;
    };
    // The fraction falls evenly between 700 and 3500 m: 2100 is halfway, so 1 - 0.8 / 2 = 0.6.
    // Beyond 3500 m it stays at 0.2.
    for (const Case c : {Case{0, 1}, Case{700, 1}, Case{2100, 0.6}, Case{3500, 0.2}, Case{9000, 0.2}})
        EXPECT_NEAR(CityForest::lod_fraction(c.d), c.f, 1e-12) << c.d;
}

// A forest on a wooded hilly city, in a tree.
class CityForestCity : public ::testing::Test {
protected:
    void SetUp() override {
        // Wooded before bind, and only in cells 100 to 149 both ways, which is exactly the centre
        // tile. All trees therefore share one tile and one distance.
        city_.set_terrain(wooded(255, 100, 100, 150, 150));
        auto scene = std::make_unique<engine::Node>("S");
        forest_ = scene->add<CityForest>();
        tree_.change_scene(std::move(scene));
        forest_->bind(city_);
    }
    engine::SceneTree tree_;
    City city_;
    CityForest* forest_ = nullptr;
};

TEST_F(CityForestCity, RoadsClearTheirTreesAndOnlyThose) {
    const int all = forest_->instance_count();
    ASSERT_GT(all, 30000 / 2);
    const std::vector<knotwork::SegmentId> ids = road_fixtures::road(city_, {{-400.0, -300.0}, {-400.0, 100.0}});
    ASSERT_FALSE(ids.empty());
    tree_.frame(0.0);
    // Half the road's width plus a margin of 3.5 m. The loop below applies it only between the
    // road's two ends.
    const double clear = city_.segment_width(ids.front()) / 2.0 + 3.5;
    int kept = 0;
    for (const glm::dvec2 p : forest_->drawn_spots()) {
        if (p.y > -300.0 && p.y < 100.0) {
            EXPECT_GT(std::abs(p.x + 400.0), clear) << p.x << ", " << p.y;
        }
        ++kept;
    }
    EXPECT_LT(kept, all);
    EXPECT_GT(kept, all * 3 / 4);
    // Right at the clearance a tree is covered; just beyond it is not.
    EXPECT_TRUE(forest_->covered({-400.0 + clear, -100.0}));
    // One centimetre further out is free, so the limit belongs to the covered side.
    EXPECT_FALSE(forest_->covered({-400.0 + clear + 0.01, -100.0}));
    EXPECT_FALSE(forest_->covered({-400.0 + 40.0, -100.0}));  // near the road but not zoned
}

TEST_F(CityForestCity, FacilitiesHideTheTreesInTheirBoxUntilTheyGo) {
    std::vector<CityForest::Footprint> list;
    // The forest asks for the list through this callback, so the test can edit it in place, then
    // report the change and run a frame.
    forest_->facilities = [&list] { return list; };
    const glm::dvec2 at(-700.0, -700.0);
    // Shows that there is a tree to hide; otherwise its absence later would mean nothing.
    ASSERT_TRUE(forest_->has_tree_near(at, 10.0));
    list.push_back({at, glm::dvec2(0.0, 1.0), glm::dvec2(30.0, 20.0)});
    list.push_back({glm::dvec2(-800.0, -800.0), std::nullopt, glm::dvec2(30.0, 20.0)});  // no front: ignored
    forest_->facilities_changed();
    tree_.frame(0.0);
    EXPECT_FALSE(forest_->has_tree_near(at, 10.0));
    // The front faces along y, so the size of 30 lies along x: half of it is 15, plus a margin of
    // 1 m gives 16.
    EXPECT_TRUE(forest_->covered(at + glm::dvec2(15.9, 0.0)));
    EXPECT_FALSE(forest_->covered(at + glm::dvec2(16.1, 0.0)));
    EXPECT_TRUE(forest_->has_tree_near({-800.0, -800.0}, 10.0));
    // Removes the facility with a front. The one without stays in the list and still hides
    // nothing.
    list.erase(list.begin());
    forest_->facilities_changed();
    tree_.frame(0.0);
    EXPECT_TRUE(forest_->has_tree_near(at, 10.0));
}

TEST_F(CityForestCity, FarGroupsShowAFifthAndSmallMovesKeepTheCounts) {
    const int all = forest_->visible_count();
    forest_->apply_lod({0.0, 100.0, 0.0});
    EXPECT_EQ(forest_->visible_count(), all);  // the tile's centre is within 700 m
    // About 4000 m from the tile, past the end of the thinning, so a fifth of the trees remain.
    // The 3 allowed below that fifth cover rounding down once in each of the tile's three groups.
    forest_->apply_lod({0.0, 100.0, -4000.0});
    const int far = forest_->visible_count();
    EXPECT_LT(far, all);
    EXPECT_GE(far, all / 5 - 3);
    forest_->apply_lod({24.0, 100.0, -4000.0});
    EXPECT_EQ(forest_->visible_count(), far);
    forest_->apply_lod({0.0, 100.0, 0.0});
    EXPECT_EQ(forest_->visible_count(), all);
    // 13 is the smallest triangle count of the three variants, so the sum must exceed 13 for each
    // tree as soon as one is not a bush.
    EXPECT_GT(forest_->triangle_count(), 13 * all);
}

}  // namespace
}  // namespace quarrow
