#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_history.hpp"
#include "app/city/city_sim.hpp"
#include "app/traffic/city_flows.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/worker_pool.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

using Line = std::vector<glm::dvec2>;

std::int64_t add_road(City& city, Line line) {
    const auto r = city.add_road(line);
    EXPECT_TRUE(r.ok) << r.error;
    return r.segments.empty() ? 0 : r.segments.front().value();
}

// Homes along the west end of a street, jobs at its east end, a cross street
// in the middle; every household matched to a job. Zoned (the west homes, the
// east shops), the buildings stay through the checks of a restore.
void build_commuters(City& city, bool zoned = false) {
    add_road(city, {{-600.0, 0.0}, {600.0, 0.0}});
    add_road(city, {{0.0, -300.0}, {0.0, 300.0}});
    if (zoned) {
        std::vector<std::int32_t> plots[2];
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            plots[city.plots->centre[i].x < 0.0 ? 0 : 1].push_back(static_cast<std::int32_t>(i));
        }
        EXPECT_TRUE(city.paint_zone(plots[0], City::RESIDENTIAL).ok);
        EXPECT_TRUE(city.paint_zone(plots[1], City::COMMERCIAL).ok);
    }
    for (int i = 0; i < 4; ++i) {
        const double x = -580.0 + 30.0 * i;
        city.buildings.add({.centre = {x, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = 20, .jobs = 0});
        city.buildings.add({.centre = {-x, -12.0}, .front = {0.0, 1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 60});
    }
    city.buildings_changed.emit();
    CityHouseholds& h = city.households;
    h.ensure();
    for (BuildingId id : h.home_ids()) h.arrive(id, city.homes(id));
    h.match_all();
}

// A grid of six streets each way 120 m apart, far past its capacity: on
// each of the five west-east blocks three buildings of `homes` homes in the
// south-west, three of three times as many jobs in the north-east, every
// household matched to a job.
void build_overloaded_grid(City& city, int homes) {
    for (int i = 0; i <= 5; ++i) {
        add_road(city, {{-300.0, -300.0 + 120.0 * i}, {300.0, -300.0 + 120.0 * i}});
        add_road(city, {{-300.0 + 120.0 * i, -300.0}, {-300.0 + 120.0 * i, 300.0}});
    }
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) {
            const glm::dvec2 at{-276.0 + 35.0 * k, -288.0 + 120.0 * i};
            city.buildings.add({.centre = at, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = homes, .jobs = 0});
            city.buildings.add({.centre = -at, .front = {0.0, 1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::COMMERCIAL, .style = 0, .homes = 0, .jobs = 3 * homes});
        }
    }
    city.buildings_changed.emit();
    CityHouseholds& h = city.households;
    h.ensure();
    for (BuildingId id : h.home_ids()) h.arrive(id, city.homes(id));
    h.match_all();
}

// The rows as comparable tuples.
std::vector<std::tuple<std::int64_t, std::int64_t, double, int>> table(const std::vector<TrafficDemand::TripRow>& rows) {
    std::vector<std::tuple<std::int64_t, std::int64_t, double, int>> t;
    for (const auto& r : rows) {
        t.emplace_back(r.origin.value(), r.destination.value(), r.per_hour, knotwork::index(r.vehicle));
    }
    return t;
}

// A job body that waits until the test opens its gate, then runs the real job.
struct Gate {
    std::promise<void> open_it;
    std::shared_future<void> opened = open_it.get_future().share();
    void open() { open_it.set_value(); }
    CityFlows::JobBody body() const {
        return [f = opened](CityFlows::Job& job) {
            f.wait();
            CityFlows::run_job(job);
        };
    }
};

struct CityFlowsTest : ::testing::Test {
    City city;
    engine::WorkerPool pool{1};
    std::unique_ptr<CityFlows> flows;
    int emitted = 0;
    engine::ScopedConnection on_flows;

    void SetUp() override {
        build_commuters(city);
        flows = std::make_unique<CityFlows>(city, &pool);
        on_flows = flows->flows_changed.connect_scoped([this] { ++emitted; });
    }
    void threaded(const Gate& gate) {
        flows->threaded = true;
        flows->job_body = gate.body();
    }
    // Ticks n times and answers what each tick said.
    std::vector<bool> ticks(int n) {
        std::vector<bool> said;
        for (int i = 0; i < n; ++i) said.push_back(flows->tick());
        return said;
    }
};

