#pragma once
// A city, its undo history and a road tool, with what the tool said.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/tool/road_tool.hpp"

namespace quarrow::road_tool_fixtures {

// Locks every unlock key.
struct AllLocked : CityUnlocksHook {
    bool is_unlocked(std::string_view) const override { return false; }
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
