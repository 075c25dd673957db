#pragma once
// A crossroads of 200 m arms at the origin with a house beside the north
// arm, and the designer's bundle for it with demand on every arm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_junction.hpp"
#include "knotwork/city_network.hpp"

namespace knotwork::testing {

struct DesignerCrossroads {
    using Json = nlohmann::ordered_json;
    explicit DesignerCrossroads(double rate = 400.0) {
        for (const glm::dvec3 end : {glm::dvec3(0, 200, 0), glm::dvec3(200, 0, 0), glm::dvec3(0, -200, 0), glm::dvec3(-200, 0, 0)}) {
            const std::vector<glm::dvec3> line{end, {0, 0, 0}};
            EXPECT_TRUE(net.add_road(line, 1, 1).ok);
        }
        node = net.get_node_ids().front();
        for (const NodeId id : net.get_node_ids()) {
            if (net.get_node(id)->segments.size() == 4) node = id;
        }
        CityJunction j;
        Json options = Json::object();
        options["budget"] = 5000;
        options["name"] = "Junction 1";
        Json demand = Json::object();
        for (const auto& a : j.check(net, node, 46.0).arms) {
            arms.push_back(a.segment);
            demand[std::to_string(a.segment.value())] = {{"rate", rate}, {"turns", {{"L", 0.25}, {"S", 0.5}, {"R", 0.25}}}};
        }
        options["demand"] = demand;
        options["plots"] = Json::array({{{"id", "9"}, {"x", 6.0}, {"y", 12.0}, {"w", 8.0}, {"d", 8.0}, {"price", 700}, {"protected", false}},
                                        {{"id", "10"}, {"x", -19.0}, {"y", -19.0}, {"w", 8.0}, {"d", 7.0}, {"price", 900}, {"protected", false}}});
        bundle = j.export_bundle(net, node, options);
    }
    CityNetwork net;
    NodeId node;
    std::vector<SegmentId> arms;  // N, E, S, W
    Json bundle;
};

}  // namespace knotwork::testing
