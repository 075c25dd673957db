#pragma once
// A city, its undo history and a road tool, with what the tool said; a small
// facility store.
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/utilities/facility_store.hpp"

namespace quarrow::road_tool_fixtures {

// Locks every unlock key.
struct AllLocked : CityUnlocksHook {
    bool is_unlocked(std::string_view) const override { return false; }
};

// A store of 10 m square lots, each picked within the radius of its centre;
// a spot within 10 m of a lot is taken. Its kinds are the ones it is given.
struct Lots : FacilityStore {
    explicit Lots(std::vector<FacilityKind> offered) : offered(std::move(offered)) {}

    std::vector<FacilityKind> kinds() const override { return offered; }
    std::string can_place(const City&, std::string_view id, glm::dvec2 p) const override {
        bool known = false;
        for (const FacilityKind& k : offered) known = known || k.id == id;
        if (!known) return "unknown building";
        return near(p, 10.0) < 0 ? std::string() : std::string("the spot is taken");
    }
    Placed place(City& city, std::string_view id, glm::dvec2 p) override {
        if (std::string why = can_place(city, id, p); !why.empty()) return Placed::refused(why);
        lots.push_back(p);
        return {{true, {}, 0, {}}, FacilityId(static_cast<std::int64_t>(lots.size()))};
    }
    Pick pick_at(const City&, glm::dvec2 p, double radius) const override {
        const int i = near(p, radius);
        if (i < 0) return {};
        const glm::dvec2 c = lots[static_cast<std::size_t>(i)];
        return {.quad = {c + glm::dvec2(-5, -5), c + glm::dvec2(5, -5), c + glm::dvec2(5, 5), c + glm::dvec2(-5, 5)}};
    }
    EditResult remove_at(City&, glm::dvec2 p, double radius) override {
        const int i = near(p, radius);
        if (i < 0) return {};
        lots.erase(lots.begin() + i);
        return {true, {}, 0, {}};
    }
    std::vector<Footprint> footprints() const override {
        std::vector<Footprint> out;
        for (const glm::dvec2 c : lots) out.push_back({.centre = c, .size = {10.0, 10.0}});
        return out;
    }
    std::any snapshot() const override { return lots; }
    void restore(const std::any& v) override {
        const auto* saved = std::any_cast<std::vector<glm::dvec2>>(&v);
        lots = saved ? *saved : std::vector<glm::dvec2>{};
    }
    // The first lot within reach of p, -1 for none.
    int near(glm::dvec2 p, double reach) const {
        for (std::size_t i = 0; i < lots.size(); ++i) {
            if (glm::distance(lots[i], p) <= reach) return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<FacilityKind> offered;
    std::vector<glm::dvec2> lots;
};

class ToolTest : public ::testing::Test {
protected:
    ToolTest() {
        // Every type and grade open; the milestones' own locks have their test.
        tool.set_unlocks(&CityUnlocksHook::neutral());
        said_ = tool.message.connect_scoped([this](std::string m) { messages.push_back(std::move(m)); });
        spent_ = tool.built.connect_scoped([this](std::int64_t cost, glm::dvec2) { built.push_back(cost); });
    }

    // Adds a road straight on the city and answers its first segment.
    knotwork::SegmentId road(std::vector<glm::dvec2> line, std::string_view type = "") {
        const City::EditResult r = city.add_road(line, type);
        EXPECT_TRUE(r.ok) << r.error;
        return r.segments.empty() ? knotwork::SegmentId::none() : r.segments.front();
    }

    // Declared before the city, which holds them once added.
    Lots pumps{{{.name = "Water pump", .id = "water.pump", .cost = 500}}};
    Lots plants{{{.name = "Coal plant", .unlock = "utility.power", .id = "power.coal", .cost = 20000}}};
    City city;
    CityHistory history{city};
    RoadTool tool{city, history};
    std::vector<std::string> messages;
    std::vector<std::int64_t> built;

private:
    engine::ScopedConnection said_;
    engine::ScopedConnection spent_;
};

}  // namespace quarrow::road_tool_fixtures
