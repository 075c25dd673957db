#pragma once
// A crossroads of 200 m arms at the origin with houses beside the north arm
// and on the far corner, and the designer's bundle for it with demand on
// every arm (a quarter turning left, half going straight on, a quarter
// turning right), the same demand as trips held to their paths through it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/city_junction.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace knotwork::testing {

struct DesignerCrossroads {
    using Json = nlohmann::ordered_json;
    static constexpr std::array<double, 3> SHARES{0.25, 0.5, 0.25};  // L, S, R
    explicit DesignerCrossroads(std::array<double, 4> rate = {400, 400, 400, 400}) {
        const std::array<glm::dvec3, 4> at{glm::dvec3(0, 200, 0), glm::dvec3(200, 0, 0), glm::dvec3(0, -200, 0), glm::dvec3(-200, 0, 0)};
        for (const glm::dvec3 end : at) {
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
            const size_t i = arms.size();
            arms.push_back(a.segment);
            demand[std::to_string(a.segment.value())] = {{"rate", rate[i]}, {"turns", {{"L", SHARES[0]}, {"S", SHARES[1]}, {"R", SHARES[2]}}}};
            const auto seg = net.get_segment(a.segment);
            ends.push_back(seg->a == node ? seg->b : seg->a);
        }
        // N 0, E 1, S 2, W 3: one slot on is a left turn.
        for (size_t i = 0; i < arms.size(); ++i) {
            for (size_t step = 1; step <= 3; ++step) {
                const size_t k = (i + step) % 4;
                rows.emplace_back(ends[i], ends[k], rate[i] * SHARES[step - 1], VehicleClass::CAR, std::vector<SegmentId>{arms[i], arms[k]});
            }
        }
        options["demand"] = demand;
        options["plots"] = Json::array({{{"id", "9"}, {"x", 6.0}, {"y", 12.0}, {"w", 8.0}, {"d", 8.0}, {"price", 700}, {"protected", false}},
                                        {{"id", "10"}, {"x", -19.0}, {"y", -19.0}, {"w", 8.0}, {"d", 7.0}, {"price", 900}, {"protected", false}}});
        bundle = j.export_bundle(net, node, options);
    }
    CityNetwork net;
    NodeId node;
    std::vector<SegmentId> arms;  // N, E, S, W
    std::vector<NodeId> ends;     // their far ends
    std::vector<CityTraffic::TripRow> rows;
    Json bundle;
};

}  // namespace knotwork::testing