TEST_F(CityFlowsTest, UnthreadedTheFirstTickAssigns) {
    EXPECT_EQ(city.traffic, nullptr);
    EXPECT_TRUE(flows->dirty);
    EXPECT_TRUE(flows->tick());
    EXPECT_TRUE(flows->last_result.ok) << flows->last_result.error;
    EXPECT_EQ(flows->assigns, 1);
    EXPECT_EQ(emitted, 1);
    ASSERT_NE(city.traffic, nullptr);
    EXPECT_EQ(city.traffic, flows->traffic);
    EXPECT_TRUE(city.traffic->is_assigned());
    EXPECT_FALSE(flows->dirty);
    EXPECT_FALSE(flows->demand.empty());
    EXPECT_FALSE(flows->levels().empty());
    // Clean: nothing more to do. A mark waits for the 12th tick since the start.
    EXPECT_FALSE(flows->tick());
    city.controls_changed.emit();
    const std::vector<bool> said = ticks(CityFlows::ASSIGN_EVERY - 1);
    EXPECT_EQ(said.back(), true);  // tick 12 after the first
    for (std::size_t i = 0; i + 1 < said.size(); ++i) EXPECT_FALSE(said[i]) << i;
    EXPECT_EQ(flows->assigns, 2);
}

TEST_F(CityFlowsTest, EveryMarkSetsDirty) {
    flows->assign();
    struct Mark {
        const char* what;
        engine::Signal<>* signal;
    };
    for (const Mark& m : {Mark{"roads or land", &city.changed}, Mark{"buildings", &city.buildings_changed},
                          Mark{"junction controls", &city.controls_changed},
                          Mark{"households", &city.households.changed}, Mark{"bus lines", &city.lines.changed}}) {
        SCOPED_TRACE(m.what);
        flows->dirty = false;
        m.signal->emit();
        EXPECT_TRUE(flows->dirty);
    }
}

TEST_F(CityFlowsTest, AJobFinishedAtJobTick5IsAdoptedThenAndTheNextStarts12TicksAfterTheFirst) {
    Gate gate;
    threaded(gate);
    EXPECT_FALSE(flows->tick());  // tick 1: the job starts
    EXPECT_TRUE(flows->assigning());
    EXPECT_FALSE(flows->dirty);
    EXPECT_EQ(ticks(2), (std::vector<bool>{false, false}));
    city.buildings_changed.emit();  // at job tick 3
    EXPECT_FALSE(flows->tick());
    EXPECT_FALSE(flows->tick());  // job tick 4
    gate.open();
    pool.wait_all();
    EXPECT_TRUE(flows->tick());  // job tick 5: found finished and adopted
    EXPECT_FALSE(flows->assigning());
    EXPECT_EQ(flows->assigns, 1);
    EXPECT_EQ(emitted, 1);
    ASSERT_NE(city.traffic, nullptr);
    EXPECT_TRUE(city.traffic->is_assigned());
    EXPECT_EQ(table(flows->demand), table(TrafficDemand::build(city)));
    // The mark waited: the next job starts at tick 13, 12 after the first start.
    Gate second;
    flows->job_body = second.body();
    for (int t = 7; t <= 12; ++t) {
        EXPECT_FALSE(flows->tick());
        EXPECT_FALSE(flows->assigning()) << "tick " << t;
    }
    EXPECT_FALSE(flows->tick());
    EXPECT_TRUE(flows->assigning());
    second.open();
}

TEST_F(CityFlowsTest, ALateAdoptionStartsTheNextJobOnTheTickAfter) {
    Gate gate;
    threaded(gate);
    flows->tick();
    city.changed.emit();
    ticks(19);
    gate.open();
    pool.wait_all();
    EXPECT_TRUE(flows->tick());  // job tick 20
    EXPECT_TRUE(flows->dirty);
    Gate next;
    flows->job_body = next.body();
    EXPECT_FALSE(flows->tick());
    EXPECT_TRUE(flows->assigning());
    next.open();
}

TEST_F(CityFlowsTest, AJobStillRunningAtTick48IsWaitedForThenAdopted) {
    Gate gate;
    threaded(gate);
    flows->tick();
    const std::vector<bool> said = ticks(CityFlows::ADOPT_MAX_TICKS - 1);
    for (bool s : said) EXPECT_FALSE(s);
    EXPECT_TRUE(flows->assigning());
    // The gate opens on another thread while the main thread waits.
    auto opener = std::async(std::launch::async, [&gate] { gate.open(); });
    EXPECT_TRUE(flows->tick());
    opener.wait();
    EXPECT_FALSE(flows->assigning());
    EXPECT_EQ(flows->assigns, 1);
}

