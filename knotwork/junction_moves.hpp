#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "knotwork/assignment_network.hpp"
#include "knotwork/id.hpp"
#include "knotwork/node_control.hpp"

namespace knotwork {

// The movements of one junction as the traffic model sees them: which arm
// may turn into which, by which entering lanes, under which delay model,
// yielding to which other movements and sharing lanes with which. The
// traffic assignment builds every junction of the graph this way, and the
// junction designer's estimate builds the designed junction the same way,
// so that both price a movement alike.
class JunctionMoves {
public:
    // A node rule (CityTraffic::set_node_rules): lane arrows by arm, signal
    // phases, and the arms that form the major road.
    struct Phase {
        std::vector<std::pair<SegmentId, SegmentId>> moves;
        double green = 0.0;
    };
    struct Rule {
        std::map<SegmentId, std::vector<std::string>> arrows;
        std::vector<Phase> phases;
        std::vector<SegmentId> major;
    };

    // One road end at the node, in the order of CityNetwork::get_control_arms.
    struct Arm {
        SegmentId segment;
        int in = 0;               // lanes entering the node
        int lanes = 0;            // lanes both ways together
        bool enters = false;      // vehicles may arrive by it
        bool leaves = false;      // vehicles may leave by it
        glm::dvec2 direction{1.0, 0.0};
    };

    struct Move {
        int from = 0;  // arm indices
        int to = 0;
        char letter = 'S';
        bool allowed = true;
        bool stop = false;
        std::vector<int> lanes;  // entering lanes it may use
        AssignmentNetwork::TurnModel model;
        double green_start = 0.0;
        // Movements (indices into moves) whose flow lowers its capacity,
        // with weights, and those that share its lanes, with the share of
        // their flow on them.
        std::vector<std::pair<int, double>> conflicts;
        std::vector<std::pair<int, double>> shares;
        int32_t turn_index = -1;  // the assignment network's turn, set by its builder
    };

    struct Plan {
        double cycle = 0.0;  // signal cycle, s; 0 without signals
        std::vector<Move> moves;
        std::vector<int> major;  // priority: the arms of the major road
    };

    // The turn letter of a movement: 'U' back onto its own arm; at a node of
    // four arms by their order round the node (one arm on clockwise is a
    // left turn, two straight on, three a right turn), so that every arm of a
    // crossroads has exactly one movement of each letter however skewed its
    // roads; else by the plan angle between the arriving and the leaving
    // heading (within 45 degrees straight on).
    static char turn_letter(std::span<const Arm> arms, int from, int to);

    // The movements of a node under its control (and stop flag) and rule.
    static Plan build(std::span<const Arm> arms, NodeControl control, bool stop, const Rule* rule);

    // Capacities and delays of the movements for the given volumes (pce an
    // hour per move), as the assignment measures a junction: the link that
    // brings each movement lets through what its capacity `link_capacity`
    // (pce an hour per arm) passes, a movement yields to what passes its
    // conflicting movements, and is delayed by its own volume with the
    // volume sharing its lanes.
    struct Measure {
        std::vector<double> capacity;  // pce an hour
        std::vector<double> delay;     // s
        std::vector<double> ratio;     // volume with the shared volume over capacity
    };
    static Measure measure(const Plan& plan, std::span<const double> volume, std::span<const double> link_capacity);
};

}  // namespace knotwork
