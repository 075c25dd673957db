#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/rng.hpp"
#include "knotwork/id.hpp"

namespace knotwork {

struct AssignedTraffic;

// The live vehicles of a region of segments, following an assignment.
//
// Vehicles appear on the region's links in the number the flows imply
// (flow x time / 3600), and enter at the region's edges at the flow that
// does not come from inside it. They drive their lane at the link's
// congested speed, keep a time gap to the vehicle ahead, take the movements
// at nodes in the assigned turn shares, wait at red signals by the phase
// cycle and halt at stop signs, and leave the region at its edges. Their
// kinds follow the class mix of the link. Everything moves in fixed
// sub-steps; the same seed and calls give the same vehicles.
class TrafficVehicles {
public:
    static constexpr double STEP = 0.1;          // s, one sub-step
    static constexpr int MAX_STEPS = 20;         // sub-steps one advance runs at most
    static constexpr double LANE_WIDTH = 3.5;    // m
    static constexpr double LENGTH = 4.5;        // m, one vehicle
    static constexpr double STANDSTILL_GAP = 2.0;  // m between halted vehicles
    static constexpr double TIME_GAP = 1.2;      // s kept to the vehicle ahead
    static constexpr double ACCELERATION = 2.0;  // m/s^2
    static constexpr double STOP_WAIT = 1.5;     // s halted at a stop line before going

    TrafficVehicles();
    ~TrafficVehicles();

    // Seeds the generator and drops every vehicle (the region stays).
    void reset(uint64_t seed, std::shared_ptr<const AssignedTraffic> assigned);
    // A new assignment: vehicles on links that remain keep going.
    void retarget(std::shared_ptr<const AssignedTraffic> assigned);
    // Sets the region (any order; kept ascending); links new to the region
    // are filled with the vehicles their flows imply.
    void set_region(std::span<const SegmentId> segments);
    const std::vector<SegmentId>& region() const { return region_; }

    int advance(double seconds);
    double interpolation() const { return carry_ / STEP; }
    size_t count() const { return vehicles_.size(); }
    void state(std::vector<int64_t>& ids, std::vector<glm::dvec3>& positions, std::vector<glm::dvec3>& previous,
               std::vector<uint8_t>& kinds, std::vector<float>& headings, std::vector<float>& previous_headings) const;

private:
    struct Lane;
    struct Vehicle {
        int64_t id = 0;
        int32_t link = -1;     // index into the assignment's links
        int lane = 0;
        double along = 0.0;    // metres from the link's start
        double speed = 0.0;
        double halted = 0.0;   // seconds standing at the stop line
        int32_t junction = -1; // the movement it takes at the link's end, -1 to leave
        int32_t movement = -1;
        uint8_t kind = 0;
        glm::dvec3 position{0.0};
        glm::dvec3 previous{0.0};
        float heading = 0.0f;
        float previous_heading = 0.0f;
    };
    struct RegionLink;

    void rebuild_links();
    void fill(int32_t link);
    void spawn(int32_t link, int lane, double along);
    void choose_next(Vehicle& v);
    void place(Vehicle& v) const;
    bool may_go(const Vehicle& v) const;
    void step();

    std::shared_ptr<const AssignedTraffic> assigned_;
    std::vector<SegmentId> region_;
    std::vector<RegionLink> links_;     // the region's links
    std::vector<int32_t> region_slot_;  // per assignment link: index into links_, -1 outside
    std::vector<Vehicle> vehicles_;
    engine::Rng rng_;
    int64_t next_id_ = 1;
    double clock_ = 0.0;
    double carry_ = 0.0;
};

}  // namespace knotwork
