/*
 * Renders a small hand-built city offscreen and checks colours read back from the frame. SetUp
 * lays the roads, sets the junction controls, writes a finished bus plan into the city, then adds
 * three views to the scene, starts the tree and binds them before a first frame. The tests compare
 * the views' own counters, aim the camera and sample world points through at(). A map point (x, y)
 * becomes the world point (x, height, -y), so the bus street y = -150 is found at z = 150.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/city/view/city_lines_view.hpp"
#include "app/city/view/city_view.hpp"
#include "app/city/view/junction_markers.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/transit/city_lines.hpp"
#include "knotwork/city_transit.hpp"
#include "tests/app/city/view/render/map_render.hpp"

namespace quarrow {
namespace {

using glm::dvec2;
using glm::vec3;
using Controls = CityJunctionControls;
using Transit = knotwork::CityTransit;
using quarrow::testing::show;

// Building 1 alone counts as a garage. bus_line() passes that id to add_line(), though the fixture
// puts up no building.
struct AllGarages : CityGarageHook {
    bool is_garage(const City&, std::int64_t building) const override { return building == 1; }
};

// A flat map with three crossroads in a row along y = 0, a roundabout at
// x = 0, signals at x = 200 and stop signs at x = 400, and a bus line with
// three stops along the street y = -150, drawn by the city view, the
// junction markers and the bus-line view.
class JunctionLinesRender : public quarrow::testing::MapRender {
protected:
    static constexpr glm::ivec2 SIZE{800, 500};

    void SetUp() override {
        city_.lines.set_garages(&garages_);
        city_.money = 1'000'000;
        road({{-100, 0}, {500, 0}}, "road4");
        // The side streets end at y = -150, where the next street meets them, so bus_line() finds
        // a node there for each stop.
        for (const double x : {0.0, 200.0, 400.0}) road({{x, -150}, {x, 100}});
        road({{-100, -150}, {500, -150}});
        set({0, 0}, Controls::ROUNDABOUT);
        set({200, 0}, Controls::SIGNALS);
        set({400, 0}, Controls::STOP);
        bus_line();

        engine::Node* scene = open(SIZE);
        ASSERT_NE(scene, nullptr);
        view_ = scene->add<CityView>();
        markers_ = scene->add<JunctionMarkers>();
        lines_ = scene->add<CityLinesView>();
        start();
        view_->bind(city_, tool_);
        markers_->bind(city_);
        lines_->bind(city_, nullptr);
        tree_.frame(0.0);
    }
    // garages_ is declared after city_ and so is destroyed first; without this the city would
    // still point at a dead hook during its own destruction.
    void TearDown() override { city_.lines.set_garages(nullptr); }

    void road(const std::vector<dvec2>& line, std::string_view type = "road2") {
        const City::EditResult r = city_.add_road(line, type);
        EXPECT_TRUE(r.ok) << r.error;
    }
    knotwork::NodeId node(dvec2 p) const {
        const auto n = city_.nodes_near(p, 1.0);
        return n.empty() ? knotwork::NodeId{} : n.front();
    }
    void set(dvec2 p, Controls::Kind k) { EXPECT_TRUE(city_.set_junction_control(node(p), k).ok); }
    // Stops at x = 0, 200 and 400 on y = -150, half full, the middle stop busy.
    void bus_line() {
        const std::int64_t id = city_.lines.add_line(city_, 1);
        ASSERT_GT(id, 0);
        const std::vector<knotwork::NodeId> stops{node({0, -150}), node({200, -150}), node({400, -150})};
        for (const knotwork::NodeId s : stops) ASSERT_EQ(city_.lines.add_stop(city_, id, s), "");
        Transit::Choice c;
        c.lines = {id};
        Transit::LinePlan plan;
        plan.ok = true;
        // The plan is a loop: for i = 2 the modulo gives stop 0 again, so three stops make three
        // hops and the last runs back from x = 400 to x = 0.
        for (std::size_t i = 0; i < stops.size(); ++i) {
            Transit::Hop h;
            h.from = stops[i];
            h.to = stops[(i + 1) % stops.size()];
            h.found = true;
            const double x0 = city_.node_position(h.from).x, x1 = city_.node_position(h.to).x;
            for (const knotwork::SegmentId s : city_.segment_ids()) {
                const auto& l = city_.segment_line(s);
                const dvec2 mid = (l.front() + l.back()) * 0.5;
                // A segment belongs to the hop if its midpoint lies on the bus street and strictly
                // between the two stops. For 0 to 200 that takes the piece with midpoint 100 and
                // leaves out the end pieces at -50 and 450. min and max let the way back from 400
                // to 0 match too, with 100 and 300.
                if (std::abs(mid.y + 150.0) < 1.0 && mid.x > std::min(x0, x1) && mid.x < std::max(x0, x1)) {
                    h.segments.push_back(s);
                }
            }
            plan.hops.push_back(h);
        }
        c.plans = {plan};
        c.line_load = {30.0};
        c.line_capacity = {60.0};
        c.boardings = {{stops[0], 100.0}, {stops[1], 900.0}};
        city_.walk.transit = c;
    }
    City city_;
    AllGarages garages_;
    CityHistory history_{city_};
    RoadTool tool_{city_, history_};
    CityView* view_ = nullptr;
    JunctionMarkers* markers_ = nullptr;
    CityLinesView* lines_ = nullptr;
};

bool greenish(glm::u8vec4 c) { return c.g > c.r + 20 && c.g > c.b + 20; }
bool reddish(glm::u8vec4 c) { return c.r > c.g + 60 && c.r > c.b + 60; }

TEST_F(JunctionLinesRender, MarkersAtTheRoundaboutTheSignalsAndTheStops) {
    EXPECT_EQ(markers_->counts().roundabout, 1);
    EXPECT_EQ(markers_->counts().signals, 4);
    EXPECT_EQ(markers_->counts().stop, 2);

    look({-25, 22, 25}, {0, 0, 0});
    engine::Image img = draw("markers_roundabout");
    const auto island = at(img, {0.0f, 0.56f, 0.0f});
    ASSERT_TRUE(island);
    EXPECT_TRUE(greenish(*island)) << show(*island);

    look({180, 14, 22}, {200, 2, 0});
    img = draw("markers_signals");
    look({385, 8, 20}, {400, 1, 0});
    img = draw("markers_stop");
    // A stop plate stands on each minor arm (north and south), beside it.
    int red = 0;
    for (const auto& arm : city_.network.get_control_arms(node({400, 0}))) {
        // Arms of the main road run along x, so their y is near 0; only the side street's arms go
        // on.
        if (std::abs(arm.direction.y) < 0.5) continue;
        // side is d turned a quarter clockwise: (0, 1) gives (1, 0) and (0, -1) gives (-1, 0), so
        // the two plates stand on opposite sides of the street.
        const dvec2 d = arm.direction, side(d.y, -d.x);
        const dvec2 p = dvec2(400, 0) + d * (city_.node_width(node({400, 0})) / 2.0 + 2.5) +
                        side * (city_.segment_width(arm.segment) / 2.0 + 0.8);
        // Between the white face (0.32 m) and the plate's rim.
        const auto c = at(img, {float(p.x + 0.44), 1.92f, float(-p.y)});
        // A point with no pixel counts as not red, so a plate out of view fails the count below.
        if (c && reddish(*c)) ++red;
    }
    EXPECT_EQ(red, 2);
}

TEST_F(JunctionLinesRender, ABusLineWithItsStops) {
    EXPECT_EQ(lines_->hops(), 3);
    EXPECT_EQ(lines_->stops(), 3);
    look({200, 300, 10}, {200, 0, 150});
    const engine::Image img = draw("bus_line");
    // The ribbon between the first two stops shows the line's colour.
    const auto c = at(img, {100.0f, float(CityLinesView::LIFT), 150.0f});
    ASSERT_TRUE(c);
    EXPECT_TRUE(reddish(*c)) << show(*c);
    // The busy stop's face is light.
    const auto face = at(img, {200.0f, float(CityLinesView::LIFT + CityLinesView::STOP_LIFT) + 0.02f, 150.0f});
    ASSERT_TRUE(face);
    EXPECT_GT(std::min({face->r, face->g, face->b}), 180) << show(*face);
    look({170, 35, 115}, {200, 0, 150});
    (void)draw("bus_line_stop");
}

}  // namespace
}  // namespace quarrow