// A job that cannot reach its gap stops after MAX_ITERATIONS and is adopted
// with the gap it reached, so that no job keeps the main thread waiting
// long past its 48th tick.
TEST_F(CityFlowsTest, AJobThatCannotReachItsGapStopsAfterMaxIterations) {
    flows->threaded = true;
    CityFlows::AssignResult seen;
    flows->job_body = [&seen](CityFlows::Job& job) {
        job.traffic->set_target_gap(-1.0);  // never reached
        CityFlows::run_job(job);
        seen = job.result;
    };
    (void)flows->tick();
    pool.wait_all();
    EXPECT_TRUE(flows->tick());
    EXPECT_TRUE(seen.ok) << seen.error;
    EXPECT_EQ(seen.iterations, CityFlows::MAX_ITERATIONS);
    EXPECT_EQ(flows->assigns, 1);
}

// A job whose gap stops falling (a city far past its streets' capacity,
// whose gap swings about a few times the target: without the stall's
// detection this one creeps on for 253 passes) stops once the stall is seen
// and is adopted with the gap it reached.
TEST(CityFlowsStall, AJobWhoseGapStopsFallingStopsAndIsAdopted) {
    City city;
    build_overloaded_grid(city, 2560);
    engine::WorkerPool pool{1};
    CityFlows flows(city, &pool);
    flows.threaded = true;
    CityFlows::AssignResult seen;
    flows.job_body = [&seen](CityFlows::Job& job) {
        CityFlows::run_job(job);
        seen = job.result;
    };
    (void)flows.tick();
    pool.wait_all();
    EXPECT_TRUE(flows.tick());
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_TRUE(seen.stalled);
    EXPECT_GT(seen.gap, CityFlows::TARGET_GAP);
    EXPECT_LT(seen.iterations, 100);
    EXPECT_EQ(flows.assigns, 1);
    EXPECT_EQ(flows.last_result.gap, seen.gap);
    ASSERT_NE(city.traffic, nullptr);
    EXPECT_TRUE(city.traffic->is_assigned());
}

TEST_F(CityFlowsTest, AFailedJobKeepsTheTrafficAndEmitsNothing) {
    flows->threaded = true;
    flows->tick();
    pool.wait_all();
    ASSERT_TRUE(flows->tick());
    const std::shared_ptr<knotwork::CityTraffic> before = city.traffic;
    const std::uint64_t hash = before->get_flow_hash();
    ASSERT_NE(hash, 0u);

    const std::vector<TrafficDemand::TripRow> rows{
        {knotwork::NodeId(1), knotwork::NodeId(2), 5.0, knotwork::CityNetwork::VEHICLE_CAR}};
    flows->job_body = [rows](CityFlows::Job& job) {
        job.rows = rows;
        job.walk->walkers = 7.0;
        job.result.ok = false;
        job.result.error = "the solver gave up";
    };
    city.changed.emit();
    ticks(CityFlows::ASSIGN_EVERY - 1);
    ASSERT_TRUE(flows->assigning());
    pool.wait_all();
    EXPECT_FALSE(flows->tick());
    EXPECT_FALSE(flows->assigning());
    EXPECT_EQ(city.traffic, before);
    EXPECT_EQ(city.traffic->get_flow_hash(), hash);
    EXPECT_EQ(flows->assigns, 1);
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(flows->last_result.ok);
    EXPECT_EQ(flows->last_result.error, "the solver gave up");
    // The attempt's table and walkers are still kept.
    EXPECT_EQ(table(flows->demand), table(rows));
    EXPECT_EQ(city.walk.walkers, 7.0);
}

TEST_F(CityFlowsTest, AJobThatThrowsIsAFailedJob) {
    engine::LogCapture log;
    flows->threaded = true;
    flows->job_body = [](CityFlows::Job&) { throw std::runtime_error("out of memory"); };
    flows->tick();
    pool.wait_all();
    EXPECT_FALSE(flows->tick());
    EXPECT_FALSE(flows->last_result.ok);
    EXPECT_EQ(flows->last_result.error, "the traffic job stopped before its result");
    EXPECT_EQ(city.traffic, nullptr);
    EXPECT_EQ(emitted, 0);
}

