#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "knotwork/id.hpp"
#include "knotwork/node_control.hpp"

namespace knotwork {

// What one traffic assignment of a road graph left: the roads and junctions
// as the assignment saw them, with their flows. Made once by CityTraffic and
// never changed, so objects may share it.
struct AssignedTraffic {
    // Directions of a segment: 0 from a to b, 1 from b to a.
    struct Segment {
        SegmentId id;
        NodeId a;
        NodeId b;
        int32_t link[2] = {-1, -1};  // index into links, -1 without lanes that way
        int lanes[2] = {0, 0};
        double length = 0.0;
        std::vector<glm::dvec3> points;  // from a to b
    };
    struct Link {
        int32_t segment = 0;  // index into segments
        int direction = 0;
        double capacity = 0.0;  // pce an hour
        double volume = 0.0;    // pce an hour
        double flow = 0.0;      // vehicles an hour
        double time = 0.0;      // s
        std::vector<double> by_class;
        // Movements that may follow this link: (junction, movement) indices.
        std::vector<std::pair<int32_t, int32_t>> next;
    };
    struct Movement {
        int32_t from_link = -1;
        int32_t to_link = -1;
        SegmentId from_segment;
        SegmentId to_segment;
        char letter = 'S';
        bool allowed = true;
        bool stop = false;         // vehicles halt before going
        double flow = 0.0;         // vehicles an hour
        double delay = 0.0;        // s
        double ratio = 0.0;
        double capacity = 0.0;     // pce an hour
        double green_start = 0.0;  // signal: its green within the cycle, s
        double green = 0.0;
    };
    struct Junction {
        NodeId node;
        NodeControl control = NodeControl::NONE;
        double cycle = 0.0;
        std::vector<Movement> movements;
    };

    std::vector<Segment> segments;    // ascending ids
    std::vector<Link> links;
    std::vector<Junction> junctions;  // ascending node ids
    size_t classes = 0;
    uint64_t flow_hash = 0;

    const Segment* segment(SegmentId id) const {
        const auto it = std::lower_bound(segments.begin(), segments.end(), id,
                                         [](const Segment& s, SegmentId v) { return s.id < v; });
        return it != segments.end() && it->id == id ? &*it : nullptr;
    }
    const Junction* junction(NodeId node) const {
        const auto it = std::lower_bound(junctions.begin(), junctions.end(), node,
                                         [](const Junction& j, NodeId v) { return j.node < v; });
        return it != junctions.end() && it->node == node ? &*it : nullptr;
    }
};

}  // namespace knotwork
