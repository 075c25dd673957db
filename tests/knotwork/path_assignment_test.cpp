#include "knotwork/path_assignment.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "knotwork/junction_delay.hpp"
#include "tests/support/tntp/grid_network.hpp"
#include "tests/support/tntp/tntp_reader.hpp"

namespace knotwork {
namespace {

using quarrow::testing::TntpReader;

// Reads a network of the shared test collection, or skips the test.
#define READ_OR_SKIP(var, folder)                                                        \
    const std::filesystem::path dir_##var = TntpReader::data_dir();                     \
    if (dir_##var.empty()) GTEST_SKIP() << "shared test data not found beside the repo"; \
    TntpReader::Case var = TntpReader::read(dir_##var / "tntp" / folder);                \
    if (!var.error.empty()) GTEST_SKIP() << var.error;

PathAssignment::Options to_gap(double gap, int threads = 0) {
    PathAssignment::Options o;
    o.target_gap = gap;
    o.threads = threads;
    return o;
}

TEST(PathAssignmentTest, SiouxFallsReachesTheBestKnownFlows) {
    READ_OR_SKIP(sf, "SiouxFalls");
    ASSERT_EQ(sf.network.link_count(), 76u);
    PathAssignment solver;
    const PathAssignment::Report r = solver.solve(sf.network, to_gap(1e-6));
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.converged);
    EXPECT_LE(r.gap, 1e-6);
    EXPECT_EQ(r.unrouted_rows, 0u);
    // The gap is the one of the flows handed back.
    EXPECT_NEAR(PathAssignment::relative_gap(sf.network, solver.link_volume()), r.gap, 1e-9);
    for (size_t l = 0; l < sf.network.link_count(); ++l) {
        const double best = sf.best_flow[l];
        EXPECT_NEAR(solver.link_volume()[l], best, 1e-3 * best) << "link " << l;
    }
}

// Passes far from the target move flows while their searches still run;
// one whose gap turns out at the target all the same (Anaheim's sixth, to
// 1e-6, drops from 1.3e-5 to 8e-7) must not end the solve on flows it no
// longer holds: the gap reported is always the one of the flows handed back.
TEST(PathAssignmentTest, EveryTargetReportsTheGapOfTheFlowsHandedBack) {
    READ_OR_SKIP(an, "Anaheim");
    for (const double target : {1e-3, 1e-4, 1e-5, 1e-6}) {
        PathAssignment solver;
        const PathAssignment::Report r = solver.solve(an.network, to_gap(target));
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_TRUE(r.converged) << target;
        EXPECT_LE(r.gap, target);
        EXPECT_NEAR(PathAssignment::relative_gap(an.network, solver.link_volume()), r.gap, 1e-3 * target) << target;
    }
}

TEST(PathAssignmentTest, AnaheimFlowsMatchTheBestKnownOnAverage) {
    READ_OR_SKIP(an, "Anaheim");
    ASSERT_EQ(an.network.link_count(), 914u);
    PathAssignment solver;
    const PathAssignment::Report r = solver.solve(an.network, to_gap(1e-5));
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.converged);
    EXPECT_LE(r.gap, 1e-5);
    double off = 0.0;
    double total = 0.0;
    for (size_t l = 0; l < an.network.link_count(); ++l) {
        off += std::abs(solver.link_volume()[l] - an.best_flow[l]);
        total += an.best_flow[l];
    }
    EXPECT_LT(off / total, 0.01);
}

TEST(PathAssignmentTest, ZonesAreNotPassedThrough) {
    // 0 -> 1 -> 2 is short but 1 is a zone; the long way round must be taken.
    AssignmentNetwork n;
    n.node_count = 4;
    n.pce = {1.0};
    n.no_through = {0, 1, 0, 0};
    n.add_link(0, 1, 1.0, 1000.0);
    n.add_link(1, 2, 1.0, 1000.0);
    n.add_link(0, 3, 5.0, 1000.0);
    n.add_link(3, 2, 5.0, 1000.0);
    n.add_demand(0, 2, 0, 100.0);
    n.add_demand(0, 1, 0, 10.0);
    PathAssignment solver;
    const auto r = solver.solve(n, to_gap(1e-9));
    EXPECT_EQ(r.routed_rows, 2u);
    EXPECT_DOUBLE_EQ(solver.link_volume()[0], 10.0);
    EXPECT_DOUBLE_EQ(solver.link_volume()[1], 0.0);
    EXPECT_DOUBLE_EQ(solver.link_volume()[2], 100.0);
}

TEST(PathAssignmentTest, BadRowsAreLeftUnroutedAndLoadNothing) {
    AssignmentNetwork n;
    n.node_count = 3;
    n.pce = {1.0};
    n.add_link(0, 1, 1.0, 100.0);
    n.add_demand(0, 1, 0, 50.0);                                       // fine
    n.add_demand(0, 7, 0, 50.0);                                       // unknown node
    n.add_demand(-1, 1, 0, 50.0);                                      // unknown node
    n.add_demand(0, 1, 0, -5.0);                                       // negative
    n.add_demand(0, 1, 0, std::numeric_limits<double>::quiet_NaN());   // NaN
    n.add_demand(0, 1, 0, std::numeric_limits<double>::infinity());    // infinite
    n.add_demand(0, 1, 3, 50.0);                                       // unknown class
    n.add_demand(0, 2, 0, 50.0);                                       // no route
    n.add_demand(0, 1, 0, 0.0);                                        // rate 0: accepted
    n.add_demand(1, 1, 0, 20.0);                                       // same node: accepted
    PathAssignment solver;
    const auto r = solver.solve(n, to_gap(1e-9));
    EXPECT_EQ(r.routed_rows, 3u);
    EXPECT_EQ(r.unrouted_rows, 7u);
    EXPECT_DOUBLE_EQ(r.unrouted_rate, 200.0);
    EXPECT_DOUBLE_EQ(solver.link_volume()[0], 50.0);
    EXPECT_EQ(solver.row_routed(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST(PathAssignmentTest, SharedCapacityWeighsClassesByTheirPce) {
    // Two parallel roads; lorries (pce 2) may use only the first. Cars move
    // to the second until both cost the same.
    AssignmentNetwork n;
    n.node_count = 2;
    n.pce = {1.0, 2.0};
    n.add_link(0, 1, 10.0, 1000.0, 0b11);
    n.add_link(0, 1, 10.0, 1000.0, 0b01);
    n.add_demand(0, 1, 0, 1000.0);
    n.add_demand(0, 1, 1, 300.0);
    PathAssignment solver;
    const auto r = solver.solve(n, to_gap(1e-10));
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(solver.link_volume()[0], solver.link_volume()[1], 1e-3);
    EXPECT_NEAR(solver.link_volume()[0] + solver.link_volume()[1], 1600.0, 1e-6);
    // Per-class flows in vehicles.
    EXPECT_NEAR(solver.class_flow()[0 * 2 + 1], 300.0, 1e-9);
    EXPECT_NEAR(solver.class_flow()[1 * 2 + 1], 0.0, 1e-12);
    EXPECT_NEAR(solver.class_flow()[0 * 2 + 0], 200.0, 1e-3);
}

TEST(PathAssignmentTest, FixedPathsLieUnderTheRoutedFlowsAndNeverMove) {
    // Two equal parallel roads and a long way round; buses (pce 2) keep to
    // the first road whatever it costs, the cars share out around them.
    AssignmentNetwork n;
    n.node_count = 3;
    n.pce = {1.0, 2.0};
    n.add_link(0, 1, 10.0, 1000.0);
    n.add_link(0, 1, 10.0, 1000.0);
    n.add_link(0, 2, 20.0, 1000.0);
    n.add_link(2, 1, 20.0, 1000.0);
    n.add_demand(0, 1, 0, 1000.0);
    const std::vector<int32_t> first{0};
    n.add_fixed_demand(0, 1, 1, 300.0, first);
    n.add_fixed_demand(0, 0, 1, 50.0, std::vector<int32_t>{0, 9});  // an element the network lacks
    n.add_demand(0, 2, 0, 0.0);
    EXPECT_EQ(n.check(), "");
    ASSERT_EQ(n.path_of(1).size(), 1u);
    EXPECT_TRUE(n.path_of(0).empty());
    EXPECT_TRUE(n.path_of(3).empty());
    PathAssignment solver;
    const auto r = solver.solve(n, to_gap(1e-10));
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(solver.row_routed(), (std::vector<uint8_t>{1, 1, 0, 1}));
    // The cars leave the first road to the buses: equal costs on the two roads.
    EXPECT_NEAR(solver.class_flow()[0 * 2 + 1], 300.0, 1e-12);
    EXPECT_NEAR(solver.class_flow()[1 * 2 + 1], 0.0, 1e-12);
    EXPECT_NEAR(solver.link_volume()[0], solver.link_volume()[1], 1e-3);
    EXPECT_NEAR(solver.link_volume()[0], 800.0, 1e-3);
    EXPECT_NEAR(solver.class_flow()[0 * 2 + 0], 200.0, 1e-3);
    // A warm solve keeps the buses where they are.
    const auto again = solver.solve(n, to_gap(1e-10));
    EXPECT_TRUE(again.warm);
    EXPECT_NEAR(solver.class_flow()[0 * 2 + 1], 300.0, 1e-12);
    // A path table that does not fit its rows is the network's fault.
    n.od_path_begin.pop_back();
    EXPECT_NE(n.check(), "");
}

TEST(PathAssignmentTest, SameFlowsOnAnyNumberOfThreads) {
    READ_OR_SKIP(an, "Anaheim");
    // (1e-8: also the moves near equilibrium, which go by their last ones.)
    for (const double gap : {1e-4, 1e-8}) {
        std::vector<std::vector<double>> runs;
        for (const int threads : {1, 2, 0}) {
            PathAssignment solver;
            solver.solve(an.network, to_gap(gap, threads));
            runs.push_back(solver.link_volume());
        }
        EXPECT_EQ(runs[0], runs[1]) << gap;
        EXPECT_EQ(runs[0], runs[2]) << gap;
    }
}

// Near equilibrium, a pair whose two routes differ on a near-flat street
// and a busy one moves little a sweep (the other pairs on the busy street
// undo most of it), and a gap of 1e-8 alone did not tell: four of
// Anaheim's links stood 2 to 66 % off the best-known flows, two of
// Barcelona's about 1 %. Every link whose cost rises with its flow comes
// within 1 % (the others' flows need not be unique).
TEST(PathAssignmentTest, EveryRisingLinkNearTheBestKnownFlowsAtATightGap) {
    for (const char* folder : {"SiouxFalls", "Anaheim", "Barcelona"}) {
        READ_OR_SKIP(c, folder);
        PathAssignment solver;
        const PathAssignment::Report r = solver.solve(c.network, to_gap(1e-8));
        ASSERT_TRUE(r.converged) << folder;
        const AssignmentNetwork& n = c.network;
        for (size_t l = 0; l < n.link_count(); ++l) {
            if (n.alpha[l] <= 0.0 || n.beta[l] <= 0.0 || n.free_time[l] <= 0.0) continue;
            EXPECT_NEAR(solver.link_volume()[l], c.best_flow[l], 0.01 * c.best_flow[l]) << folder << ": " << n.link_name(l);
        }
    }
}

TEST(PathAssignmentTest, WarmStartAfterASmallDemandChangeTakesFewerIterations) {
    READ_OR_SKIP(an, "Anaheim");
    PathAssignment solver;
    const auto cold = solver.solve(an.network, to_gap(1e-5));
    for (size_t r = 0; r < an.network.od_rate.size(); r += 7) an.network.od_rate[r] *= 1.1;
    const auto warm = solver.solve(an.network, to_gap(1e-5));
    EXPECT_TRUE(warm.warm);
    EXPECT_TRUE(warm.converged);
    EXPECT_LT(warm.iterations, cold.iterations);
    PathAssignment fresh;
    const auto again = fresh.solve(an.network, to_gap(1e-5));
    EXPECT_FALSE(again.warm);
    EXPECT_LT(warm.iterations, again.iterations);
}

TEST(PathAssignmentTest, AnyLoadingInSlicesReachesTheBestKnownFlows) {
    READ_OR_SKIP(sf, "SiouxFalls");
    for (const int slices : {1, 2, 4, 7}) {
        PathAssignment::Options o = to_gap(1e-6);
        o.load_slices = slices;
        PathAssignment solver;
        const PathAssignment::Report r = solver.solve(sf.network, o);
        EXPECT_TRUE(r.converged) << slices << " slices";
        EXPECT_GE(r.iterations, slices);
        for (size_t l = 0; l < sf.network.link_count(); ++l) {
            const double best = sf.best_flow[l];
            EXPECT_NEAR(solver.link_volume()[l], best, 1e-3 * best) << slices << " slices, link " << l;
        }
    }
}

TEST(PathAssignmentTest, WarmSweepsBeforeTheFirstSearchSaveSearchPasses) {
    READ_OR_SKIP(sf, "SiouxFalls");
    AssignmentNetwork changed = sf.network;
    for (size_t r = 0; r < changed.od_rate.size(); ++r) changed.od_rate[r] *= r % 2 ? 1.02 : 0.98;
    std::vector<int> passes;
    for (const int sweeps : {0, 2}) {
        PathAssignment::Options o = to_gap(1e-5);
        o.warm_sweeps = sweeps;
        PathAssignment solver;
        solver.solve(sf.network, o);
        const PathAssignment::Report warm = solver.solve(changed, o);
        EXPECT_TRUE(warm.warm);
        EXPECT_TRUE(warm.converged) << sweeps << " sweeps";
        EXPECT_NEAR(PathAssignment::relative_gap(changed, solver.link_volume()), warm.gap, 1e-9);
        passes.push_back(warm.iterations);
    }
    EXPECT_LT(passes[1], passes[0]);
}

// A grid of give-way junctions, n x n nodes 100 m apart, one lane each way:
// the east-west streets are major (straight and right free, left giving way
// to the opposing straight flow), the north-south ones minor (every movement
// giving way to all major flows). The movements of an entry share its lane.
// Every node sends to every other node of the opposite edge.
AssignmentNetwork give_way_grid(int n, double rate) {
    AssignmentNetwork net = quarrow::testing::GridNetwork::two_way(n, n, 7.2, 7.2, 900.0);
    const auto node = [n](int i, int j) { return j * n + i; };
    const auto dir = [&](int32_t l) {
        const int a = net.tail[l], b = net.head[l];
        return std::pair<int, int>{b % n - a % n, b / n - a / n};
    };
    std::vector<std::vector<std::pair<int32_t, double>>> conflicts, shares;
    std::vector<int32_t> into_major;
    for (size_t a = 0; a < net.link_count(); ++a) {
        for (size_t b = 0; b < net.link_count(); ++b) {
            if (net.head[a] != net.tail[b] || net.tail[a] == net.head[b]) continue;
            const auto [ax, ay] = dir(static_cast<int32_t>(a));
            const auto [bx, by] = dir(static_cast<int32_t>(b));
            const bool major = ay == 0;
            const bool left = ax * by - ay * bx > 0;
            AssignmentNetwork::TurnModel m;
            if (!major || left) {
                m.kind = AssignmentNetwork::TurnKind::GIVE_WAY;
                m.critical_gap = major ? 4.1 : 6.5;
                m.follow_up = major ? 2.2 : 4.0;
            }
            net.add_turn(static_cast<int32_t>(a), static_cast<int32_t>(b), true, m);
            into_major.push_back(major && !left ? 1 : 0);
        }
    }
    conflicts.resize(net.turn_count());
    shares.resize(net.turn_count());
    for (size_t t = 0; t < net.turn_count(); ++t) {
        if (net.turn_model[t].kind == AssignmentNetwork::TurnKind::FREE) continue;
        const bool major = dir(net.turn_from[t]).second == 0;
        for (size_t u = 0; u < net.turn_count(); ++u) {
            if (u == t || net.head[net.turn_from[u]] != net.head[net.turn_from[t]]) continue;
            if (net.turn_from[u] == net.turn_from[t]) {
                shares[t].emplace_back(static_cast<int32_t>(u), 1.0);
            } else if (into_major[u] && (!major || dir(net.turn_from[u]).first == -dir(net.turn_from[t]).first)) {
                conflicts[t].emplace_back(static_cast<int32_t>(u), 1.0);
            }
        }
    }
    net.set_conflicts(conflicts);
    net.set_shares(shares);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            net.add_demand(node(i, 0), node(k, n - 1), 0, rate);
            net.add_demand(node(0, i), node(n - 1, k), 0, rate);
        }
    }
    return net;
}

TEST(PathAssignmentTest, GiveWayGridConvergesAndKeepsItsFlowsOnAnyThreadsOrBlocks) {
    const AssignmentNetwork net = give_way_grid(6, 40.0);
    // Block sizes: none, one origin a block (the most blocks), and the default.
    for (const int block : {0, 1, PathAssignment::Options{}.block_origins}) {
        std::vector<std::vector<double>> runs;
        for (const int threads : {1, 2, 0}) {
            PathAssignment::Options o = to_gap(1e-4, threads);
            o.block_origins = block;
            PathAssignment solver;
            const PathAssignment::Report r = solver.solve(net, o);
            ASSERT_TRUE(r.error.empty()) << r.error;
            EXPECT_TRUE(r.converged) << block << " origins a block, " << threads << " threads: gap " << r.gap;
            EXPECT_EQ(r.unrouted_rows, 0u);
            std::vector<double> flows = solver.link_volume();
            flows.insert(flows.end(), solver.turn_volume().begin(), solver.turn_volume().end());
            runs.push_back(std::move(flows));
        }
        EXPECT_EQ(runs[0], runs[1]) << block << " origins a block";
        EXPECT_EQ(runs[0], runs[2]) << block << " origins a block";
    }
}

// A solve whose gap stops falling (a give-way grid loaded past its
// junctions' capacity, which swings about a gap ten times its target for
// hundreds of passes) stops once the stall is seen, with the flows and the
// gap a solve capped at the same passes hands back, on any number of
// threads; one that keeps converging is not stopped.
TEST(PathAssignmentTest, AStalledSolveStopsWithTheFlowsOfThePassItStopsAt) {
    struct Case {
        int size;
        double rate;
        bool stalls;
    };
    const auto flows_of = [](const PathAssignment& solver) {
        std::vector<double> out = solver.link_volume();
        out.insert(out.end(), solver.turn_volume().begin(), solver.turn_volume().end());
        return out;
    };
    for (const Case c : {Case{6, 40.0, false}, Case{6, 80.0, true}}) {
        SCOPED_TRACE(c.rate);
        const AssignmentNetwork net = give_way_grid(c.size, c.rate);
        PathAssignment::Options o = to_gap(1e-4, 1);
        o.max_iterations = 400;
        PathAssignment plain;
        const PathAssignment::Report without = plain.solve(net, o);
        ASSERT_TRUE(without.error.empty()) << without.error;
        EXPECT_FALSE(without.stalled);
        EXPECT_EQ(without.converged, !c.stalls);
        for (const int threads : {1, 0}) {
            PathAssignment::Options stalling = o;
            stalling.threads = threads;
            stalling.stall_passes = 20;
            PathAssignment solver;
            const PathAssignment::Report r = solver.solve(net, stalling);
            EXPECT_EQ(r.stalled, c.stalls) << threads << " threads";
            if (!c.stalls) {
                EXPECT_EQ(r.iterations, without.iterations);
                EXPECT_EQ(flows_of(solver), flows_of(plain));
                continue;
            }
            EXPECT_FALSE(r.converged);
            EXPECT_LT(r.iterations, 100);
            PathAssignment::Options capped = o;
            capped.max_iterations = r.iterations;
            PathAssignment at_cap;
            const PathAssignment::Report cap = at_cap.solve(net, capped);
            EXPECT_EQ(r.gap, cap.gap);
            EXPECT_EQ(flows_of(solver), flows_of(at_cap));
        }
    }
}

// A grid with more turns than one chunk of the per-turn junction work, so that
// the capacities and costs are worked out on several threads at once.
TEST(PathAssignmentTest, LargerGiveWayGridKeepsItsJunctionsOnAnyThreads) {
    const AssignmentNetwork net = give_way_grid(16, 10.0);
    ASSERT_GT(net.turn_count(), 2048u);
    std::vector<std::vector<double>> runs;
    for (const int threads : {1, 2, 0}) {
        PathAssignment solver;
        PathAssignment::Options o = to_gap(1e-9, threads);
        o.max_iterations = 4;  // passes enough for the comparison
        const PathAssignment::Report r = solver.solve(net, o);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(r.iterations, 4);
        std::vector<double> out = solver.turn_volume();
        for (const std::vector<double>* v : {&solver.turn_delay(), &solver.turn_capacity(), &solver.turn_shared()}) {
            out.insert(out.end(), v->begin(), v->end());
        }
        out.push_back(r.gap);
        runs.push_back(std::move(out));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

// One junction: a major straight movement from the west (free), a major left
// from the east giving way to it, and a minor movement from the south giving
// way to both, all leaving by the same exit link. One route a pair, so the
// movements carry their demand.
struct YieldingJunction {
    AssignmentNetwork net;
    AssignmentNetwork::TurnModel left, minor;
    int32_t through_turn = 0, left_turn = 0, minor_turn = 0;

    YieldingJunction(double through, double turning, double from_minor) {
        net.node_count = 5;  // west, east, centre, south, exit
        net.pce = {1.0};
        const int32_t west = net.add_link(0, 2, 10.0, 900.0);
        const int32_t exit = net.add_link(2, 4, 10.0, 1e5);
        const int32_t south = net.add_link(3, 2, 10.0, 900.0);
        const int32_t east = net.add_link(1, 2, 10.0, 1e5);
        left.kind = minor.kind = AssignmentNetwork::TurnKind::GIVE_WAY;
        left.critical_gap = 4.1;
        left.follow_up = 2.2;
        minor.critical_gap = 7.1;
        minor.follow_up = 3.5;
        through_turn = net.add_turn(west, exit, true);
        left_turn = net.add_turn(east, exit, true, left);
        minor_turn = net.add_turn(south, exit, true, minor);
        std::vector<std::vector<std::pair<int32_t, double>>> conflicts(net.turn_count());
        conflicts[left_turn] = {{through_turn, 1.0}};
        conflicts[minor_turn] = {{through_turn, 1.0}, {left_turn, 1.0}};
        net.set_conflicts(conflicts);
        net.add_demand(0, 4, 0, through);
        net.add_demand(1, 4, 0, turning);
        net.add_demand(3, 4, 0, from_minor);
    }
};

TEST(PathAssignmentTest, MovementsYieldToTheFlowThatPassesNotToTheQueueBehindIt) {
    // (major straight, major left): the straight flow is capped by its link
    // (900 an hour), the left by its own gap-acceptance capacity.
    const std::pair<double, double> cases[] = {{300.0, 200.0}, {700.0, 1500.0}, {1200.0, 300.0}, {2700.0, 2000.0}};
    for (const auto& [through, turning] : cases) {
        const YieldingJunction j(through, turning, 40.0);
        PathAssignment solver;
        ASSERT_TRUE(solver.solve(j.net, to_gap(1e-6)).error.empty());
        const double straight = JunctionDelay::throughput(through, 900.0);
        const double left_cap = JunctionDelay::capacity(j.left, straight);
        const double left = JunctionDelay::throughput(turning, left_cap);
        const std::vector<double>& cap = solver.turn_capacity();
        EXPECT_NEAR(cap[j.left_turn], left_cap, 1e-9 * left_cap) << through << " " << turning;
        EXPECT_NEAR(cap[j.minor_turn], JunctionDelay::capacity(j.minor, straight + left), 1e-9 * left_cap)
            << through << " " << turning;
    }
    // Below capacity everything passes: the conflicting flow is the demand.
    const YieldingJunction light(300.0, 200.0, 40.0);
    PathAssignment solver;
    ASSERT_TRUE(solver.solve(light.net, to_gap(1e-6)).error.empty());
    EXPECT_NEAR(solver.turn_capacity()[light.minor_turn], JunctionDelay::capacity(light.minor, 500.0), 1e-9);
    // Past what the major movements can pass, more of their demand takes
    // nothing more from the minor movement.
    const auto minor_capacity = [](double through, double turning) {
        const YieldingJunction j(through, turning, 40.0);
        PathAssignment s;
        EXPECT_TRUE(s.solve(j.net, to_gap(1e-6)).error.empty());
        return s.turn_capacity()[j.minor_turn];
    };
    EXPECT_DOUBLE_EQ(minor_capacity(1500.0, 3000.0), minor_capacity(2700.0, 6000.0));
    EXPECT_LT(minor_capacity(900.0, 300.0), minor_capacity(700.0, 300.0));
}

// A grid of BPR roads between two zones, then the same grid reached through
// constant-cost connectors (b and power 0, one with b 1: 2 x its free time,
// one of capacity 0) and with one road split by a link of free-flow time 0:
// the roads carry the same flows at the same equilibrium.
TEST(PathAssignmentTest, ConstantCostAndZeroTimeLinksReachTheSameEquilibrium) {
    constexpr int SIDE = 4;
    const auto grid = [](bool connectors) {
        AssignmentNetwork n;
        n.pce = {1.0};
        n.node_count = SIDE * SIDE + (connectors ? 3 : 0);
        std::vector<int32_t> roads;
        const auto road = [&](int a, int b, double t) {
            roads.push_back(n.add_link(a, b, t, 600.0));
        };
        for (int j = 0; j < SIDE; ++j) {
            for (int i = 0; i < SIDE; ++i) {
                const int at = j * SIDE + i;
                const double t = 1.0 + 0.1 * ((i * 7 + j * 3) % 5);
                if (i + 1 < SIDE) {
                    if (connectors && at == 5) {
                        // 5 -> 6 through an extra node by a link of no time.
                        const int mid = SIDE * SIDE + 2;
                        road(at, mid, t);
                        n.add_link(mid, at + 1, 0.0, 600.0);
                    } else {
                        road(at, at + 1, t);
                    }
                    road(at + 1, at, t);
                }
                if (j + 1 < SIDE) {
                    road(at, at + SIDE, t);
                    road(at + SIDE, at, t);
                }
            }
        }
        int from = 0;
        int to = SIDE * SIDE - 1;
        if (connectors) {
            const int o = SIDE * SIDE;
            const int d = SIDE * SIDE + 1;
            const int32_t a = n.add_link(o, 0, 3.0, 1.0);
            n.alpha[a] = 0.0;
            n.beta[a] = 0.0;
            const int32_t b = n.add_link(to, d, 1.5, 0.0);
            n.alpha[b] = 1.0;  // (v / c)^0 = 1: 1.5 x 2 at any flow
            n.beta[b] = 0.0;
            from = o;
            to = d;
        }
        n.add_demand(from, to, 0, 2500.0);
        n.add_demand(SIDE - 1, SIDE * (SIDE - 1), 0, 1200.0);
        return std::pair{n, roads};
    };
    const auto [plain, plain_roads] = grid(false);
    const auto [with, with_roads] = grid(true);
    ASSERT_TRUE(with.check().empty()) << with.check();
    PathAssignment a;
    PathAssignment b;
    const auto ra = a.solve(plain, to_gap(1e-9, 1));
    const auto rb = b.solve(with, to_gap(1e-9, 1));
    ASSERT_TRUE(ra.error.empty() && rb.error.empty()) << ra.error << rb.error;
    EXPECT_TRUE(ra.converged && rb.converged);
    ASSERT_EQ(plain_roads.size(), with_roads.size());
    for (size_t k = 0; k < plain_roads.size(); ++k) {
        EXPECT_NEAR(a.link_volume()[plain_roads[k]], b.link_volume()[with_roads[k]], 1e-3) << "road " << k;
    }
    EXPECT_DOUBLE_EQ(b.link_time()[b.link_time().size() - 2], 3.0);
    EXPECT_DOUBLE_EQ(b.link_time().back(), 3.0);
}

// Only negative or non-finite parameters are refused, the link named by its
// end nodes; constant-cost links and links of no time are valid.
TEST(PathAssignmentTest, RefusesOnlyNegativeOrNonFiniteParametersNamingTheLink) {
    struct Case {
        const char* what;
        double time, capacity, alpha, beta, fixed;
        bool valid;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"BPR", 1.0, 100.0, 0.15, 4.0, 0.0, true},
        {"power 0", 1.0, 100.0, 0.15, 0.0, 0.0, true},
        {"b 0", 1.0, 100.0, 0.0, 4.0, 0.0, true},
        {"no time", 0.0, 100.0, 0.15, 4.0, 0.0, true},
        {"power below 1", 1.0, 100.0, 0.15, 0.5, 0.0, true},
        {"constant, no capacity", 1.0, 0.0, 0.0, 0.0, 0.0, true},
        {"a toll", 1.0, 100.0, 0.15, 4.0, 2.0, true},
        {"negative time", -1.0, 100.0, 0.15, 4.0, 0.0, false},
        {"infinite time", inf, 100.0, 0.15, 4.0, 0.0, false},
        {"negative capacity", 1.0, -100.0, 0.15, 4.0, 0.0, false},
        {"capacity nan", 1.0, nan, 0.15, 4.0, 0.0, false},
        {"no capacity, rising time", 1.0, 0.0, 0.15, 4.0, 0.0, false},
        {"negative b", 1.0, 100.0, -0.15, 4.0, 0.0, false},
        {"power nan", 1.0, 100.0, 0.15, nan, 0.0, false},
        {"power infinite", 1.0, 100.0, 0.15, inf, 0.0, false},
        {"negative toll", 1.0, 100.0, 0.15, 4.0, -1.0, false},
    };
    for (const Case& c : cases) {
        AssignmentNetwork n;
        n.node_count = 3;
        n.pce = {1.0};
        n.add_link(0, 1, 1.0, 100.0);
        const int32_t l = n.add_link(1, 2, c.time, c.capacity);
        n.alpha[l] = c.alpha;
        n.beta[l] = c.beta;
        if (c.fixed != 0.0) n.fixed_cost = {0.0, c.fixed};
        n.add_demand(0, 2, 0, 50.0);
        PathAssignment solver;
        const PathAssignment::Report r = solver.solve(n, to_gap(1e-8, 1));
        if (c.valid) {
            EXPECT_TRUE(r.error.empty()) << c.what << ": " << r.error;
            EXPECT_TRUE(r.converged) << c.what;
            EXPECT_DOUBLE_EQ(solver.link_volume()[1], 50.0) << c.what;
            EXPECT_TRUE(std::isfinite(solver.link_time()[1])) << c.what;
        } else {
            EXPECT_NE(r.error.find("link 1 (node 1 to node 2)"), std::string::npos) << c.what << ": " << r.error;
            EXPECT_FALSE(r.converged) << c.what;
        }
    }
}

// Inputs that pass every range check but whose costs leave the doubles (as
// fuzzing found): the check refuses them, or the solve reports the failure;
// never a converged solve with a time, flow or gap that is not finite.
TEST(PathAssignmentTest, CostsThatCouldOverflowAreNeverASuccess) {
    struct Case {
        const char* what;
        double time, capacity, alpha, beta, rate;
        bool refused;
    };
    const Case cases[] = {
        {"huge power", 1.0, 10.0, 0.15, 1e6, 100.0, true},
        {"tiny capacity", 1.0, 1e-300, 0.15, 4.0, 100.0, true},
        {"huge capacity and demand", 1.0, 1e300, 0.15, 4.0, 1e300, true},
        {"huge b", 1.0, 10.0, 1e308, 4.0, 100.0, true},
        {"huge time", 1e308, 10.0, 0.15, 4.0, 100.0, true},
        {"huge demand", 1.0, 10.0, 0.15, 4.0, 1e300, true},
        {"huge time, constant", 1e308, 10.0, 1e10, 0.0, 100.0, true},
        {"steep but finite", 1.0, 10.0, 0.15, 80.0, 100.0, false},
    };
    for (const Case& c : cases) {
        AssignmentNetwork n;
        n.node_count = 2;
        n.pce = {1.0};
        n.add_link(0, 1, c.time, c.capacity);
        const int32_t b = n.add_link(0, 1, c.time, c.capacity);
        n.alpha[0] = n.alpha[b] = c.alpha;
        n.beta[0] = n.beta[b] = c.beta;
        n.add_demand(0, 1, 0, c.rate);
        PathAssignment solver;
        const PathAssignment::Report r = solver.solve(n, to_gap(1e-6, 1));
        EXPECT_EQ(!r.error.empty(), c.refused) << c.what << ": " << r.error;
        if (!r.error.empty()) {
            EXPECT_FALSE(r.converged) << c.what;
            continue;
        }
        EXPECT_TRUE(std::isfinite(r.gap)) << c.what;
        for (size_t l = 0; l < 2; ++l) {
            EXPECT_TRUE(std::isfinite(solver.link_volume()[l]) && std::isfinite(solver.link_time()[l])) << c.what;
        }
    }
}

TEST(PathAssignmentTest, RefusesAnInconsistentNetwork) {
    AssignmentNetwork n;
    n.node_count = 2;
    n.pce = {1.0};
    n.add_link(0, 5, 1.0, 10.0);
    PathAssignment solver;
    EXPECT_FALSE(solver.solve(n, {}).error.empty());
    n.head[0] = 1;
    n.capacity[0] = 0.0;
    EXPECT_FALSE(solver.solve(n, {}).error.empty());
}

}  // namespace
}  // namespace knotwork
