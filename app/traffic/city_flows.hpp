#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/kinds/plan_rect.hpp"
#include "app/traffic/city_walk.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/worker_pool.hpp"
#include "knotwork/city_network.hpp"
#include "knotwork/city_traffic.hpp"

namespace quarrow {

class City;

// The traffic scheduler: decides when the city's traffic assignment is
// recomputed, runs it as a worker job (or at once on the main thread), adopts
// the result on the main thread and publishes it as City::traffic. It also
// chooses the live region, the segments around the camera whose vehicles the
// traffic object animates, within a budget of vehicles.
//
// Marks (road, building, control, household and bus-line changes) set
// `dirty`; tick(), the clock's phase 12, starts work when dirty and at least
// ASSIGN_EVERY ticks after the last start. With `threaded` the work is one pool task,
// "CityFlows assign": the main thread copies what the job needs (the road
// graph, the trip-table parts, limits and node rules set on the job's own
// traffic object) and the job makes the trip table on that copy with its own
// walk and assigns it. The graph is copied only when the city's has changed
// since the last job's (knotwork::CityNetwork::stamp); the jobs share the
// copy, which nothing writes, and no text is made. The job is
// adopted by the tick that finds it finished, or, waiting for it, at job tick
// ADOPT_MAX_TICKS. A failed result keeps the previous assignment, region and
// City::traffic and emits nothing.
//
// A job begun before an ordinary edit is adopted as it is (the edit's mark
// brings the next one): an edit hands out fresh ids. A restore (undo, redo,
// a load) or emptying the city replaces the road graph, whose ids then name
// other roads (City::road_generation): a job begun before that is dropped,
// never adopted, and the main object's assignment and live vehicles are
// dropped at once, on the city's `changed`.
//
// Only the job body runs off the main thread; it shares nothing mutable with
// it. The job traffic object, the job walk and the job's record are touched by
// the main thread only while no job runs. No locks: waiting for the task is
// the only synchronisation.
class CityFlows {
public:
    static constexpr int ASSIGN_EVERY = 12;     // fewest ticks between two starts
    static constexpr int ADOPT_MAX_TICKS = 48;  // ticks a job may run before the main thread waits
    static constexpr int MAX_VEHICLES = 400;
    static constexpr double LOD_DIST = 420.0;   // camera metres above which there is no region
    static constexpr double REGION_MIN = 60.0;  // bounds of the region square's half side
    static constexpr double REGION_MAX = 360.0;
    static constexpr double FILL = 0.75;        // budget share the region fills after an assignment
    static constexpr double MIN_FILL = 0.05;
    static constexpr double FILL_SHRINK = 0.8;
    static constexpr double NEAR_MOVE = 0.15;   // moves and zooms below this share keep the region
    // The relative gap the city's assignments stop at, chosen rather than
    // left to the solver's default (docs/traffic_assignment.md, "The game's
    // gap"): the jobs run on a worker, warm from the last routes.
    static constexpr double TARGET_GAP = 1e-4;
    // The most iterations an assignment of the city's may take. A cold job
    // of the 100,000-person city reaches the gap in about 40 and warm ones in
    // 0 to 80, but a warm one there once crept towards it for 6,700
    // iterations (three minutes, the main thread waiting from its 48th
    // tick); a job stopped here is adopted with the gap it reached. An
    // iteration count, not a time, so that the flows stay the same on every
    // machine.
    static constexpr int MAX_ITERATIONS = 400;
    // A job whose gap has stopped falling stops long before that: when the
    // best gap of its last STALL_PASSES measured passes is not below
    // STALL_FACTOR times the best before them (knotwork::PathAssignment::
    // Options). On a city far past its streets' capacity the gap can swing
    // between two and five times the target for hundreds of passes, where a
    // job that converges, even slowly, gains a third in far fewer. Decided
    // by the gaps alone: the same on every machine.
    static constexpr int STALL_PASSES = 20;
    static constexpr double STALL_FACTOR = 0.7;