TEST(CityFlowsJob, WorksOnItsCopyOfTheGraphAndFailsWithoutOne) {
    City city;
    build_commuters(city);
    knotwork::CityTraffic traffic;
    CityWalk walk;
    CityFlows::Job job;
    job.network = std::make_shared<const knotwork::CityNetwork>(city.network);
    job.parts = TrafficDemand::parts(city);
    job.traffic = &traffic;
    job.walk = &walk;
    CityFlows::run_job(job);
    EXPECT_TRUE(job.result.ok) << job.result.error;
    EXPECT_EQ(table(job.rows), table(TrafficDemand::build(city)));
    EXPECT_TRUE(traffic.is_assigned());

    CityFlows::Job bad;
    bad.traffic = &traffic;
    bad.walk = &walk;
    CityFlows::run_job(bad);
    EXPECT_FALSE(bad.result.ok);
    EXPECT_EQ(bad.result.error, "the traffic job has no road graph");
    EXPECT_TRUE(bad.rows.empty());
}

TEST(CityFlowsJob, TheCopyGivesTheFlowsOfTheGraphReadBackFromItsText) {
    // Jobs once rebuilt the graph from its JSON text; a copy must route and
    // assign exactly as that did, down to the last bit of every flow.
    City city;
    build_commuters(city);
    add_road(city, {{-300.0, -200.0}, {-300.0, 200.0}});
    add_road(city, {{300.0, -200.0}, {250.0, 40.0}, {300.0, 200.0}});
    const std::vector<knotwork::NodeId> nodes = city.network.get_node_ids();
    ASSERT_TRUE(city.network.set_node_control(nodes[nodes.size() / 2], knotwork::NodeControl::SIGNALS, 0));
    knotwork::CityNetwork read_back;
    ASSERT_TRUE(read_back.load_json(city.network.to_json()));
    const TrafficDemand::Parts parts = TrafficDemand::parts(city);
    const auto flows_on = [&](const knotwork::CityNetwork& network) {
        knotwork::CityTraffic traffic;
        traffic.reset(7);
        CityWalk walk;
        const std::vector<TrafficDemand::TripRow> rows = TrafficDemand::with_walking(parts, walk, network, &traffic);
        const knotwork::CityTraffic::AssignResult r = traffic.assign(network, rows);
        EXPECT_TRUE(r.ok) << r.error;
        const knotwork::CityTraffic::Flows f = traffic.get_flows();
        EXPECT_FALSE(f.segments.empty());
        return std::tuple(traffic.get_flow_hash(), f.forward, f.backward, r.iterations);
    };
    const knotwork::CityNetwork copy(city.network);
    EXPECT_EQ(flows_on(copy), flows_on(read_back));
}

TEST_F(CityFlowsTest, JobsShareOneCopyOfTheGraphUntilTheRoadsChange) {
    std::vector<std::shared_ptr<const knotwork::CityNetwork>> seen;
    flows->threaded = true;
    flows->job_body = [&seen](CityFlows::Job& job) {
        seen.push_back(job.network);
        CityFlows::run_job(job);
    };
    const auto job = [&] {
        flows->dirty = true;
        while (!flows->assigning()) (void)flows->tick();
        pool.wait_all();
        EXPECT_TRUE(flows->tick());
    };
    job();
    city.buildings_changed.emit();
    job();
    add_road(city, {{-300.0, -200.0}, {-300.0, 200.0}});
    job();
    const std::vector<knotwork::NodeId> nodes = city.network.get_node_ids();
    ASSERT_TRUE(city.network.set_node_control(nodes.front(), knotwork::NodeControl::PRIORITY, 0));
    job();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[0], seen[1]);  // no road changed: the same copy
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[2], seen[3]);  // a control is part of the graph
    EXPECT_EQ(seen[3]->to_json(), city.network.to_json());
    EXPECT_EQ(seen[3]->stamp(), city.network.stamp());
}

