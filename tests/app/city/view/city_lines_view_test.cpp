#include "app/city/view/city_lines_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/transit/city_lines.hpp"
#include "engine/scene/scene_tree.hpp"
#include "knotwork/city_transit.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {
namespace {

using glm::dvec2;
using View = CityLinesView;
using Transit = knotwork::CityTransit;

TEST(CityLinesViewSizes, RibbonsGrowWithTheLoadAndStopsWithTheirBoardings) {
    struct Ribbon {
        double load, capacity, width;
    };
    for (const Ribbon& k : {Ribbon{0, 100, 1.6}, Ribbon{50, 100, 3.6}, Ribbon{100, 100, 5.6}, Ribbon{250, 100, 5.6},
                            Ribbon{30, 0, 1.6}}) {
        EXPECT_DOUBLE_EQ(View::ribbon_width(k.load, k.capacity), k.width) << k.load << "/" << k.capacity;
    }
    struct Stop {
        double boardings, radius;
    };
    for (const Stop& k : {Stop{0, 2.2}, Stop{500, 3.7}, Stop{1000, 5.2}, Stop{4000, 5.2}}) {
        EXPECT_NEAR(View::stop_radius(k.boardings), k.radius, 1e-12) << k.boardings;
    }
}

struct Garages : CityGarageHook {
    static constexpr std::int64_t GARAGE = 40;
    bool is_garage(const City&, std::int64_t building) const override { return building == GARAGE; }
};

// A street of four blocks along +x with a node every 100 m, a bus garage,
// and the last transit choice as the test writes it.
struct LinesViewTest : ::testing::Test {
    City city;
    Garages garages;
    std::vector<knotwork::NodeId> nodes;  // west to east
    engine::SceneTree tree;
    View* view = nullptr;

    void SetUp() override {
        city.lines.set_garages(&garages);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(city.add_road(std::vector<dvec2>{{i * 100.0, 0.0}, {(i + 1) * 100.0, 0.0}}).ok);
        }
        for (int i = 0; i <= 4; ++i) nodes.push_back(city.nodes_near({i * 100.0, 0.0}, 1.0).front());
        auto scene = std::make_unique<engine::Node>("S");
        view = scene->add<View>();
        tree.change_scene(std::move(scene));
    }
    void TearDown() override { city.lines.set_garages(nullptr); }
    std::int64_t line(std::vector<int> at) {
        const std::int64_t id = city.lines.add_line(city, Garages::GARAGE);
        for (const int i : at) EXPECT_EQ(city.lines.add_stop(city, id, nodes[std::size_t(i)]), "");
        return id;
    }
    // The plan of a line along the street from stop node a to stop node b and back.
    Transit::LinePlan plan(int a, int b, bool ok = true) const {
        Transit::LinePlan p;
        p.ok = ok;
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            Transit::Hop h;
            h.from = nodes[std::size_t(from)];
            h.to = nodes[std::size_t(to)];
            h.found = true;
            for (int i = std::min(from, to); i < std::max(from, to); ++i) {
                h.segments.push_back(city.node_segments(nodes[std::size_t(i)]).back());
            }
            p.hops.push_back(h);
        }
        return p;
    }
    // Ribbon triangles of one width: flat rectangles at the road's height plus LIFT.
    std::set<long> ribbon_widths() const {
        std::set<long> out;
        const auto& v = view->mesh();
        if (v->surface_count() == 0) return out;
        const auto& pos = v->surface(0).positions;
        for (std::size_t t = 0; t + 2 < pos.size(); t += 6) {
            if (std::abs(pos[t].y - float(View::LIFT)) > 1e-4f) continue;
            double lo = 1e9, hi = -1e9;
            for (std::size_t k = t; k < t + 6; ++k) {
                lo = std::min(lo, double(pos[k].z));
                hi = std::max(hi, double(pos[k].z));
            }
            out.insert(std::lround((hi - lo) * 10.0));
        }
        return out;
    }
};

// The last choice lists the lines in an order of its own: every plan and
// load reaches the line of its id, whatever the positions.
TEST_F(LinesViewTest, PlansAndLoadsArePairedWithTheirLinesById) {
    const std::int64_t first = line({0, 2});
    const std::int64_t second = line({1, 3});
    const std::int64_t lone = line({4});  // one stop: not running, its stop drawn
    Transit::Choice c;
    c.lines = {second, first};
    c.plans = {plan(1, 3, false), plan(0, 2)};
    c.line_load = {0.0, 80.0};
    c.line_capacity = {100.0, 80.0};
    c.boardings = {{nodes[0], 500.0}, {nodes[4], 2000.0}};
    city.walk.transit = c;
    view->bind(city, nullptr);
    EXPECT_EQ(view->rebuilds(), 1);
    // The first line's plan is ok (two hops of two blocks each), the second's is not.
    EXPECT_EQ(view->hops(), 2);
    EXPECT_EQ(view->stops(), 5);
    // The first line is full: 5.6 m; nothing of the second's 1.6 m.
    EXPECT_EQ(ribbon_widths(), (std::set<long>{56}));
    (void)lone;

    // The same choice listing the lines the other way round draws the same.
    Transit::Choice swapped;
    swapped.lines = {first, second};
    swapped.plans = {c.plans[1], c.plans[0]};
    swapped.line_load = {80.0, 0.0};
    swapped.line_capacity = {80.0, 100.0};
    swapped.boardings = c.boardings;
    city.walk.transit = swapped;
    view->rebuild();
    EXPECT_EQ(view->hops(), 2);
    EXPECT_EQ(ribbon_widths(), (std::set<long>{56}));
}

// The stop discs: a rim in the line's colour round a light face whose radius
// grows with the boardings, at the node's height above the ribbons; a stop
// whose node is gone is not drawn.
TEST_F(LinesViewTest, StopDiscsAndRemovedStops) {
    (void)line({0, 4});
    Transit::Choice c;
    c.boardings = {{nodes[0], 500.0}};
    city.walk.transit = c;
    view->bind(city, nullptr);
    EXPECT_EQ(view->stops(), 2);
    EXPECT_EQ(view->hops(), 0);  // no plan of the line in the choice
    const auto& pos = view->mesh()->surface(0).positions;
    const float face = float(View::LIFT + View::STOP_LIFT) + 0.02f;
    double r0 = 0.0, r4 = 0.0;
    for (const glm::vec3& v : pos) {
        if (std::abs(v.y - face) > 1e-4f) continue;
        r0 = std::max(r0, glm::length(dvec2(v.x, v.z)) < 10.0 ? glm::length(dvec2(v.x, v.z)) : 0.0);
        r4 = std::max(r4, std::abs(v.x - 400.0f) < 10.0f ? glm::length(dvec2(v.x - 400.0, v.z)) : 0.0);
    }
    EXPECT_NEAR(r0, 3.7, 1e-4);
    EXPECT_NEAR(r4, 2.2, 1e-4);

    // The eastern block goes: its end node with it, and the line's stop there.
    const knotwork::SegmentId east = city.node_segments(nodes[4]).front();
    ASSERT_TRUE(city.remove_segment(east).ok);
    tree.frame(0.016);
    EXPECT_EQ(view->rebuilds(), 2);
    EXPECT_EQ(view->stops(), 1);
}

}  // namespace
}  // namespace quarrow