    using TripRow = knotwork::CityTraffic::TripRow;
    using AssignResult = knotwork::CityTraffic::AssignResult;
    // The junction rules handed to the traffic object before every
    // assignment, in the form CityTraffic::set_node_rules takes them.
    using NodeRules = std::function<nlohmann::ordered_json()>;
    // The city's junction controls' rules keyed by node id text.
    static nlohmann::ordered_json junction_rules(const City& city);

    // One worker job: what it is given (copies and objects private to it)
    // and what it leaves for the adoption.
    struct Job {
        // The road graph as the job began (never written while any job holds it).
        std::shared_ptr<const knotwork::CityNetwork> network;
        std::uint64_t roads = 0;  // the city's road generation of that graph
        TrafficDemand::Parts parts;
        knotwork::CityTraffic* traffic = nullptr;
        CityWalk* walk = nullptr;
        std::vector<TripRow> rows;
        AssignResult result;
    };
    using JobBody = std::function<void(Job&)>;
    // The job on a worker: the trip table with walking on the job's road
    // graph, the assignment on the job's traffic object.
    static void run_job(Job& job);

    struct Mix {
        double ratio = 0.0;        // the busier direction's volume over capacity
        double truck_share = 0.0;  // TRUCK_CLASSES over all
    };
    // The vehicle classes the mix counts as lorries.
    static constexpr std::array<knotwork::VehicleClass, 3> TRUCK_CLASSES{
        knotwork::CityNetwork::VEHICLE_LORRY, knotwork::CityNetwork::VEHICLE_SERVICE,
        knotwork::CityNetwork::VEHICLE_GOODS};

    // Without a pool, threaded jobs go to a one-thread pool of the scheduler's own.
    explicit CityFlows(City& city, engine::WorkerPool* pool = nullptr);
    // Waits for a running job.
    ~CityFlows();
    CityFlows(const CityFlows&) = delete;
    CityFlows& operator=(const CityFlows&) = delete;

    City& city;
    // The main traffic object: the adopted assignment and the live vehicles.
    std::shared_ptr<knotwork::CityTraffic> traffic;
    // The trip table of the last assignment attempt.
    std::vector<TripRow> demand;
    bool dirty = true;
    std::int64_t assigns = 0;
    // Jobs still running at their ADOPT_MAX_TICKS-th tick, which the main
    // thread waited for.
    std::int64_t waited = 0;
    int max_vehicles = MAX_VEHICLES;
    AssignResult last_result;
    // The live vehicles after the last advance; empty without a region.
    knotwork::CityTraffic::VehicleState state;
    bool threaded = false;
    // The junction rules: the city's junction controls' unless replaced;
    // none gives an assignment without rules.
    NodeRules node_rules;
    // What a worker job runs (tests put their own around run_job).
    JobBody job_body = run_job;

    // After every successful assignment, adopted or synchronous.
    engine::Signal<> flows_changed;

    // A new city or a loaded one: waits for and drops a running job, makes
    // fresh traffic objects seeded with the city's growth seed (no warm start
    // or vehicles carried over, so the same city gives the same flows) and
    // marks an assignment due at the next tick.
    void reset();

    // The clock's phase 12: true when an adopted job's result is ok or a
    // synchronous assignment ran (whatever its result).
    bool tick();
    // Adopts a running job (waiting for it), then assigns synchronously when
    // dirty or without an assignment.
    void ensure_fresh();
    // The same fresh flows without waiting, for callers that must not stop
    // the frame: adopts a job that has finished, then, when dirty or without
    // an assignment, starts a job at once (threaded) or assigns here; answers
    // whether the flows are now what ensure_fresh would give (also after an
    // adopted job failed: there is nothing better to wait for).
    bool make_fresh();
    // A synchronous assignment on the main thread; a running job is waited
    // for and dropped.
    AssignResult assign();
    // The same for a trip table built by the caller.
    AssignResult assign(std::vector<TripRow> rows);
    bool assigning() const { return job_id_ != 0; }
    // A job runs and its task has finished: the next tick adopts it.
    bool job_finished() const;
    // Segment limits by road type and the junction rules onto t (the main
    // object when null); refusals are logged, refused rules cleared.
    void set_limits(knotwork::CityTraffic* t = nullptr);
    // What set_limits hands a traffic object.
    struct Limits {
        std::vector<knotwork::SegmentId> ids;
        std::vector<double> speeds;
        std::vector<double> capacities;
        std::optional<nlohmann::ordered_json> rules;  // none: no node rules