TEST_F(CityFlowsTest, TheJobWorksOnTheCityAsItWasAtTheStart) {
    Gate gate;
    threaded(gate);
    const std::vector<TrafficDemand::TripRow> at_start = TrafficDemand::build(city);
    std::vector<std::vector<std::tuple<std::int64_t, std::int64_t, double, int>>> published;
    const auto seen = flows->flows_changed.connect_scoped([&] { published.push_back(table(flows->demand)); });
    flows->tick();
    // Edits on the main thread while the job waits: a new street, more homes.
    add_road(city, {{-600.0, 200.0}, {600.0, 200.0}});
    const BuildingId home = city.buildings.add({.centre = {300.0, 212.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = 20, .jobs = 0});
    city.buildings_changed.emit();
    city.households.ensure();
    city.households.arrive(home, 20);
    city.households.match_all();
    gate.open();
    flows->ensure_fresh();  // adopts the job, then assigns the edited city at once
    EXPECT_FALSE(flows->assigning());
    EXPECT_EQ(flows->assigns, 2);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], table(at_start));  // the job's
    EXPECT_NE(published[1], published[0]);
    EXPECT_EQ(published[1], table(TrafficDemand::build(city)));
}

// A job begun before the roads are replaced wholesale (an undo, a redo, a
// load, a new city) is dropped when it finishes, never adopted, and the live
// vehicles leave the replaced roads at once: the replaced graph's ids may name
// other roads. The walkers and bus riders of their trip table go with them
// (the money phase would count them before the next assignment). One begun
// before an ordinary edit is adopted as it is.
TEST(CityFlowsReplacedRoads, AJobBegunOnReplacedRoadsIsDroppedNeverAdopted) {
    using Step = std::function<void(City&, CityHistory&, CitySnapshot&)>;
    struct Case {
        const char* what;
        Step before_job;
        Step while_it_runs;
        bool adopted;
    };
    const Step street = [](City& city, CityHistory& history, CitySnapshot& saved) {
        saved = city.snapshot();
        ASSERT_TRUE(history.run([&] { return city.add_road(Line{{-600.0, 200.0}, {600.0, 200.0}}); }).ok);
    };
    const std::vector<Case> cases{
        {"an edit", street, [](City& city, CityHistory&, CitySnapshot&) { add_road(city, {{-600.0, -200.0}, {600.0, -200.0}}); }, true},
        {"an undo", street, [](City&, CityHistory& history, CitySnapshot&) { ASSERT_TRUE(history.undo()); }, false},
        {"a redo",
         [&](City& city, CityHistory& history, CitySnapshot& saved) {
             street(city, history, saved);
             ASSERT_TRUE(history.undo());
         },
         [](City&, CityHistory& history, CitySnapshot&) { ASSERT_TRUE(history.redo()); }, false},
        {"a load", street, [](City& city, CityHistory&, CitySnapshot& saved) { ASSERT_TRUE(city.restore(saved)) << city.restore_error(); }, false},
        {"a new city", street, [](City& city, CityHistory&, CitySnapshot&) { city.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        City city;
        build_commuters(city, true);
        CityHistory history(city);
        CitySnapshot saved;
        engine::WorkerPool pool(1);
        CityFlows flows(city, &pool);
        c.before_job(city, history, saved);
        ASSERT_TRUE(flows.assign().ok);
        flows.follow_camera({0.0, 0.0}, 360.0);
        flows.advance(2.0);
        ASSERT_GT(flows.vehicle_count(), 0u);
        Gate gate;
        flows.threaded = true;
        flows.job_body = gate.body();
        city.households.changed.emit();
        for (int i = 0; i < CityFlows::ASSIGN_EVERY && !flows.assigning(); ++i) flows.tick();
        ASSERT_TRUE(flows.assigning());
        const std::int64_t assigns = flows.assigns;
        // What the last trip table left: walkers and a bus line's riders.
        city.walk.walkers = 12.0;
        city.walk.transit.emplace();

        c.while_it_runs(city, history, saved);
        flows.advance(0.25);
        EXPECT_EQ(flows.vehicle_count() > 0, c.adopted);
        EXPECT_EQ(city.walk.walkers > 0.0, c.adopted);
        EXPECT_EQ(city.walk.transit.has_value(), c.adopted);
        gate.open();
        pool.wait_all();
        EXPECT_EQ(flows.tick(), c.adopted);
        EXPECT_FALSE(flows.assigning());
        EXPECT_EQ(flows.assigns, assigns + (c.adopted ? 1 : 0));
        EXPECT_EQ(city.traffic != nullptr, c.adopted);
        // The roads there are get their assignment all the same.
        EXPECT_TRUE(flows.dirty);
        flows.ensure_fresh();
        ASSERT_NE(city.traffic, nullptr);
        EXPECT_EQ(table(flows.demand), table(TrafficDemand::build(city)));
    }
}

// The flow hash and where the live vehicles are after a few seconds.
std::pair<std::uint64_t, std::vector<glm::dvec3>> run_vehicles(CityFlows& flows) {
    flows.follow_camera({0.0, 0.0}, 360.0);
    for (int i = 0; i < 20; ++i) flows.advance(1.0);
    return {flows.traffic->get_flow_hash(), flows.state.positions};
}

TEST_F(CityFlowsTest, ThreadedAndUnthreadedGiveTheSameFlows) {
    flows->assign();
    const std::uint64_t unthreaded = city.traffic->get_flow_hash();
    City other;
    build_commuters(other);
    CityFlows threaded_flows(other, &pool);
    threaded_flows.threaded = true;
    threaded_flows.tick();
    pool.wait_all();
    ASSERT_TRUE(threaded_flows.tick());
    EXPECT_EQ(other.traffic->get_flow_hash(), unthreaded);
}

// A job's traffic object keeps its speeds, capacities and junction rules from
// job to job and is given them again only when they changed: after each
// change the next job must give the flows an assignment on the main thread
// gives after the same history.
TEST(CityFlowsLimits, AJobTakesTheLimitsThatChangedSinceTheLastJob) {
    struct Change {
        const char* what;
        std::function<void(City&, CityFlows&)> apply;
    };
    const auto middle = [](City& c) { return c.nodes_near({0.0, 0.0}, 1.0).front(); };
    const std::vector<Change> changes = {
        {"nothing", [](City&, CityFlows&) {}},
        {"the main street widened",
         [](City& c, CityFlows&) {
             for (const knotwork::SegmentId id : c.segments_near({-300.0, 0.0}, 5.0)) {
                 ASSERT_TRUE(c.upgrade_segment(id, "road4").ok);
             }
         }},
        {"lane arrows at the crossing",
         [middle](City& c, CityFlows&) {
             const knotwork::NodeId node = middle(c);
             const knotwork::SegmentId arm = c.node_segments(node).front();
             ASSERT_TRUE(c.junction_controls.set_lane_arrows(
                 node, arm, std::vector<std::string>(static_cast<std::size_t>(c.junction_controls.lanes_in(node, arm)), "L")));
         }},
        {"no junction rules", [](City&, CityFlows& f) { f.node_rules = nullptr; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        engine::WorkerPool pool(1);
        std::uint64_t hashes[2] = {0, 0};
        for (const bool threaded : {false, true}) {
            City city;
            build_commuters(city);
            CityFlows flows(city, &pool);
            flows.threaded = threaded;
            // Started at once when threaded and adopted once done, until
            // nothing more is due (the households' first sync marks a change).
            const auto fresh = [&] {
                for (int round = 0; round < 4 && !flows.make_fresh(); ++round) pool.wait_all();
                ASSERT_TRUE(flows.make_fresh());
            };
            fresh();
            change.apply(city, flows);
            city.changed.emit();
            fresh();
            ASSERT_NE(city.traffic, nullptr);
            hashes[threaded] = city.traffic->get_flow_hash();
        }
        EXPECT_EQ(hashes[1], hashes[0]);
    }
}

TEST(CityFlowsReset, TheSameCityGivesTheSameFlowsAfterANewCityOrALoad) {
    engine::WorkerPool pool(1);
    City fresh;
    fresh.growth_seed = 5;
    build_commuters(fresh);
    CityFlows fresh_flows(fresh, &pool);
    fresh_flows.assign();
    const auto want = run_vehicles(fresh_flows);
    ASSERT_FALSE(want.second.empty());

    // Another city with another seed and its own history, threaded and not;
    // then the first city again as a new game would make it.
    City city;
    city.growth_seed = 9;
    build_commuters(city);
    add_road(city, {{-600.0, 200.0}, {600.0, 200.0}});
    CityFlows flows(city, &pool);
    flows.assign();
    run_vehicles(flows);
    flows.threaded = true;
    city.changed.emit();
    flows.ensure_fresh();
    flows.tick();
    city.clear();
    city.growth_seed = 5;
    build_commuters(city);
    flows.reset();
    EXPECT_EQ(city.traffic, nullptr);
    EXPECT_TRUE(flows.dirty);
    flows.ensure_fresh();
    EXPECT_EQ(run_vehicles(flows), want);
}

TEST_F(CityFlowsTest, RefusedNodeRulesAreLoggedAndCleared) {
    engine::LogCapture log;
    flows->node_rules = [] { return nlohmann::ordered_json::array(); };
    EXPECT_TRUE(flows->assign().ok);
    EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "CityFlows: node rules"));
    log.clear();
    flows->node_rules = [] { return nlohmann::ordered_json::object(); };
    EXPECT_TRUE(flows->assign().ok);
    EXPECT_EQ(log.count(engine::Log::Level::ERROR), 0u);
}

TEST_F(CityFlowsTest, TheJunctionControlsRulesReachTheAssignment) {
    const knotwork::NodeId node = city.nodes_near({0.0, 0.0}, 1.0).front();
    const knotwork::SegmentId arm = city.node_segments(node).front();
    const std::vector<std::string> arrows(static_cast<std::size_t>(city.junction_controls.lanes_in(node, arm)), "LS");
    ASSERT_FALSE(arrows.empty());
    ASSERT_TRUE(city.junction_controls.set_lane_arrows(node, arm, arrows));
    ASSERT_TRUE(flows->node_rules);
    const nlohmann::ordered_json rules = flows->node_rules();
    EXPECT_EQ(rules, CityFlows::junction_rules(city));
    ASSERT_TRUE(rules.contains(std::to_string(node.value())));
    EXPECT_EQ(rules[std::to_string(node.value())], city.junction_controls.traffic_rules().at(node));
    engine::LogCapture log;
    EXPECT_TRUE(flows->assign().ok);
    EXPECT_EQ(log.count(engine::Log::Level::ERROR), 0u);
}

TEST_F(CityFlowsTest, TheClockTicksItInPhase12) {
    CitySim sim(city);
    sim.flows = flows.get();
    sim.tick();
    EXPECT_EQ(flows->assigns, 1);
    EXPECT_NE(city.traffic, nullptr);
}

// Run under ThreadSanitizer (preset tsan): the job shares nothing mutable
// with the main thread, whatever the main thread does meanwhile.
TEST_F(CityFlowsTest, EditsOnTheMainThreadWhileJobsRun) {
    flows->threaded = true;
    flows->follow_camera({0.0, 0.0}, 300.0);
    int started = 0;
    for (int round = 0; round < 4; ++round) {
        flows->dirty = true;
        while (!flows->assigning()) flows->tick();
        ++started;
        // Roads, buildings, households and the city's own walk change while
        // the job runs; the main traffic object keeps animating.
        const std::int64_t street = add_road(city, {{-600.0, 100.0 + 40.0 * round}, {600.0, 100.0 + 40.0 * round}});
        const BuildingId home =
            city.buildings.add({.centre = {-500.0, 112.0 + 40.0 * round}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = City::RESIDENTIAL, .style = 0, .homes = 10, .jobs = 0});
        city.buildings_changed.emit();
        city.households.ensure();
        city.households.arrive(home, 10);
        city.households.match_all();
        TrafficDemand::build(city);
        flows->advance(1.0);
        flows->levels();
        if (round % 2 == 1) {
            EXPECT_TRUE(city.remove_segment(knotwork::SegmentId(street)).ok);
        }
        while (flows->assigning()) flows->tick();
    }
    EXPECT_EQ(started, 4);
    EXPECT_EQ(flows->assigns, 4);
    ASSERT_NE(city.traffic, nullptr);
    EXPECT_TRUE(city.traffic->is_assigned());
}

// ---------------------------------------------------------------- the live region

TEST(CityFlowsRegion, LineInRect) {
    const PlanRect r{{0.0, 0.0}, {10.0, 10.0}};
    struct Case {
        const char* what;
        Line line;
        bool in;
    };
    const Case cases[] = {
        {"a vertex inside", {{5.0, 5.0}, {50.0, 50.0}}, true},
        {"a vertex on a lower edge", {{0.0, 5.0}, {-5.0, 5.0}}, true},
        {"a vertex on an upper edge only touches it", {{10.0, 5.0}, {15.0, 5.0}}, true},
        {"crossing straight through", {{-5.0, 5.0}, {15.0, 5.0}}, true},
        {"cutting a corner", {{-1.0, 2.0}, {2.0, -1.0}}, true},
        {"passing by", {{-5.0, 12.0}, {15.0, 12.0}}, false},
        {"one point outside", {{20.0, 20.0}}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CityFlows::line_in_rect(c.line, r), c.in) << c.what;
}

TEST_F(CityFlowsTest, TheCameraSetsAndClearsTheSquare) {
    EXPECT_FALSE(flows->follow_camera({0.0, 0.0}, 500.0));  // no square to clear
    EXPECT_TRUE(flows->follow_camera({0.0, 0.0}, 30.0));
    EXPECT_EQ(flows->region_rect(), (PlanRect{{-60.0, -60.0}, {60.0, 60.0}}));
    EXPECT_FALSE(flows->follow_camera({8.0, 0.0}, 33.0));  // under 15 % moved and zoomed
    EXPECT_TRUE(flows->follow_camera({10.0, 0.0}, 30.0));
    EXPECT_EQ(flows->region_rect(), (PlanRect{{-50.0, -60.0}, {70.0, 60.0}}));
    EXPECT_TRUE(flows->follow_camera({10.0, 0.0}, 40.0));  // a 33 % zoom
    EXPECT_TRUE(flows->follow_camera({10.0, 0.0}, 500.0));
    EXPECT_TRUE(flows->region_rect().empty());
    EXPECT_FALSE(flows->follow_camera({10.0, 0.0}, 500.0));
    EXPECT_FALSE(flows->follow_camera({0.0, 0.0}, 1000.0));  // never a square
    EXPECT_TRUE(flows->follow_camera({0.0, 0.0}, 400.0));
    EXPECT_EQ(flows->region_rect(), (PlanRect{{-360.0, -360.0}, {360.0, 360.0}}));
}

TEST_F(CityFlowsTest, TheRegionTakesTheNearestSegmentsWithinTheBudget) {
    // Before any assignment: no region, nothing moves.
    EXPECT_TRUE(flows->follow_camera({-300.0, 0.0}, 200.0));
    EXPECT_TRUE(flows->traffic->get_region().empty());
    EXPECT_EQ(flows->advance(1.0), 0);
    EXPECT_EQ(flows->vehicle_count(), 0u);
    EXPECT_TRUE(flows->vehicle_mix().empty());

    flows->assign();
    const std::vector<knotwork::SegmentId> region = flows->traffic->get_region();
    ASSERT_FALSE(region.empty());
    const PlanRect rect = flows->region_rect();
    // Nearest first: with a tiny budget only the nearest segment is taken.
    const std::vector<knotwork::SegmentId> one = flows->region_segments(rect, 1e-9);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GT(flows->expected_vehicles(one.front()), 1e-9);  // more than the budget, taken all the same
    std::vector<knotwork::SegmentId> all;
    for (const knotwork::SegmentId id : city.segment_ids()) {
        if (CityFlows::line_in_rect(city.segment_line(id), rect)) all.push_back(id);
    }
    EXPECT_EQ(flows->region_segments(rect, 1e12), all);
    EXPECT_TRUE(std::is_sorted(region.begin(), region.end()));

    flows->advance(5.0);
    EXPECT_EQ(flows->vehicle_count(), flows->state.ids.size());
    // Segments without flow either way are left out of the mix.
    const auto mix = flows->vehicle_mix();
    for (const auto& [id, m] : mix) {
        const auto f = flows->traffic->get_segment_flow(id);
        ASSERT_TRUE(f);
        EXPECT_GT(f->forward.flow + f->backward.flow, 0.0);
        EXPECT_EQ(m.truck_share, 0.0);  // commuters drive cars only
    }
    EXPECT_FALSE(mix.empty());
}

TEST_F(CityFlowsTest, TooManyVehiclesShrinkTheFill) {
    flows->assign();
    flows->follow_camera({0.0, 0.0}, 360.0);
    flows->max_vehicles = 0;
    double fill = flows->fill();
    for (int i = 0; i < 40 && flows->vehicle_count() == 0; ++i) flows->advance(5.0);
    ASSERT_GT(flows->vehicle_count(), 0u);
    EXPECT_LT(flows->fill(), fill);
    for (int i = 0; i < 100; ++i) flows->advance(1.0);
    EXPECT_GE(flows->fill(), CityFlows::MIN_FILL * CityFlows::FILL_SHRINK);
    fill = flows->fill();
    flows->assign();  // a new assignment fills the budget's share again
    EXPECT_EQ(flows->fill(), CityFlows::FILL);
    EXPECT_LT(fill, CityFlows::FILL);
}

}  // namespace
}  // namespace quarrow
