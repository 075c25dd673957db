#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "knotwork/id.hpp"

namespace quarrow {

class City;

// The geometric rules a new road must meet against the roads already built:
// the angle at every joint, the spacing of joints along the new road and from
// the ends of the roads it joins, and the clearance from roads it runs beside.
// Each rule answers one of three reasons.
//
// Plan metres with +y north; directions are radians from +x toward +y.
struct RoadLayout {
    // Smallest angle between the new road and a road it joins or crosses.
    static constexpr double MIN_ANGLE = 30.0 * std::numbers::pi / 180.0;
    // Added to the mean of two widths in the junction gap.
    static constexpr double GAP_CLEAR = 2.0;
    // Roads whose heights differ by this much or more at a point do not meet there.
    static constexpr double MEET_HEIGHT = 4.0;
    // A point this close to a node or road lies on it; joints this close to
    // the new road's ends are the ends.
    static constexpr double ON = 0.6;
    // Largest spacing of the clearance samples.
    static constexpr double STEP = 2.0;

    static constexpr std::string_view SHARP = "too sharp an angle";
    static constexpr std::string_view JUNCTION = "too close to a junction";
    static constexpr std::string_view ROAD = "too close to a road";

    // One place where the new road meets the network.
    struct Joint {
        glm::dvec2 point{0.0};
        double at = 0.0;                    // metres along the new road from its start
        knotwork::NodeId node;                   // none when the joint lies inside a segment
        knotwork::SegmentId segment;             // none at a node
        std::vector<knotwork::SegmentId> segments; // the roads met
        double width = 0.0;                 // the widest full width among them
        std::vector<double> heads;          // directions of the roads met, leaving the joint
        std::vector<double> dirs;           // directions of the new road at the joint
        bool free = false;                  // a free end of the new road, no joint
    };

    // A place where the plan line of a new road crosses a road already built,
    // or passes within ON of one of its end nodes.
    struct Crossing {
        double at = 0.0;           // metres along the new road from its start
        glm::dvec2 point{0.0};
        double height = 0.0;       // the new road's height there
        double other = 0.0;        // the crossed road's height there; the node's within ON of its end
        knotwork::SegmentId segment;  // the road crossed
        knotwork::NodeId node;        // its end node met, else none
        std::size_t piece = 0;     // the new road's piece it lies on
        // Whether the two roads meet there, as the road graph joins them.
        bool meets() const { return std::abs(other - height) < MEET_HEIGHT; }
    };

    // The crossings of a new road with this profile more than ON from its
    // ends, sorted by their place along it. Of crossings closer than ON along
    // the road the first stays, one at a node winning over one inside a segment.
    static std::vector<Crossing> crossings(const City& city, std::span<const glm::dvec3> p3);
    // "" when the new road with this profile and full width may be built,
    // else the first reason found.
    static std::string check(const City& city, std::span<const glm::dvec3> p3, double width);
    // The joints of a new road with this profile, sorted by their place along it.
    static std::vector<Joint> joints(const City& city, std::span<const glm::dvec3> p3);
    // Whether why is one of the three reasons, also with a capital first letter.
    static bool is_reason(std::string_view why);
    // How far apart two joints of roads this wide must lie.
    static double junction_gap(double width_a, double width_b);
    // A segment's carriageway with its two pavements.
    static double full_width(const City& city, knotwork::SegmentId seg);
    // The largest full width of the roads at a node; 0 when it has none.
    static double node_width(const City& city, knotwork::NodeId node);
};

}  // namespace quarrow