        bool operator==(const Limits&) const = default;
    };
    Limits limits() const;

    // ---- the live region
    // Whether the region square changed; called every frame with the
    // camera's focus on the plan and its distance.
    bool follow_camera(glm::dvec2 centre, double dist);
    void set_region_rect(const PlanRect& rect);
    const PlanRect& region_rect() const { return rect_; }
    // The segments in the square nearest its centre first while their
    // expected vehicles stay within budget (the first always), ascending.
    std::vector<knotwork::SegmentId> region_segments(const PlanRect& rect, double budget) const;
    // Vehicles on the segment at a moment: flow times traversal time, both ways.
    double expected_vehicles(knotwork::SegmentId id) const;
    // A vertex inside (lower edges in, upper edges out) or a piece crossing an edge.
    static bool line_in_rect(std::span<const glm::dvec2> line, const PlanRect& rect);
    // Moves the live vehicles by game seconds; 0 without a region.
    int advance(double delta);
    std::size_t vehicle_count() const { return state.ids.size(); }
    double fill() const { return fill_; }

    // ---- overlays (empty without an assignment)
    // Segments with flow either way.
    std::map<knotwork::SegmentId, Mix> vehicle_mix() const;
    // Segment to the higher congestion level of its two directions.
    std::map<knotwork::SegmentId, int> levels() const;

private:
    engine::WorkerPool& pool();
    void start_job();
    // A job begun on roads since replaced is dropped: a failure, nothing adopted.
    AssignResult adopt();
    // Waits for the running job and forgets it, unadopted.
    void drop_job();
    // Waits for the running job and takes it; none, with the job's traffic
    // object dropped too, when it was begun on roads since replaced.
    std::unique_ptr<Job> take_job();
    // The roads were replaced: a fresh main object (no assignment, region or
    // vehicles) with the same junction-control setting; the job's traffic
    // object is made afresh at the next job.
    void forget_roads();
    static void apply_limits(knotwork::CityTraffic& t, const Limits& limits);
    // What an adoption replaced: freed by a worker task rather than in the
    // tick (the task touches nothing else).
    struct Spent {
        std::unique_ptr<Job> job;
        std::vector<TripRow> demand;
        std::shared_ptr<const void> assignment;
        std::optional<knotwork::CityTransit::Choice> transit;
    };
    void let_go(Spent spent);
    void publish(const AssignResult& r);
    void refit();
    std::unique_ptr<knotwork::CityTraffic> make_traffic() const;

    engine::WorkerPool* pool_;
    std::unique_ptr<engine::WorkerPool> own_pool_;
    engine::WorkerPool::TaskId job_id_ = 0;
    std::unique_ptr<Job> job_;
    std::unique_ptr<knotwork::CityTraffic> job_traffic_;
    // The limits last set on job_traffic_, which keeps them from job to job.
    std::optional<Limits> job_limits_;
    std::uint64_t job_limits_stamp_ = 0;  // the road graph's stamp they were read at
    // The last job's copy of the road graph, handed to the next job while the
    // city's graph keeps its stamp.
    std::shared_ptr<const knotwork::CityNetwork> job_network_;
    // The city's road generation the main object's assignment is of.
    std::uint64_t roads_ = 0;
    CityWalk job_walk_;
    // The last adopted job's commute columns, whose buffers the next start
    // copies into.
    TrafficDemand::CommuteInput spare_commute_;
    int job_ticks_ = 0;
    bool walk_stale_ = true;
    int since_start_ = ASSIGN_EVERY;
    double fill_ = FILL;
    PlanRect rect_;
    glm::dvec2 last_centre_{std::numeric_limits<double>::infinity()};
    double last_dist_ = std::numeric_limits<double>::infinity();
    std::vector<engine::ScopedConnection> marks_;
};

}  // namespace quarrow
