#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace knotwork {

// The input of a traffic assignment on plain arrays, independent of the road
// graph: directed links between numbered nodes, optional turn movements at
// the nodes, vehicle classes and a demand table.
//
// Costs are times. Links may use any unit, but turn delays (JunctionDelay)
// are in seconds, so a network with turn delays keeps its link times in
// seconds too. Volumes are in passenger-car equivalents an hour (each class
// weighs its flow by its pce); demand rates are vehicles an hour.
//
// Turns: when `turn_from` is empty every link may be followed by every link
// leaving its head node, at no cost. Otherwise only the listed turns exist,
// each with its own delay model; a turn with allowed false is kept (so that
// its delay can be reported) but never used.
struct AssignmentNetwork {
    // How a turn is delayed (JunctionDelay gives the formulas).
    enum class TurnKind : uint8_t {
        FREE,        // no control: no delay
        SIGNAL,      // a share of a signal cycle
        GIVE_WAY,    // gap acceptance in the conflicting flows
        ROUNDABOUT,  // an entry yielding to the circulating flow
    };

    struct TurnModel {
        TurnKind kind = TurnKind::FREE;
        double lanes = 1.0;           // entry lanes the movement may use
        double saturation = 1800.0;   // signal: saturation flow of a lane, pce an hour
        double green = 0.0;           // signal: effective green seconds of the movement
        double cycle = 0.0;           // signal: cycle seconds
        double critical_gap = 0.0;    // give way: seconds
        double follow_up = 0.0;       // give way: seconds
        double extra_delay = 0.0;     // seconds added at any flow (a stop)
    };

    int32_t node_count = 0;
    // Per node (empty: none): nodes that a route may start or end at but not
    // pass through (zone centroids).
    std::vector<uint8_t> no_through;

    // Links.
    std::vector<int32_t> tail;
    std::vector<int32_t> head;
    std::vector<double> free_time;  // >= 0
    std::vector<double> capacity;   // > 0, pce an hour (may be 0 on a constant-cost link)
    std::vector<double> alpha;      // BPR: t = t0 (1 + alpha (v / c)^beta), alpha, beta >= 0;
    std::vector<double> beta;       // alpha or beta 0: a constant-cost link (0^0 = 1)
    // Per link (empty: none): a cost added to the time at any flow, in the
    // time's unit (tolls and distance in a generalized cost).
    std::vector<double> fixed_cost;
    std::vector<uint32_t> access;   // bit 1 << class for the classes that may use it

    // Turns (optional, see above).
    std::vector<int32_t> turn_from;  // link arriving at the node
    std::vector<int32_t> turn_to;    // link leaving it
    std::vector<uint8_t> turn_allowed;
    std::vector<TurnModel> turn_model;
    // The turns whose volumes decide a turn's capacity (CSR by turn:
    // conflict_begin has turn count + 1 entries), each with a weight: the
    // major flows of a give way, the circulating flow of a roundabout entry.
    std::vector<int32_t> conflict_begin;
    std::vector<int32_t> conflict_turn;
    std::vector<double> conflict_weight;
    // The turns that share a turn's lanes (CSR by turn, as above), each with
    // the share of its volume that uses them.
    std::vector<int32_t> share_begin;
    std::vector<int32_t> share_turn;
    std::vector<double> share_weight;

    // Classes.
    std::vector<double> pce;  // per class, > 0

    // Demand rows.
    std::vector<int32_t> od_origin;
    std::vector<int32_t> od_destination;
    std::vector<int32_t> od_class;
    std::vector<double> od_rate;  // vehicles an hour
    // Fixed paths (empty: no row has one): CSR by row into od_path, row
    // count + 1 entries. A row with a path is loaded on exactly those
    // elements (links, and turns as link_count() + turn index) and never
    // routed; its origin and destination only name it. Vehicles that drive a
    // timetable (buses) come this way.
    std::vector<int32_t> od_path_begin;
    std::vector<int32_t> od_path;

    // A link's cost at a volume (pce an hour) and its slope in the volume:
    // the BPR time plus the fixed cost.
    struct LinkCost {
        double time;
        double slope;
    };
    LinkCost link_cost(size_t link, double volume) const;
    // "link 5 (node 2 to node 7)", for messages.
    std::string link_name(size_t link) const;
    // Whether a link's cost rises with its flow.
    bool flow_dependent(size_t link) const { return alpha[link] > 0.0 && beta[link] > 0.0 && free_time[link] > 0.0; }

    size_t link_count() const { return tail.size(); }
    size_t turn_count() const { return turn_from.size(); }
    size_t class_count() const { return pce.size(); }

    // Adds a link with the BPR parameters 0.15 and 4; answers its index.
    int32_t add_link(int32_t from, int32_t to, double time, double cap, uint32_t classes = ~0u);
    // Adds a turn with no conflicts and no shared lanes; answers its index.
    // Conflicts and shares are set with set_conflicts / set_shares (any
    // turn without them has none).
    int32_t add_turn(int32_t from_link, int32_t to_link, bool allowed, const TurnModel& model);
    int32_t add_turn(int32_t from_link, int32_t to_link, bool allowed);
    void add_demand(int32_t origin, int32_t destination, int32_t cls, double rate);
    // A row loaded on exactly these elements (links, then turns after the links).
    void add_fixed_demand(int32_t origin, int32_t destination, int32_t cls, double rate,
                          std::span<const int32_t> path);
    // The fixed path of a row, empty for a routed one.
    std::span<const int32_t> path_of(size_t row) const;
    // Fills the conflict and share tables from per-turn lists (index,
    // weight); lists shorter than the turn count count as empty.
    void set_conflicts(const std::vector<std::vector<std::pair<int32_t, double>>>& lists);
    void set_shares(const std::vector<std::vector<std::pair<int32_t, double>>>& lists);

    // The empty text when the arrays fit together and every number is in
    // range (demand rows and the elements of fixed paths are not checked:
    // bad rows are left unrouted), else what is wrong; a link is named by its
    // end nodes. Refused too: a link whose cost, or its slope, with the whole
    // demand on it would pass MAX_COST (sums of such costs over routes and
    // links stay finite).
    std::string check() const;
    static constexpr double MAX_COST = 1e200;
};

}  // namespace knotwork
