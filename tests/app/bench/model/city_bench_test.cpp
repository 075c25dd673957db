#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bench/model/city_bench.hpp"
#include "app/city/save/city_save.hpp"
#include "app/transit/city_lines.hpp"
#include "engine/core/user_data.hpp"
#include "app/economy/city_demand.hpp"
#include "knotwork/city_traffic.hpp"
#include "tests/support/user_data_sandbox.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

TEST(CityBenchFigures, PeoplePerHomeStatsMedianAndMemory) {
    EXPECT_DOUBLE_EQ(CityBench::people_per_home(), 2.15);

    std::vector<double> one_to_twenty;
    for (int i = 1; i <= 20; ++i) one_to_twenty.push_back(i);
    const Json s = CityBench::stats(one_to_twenty);
    EXPECT_DOUBLE_EQ(s["mean_ms"].get<double>(), 10.5);
    EXPECT_DOUBLE_EQ(s["p95_ms"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(s["max_ms"].get<double>(), 20.0);
    EXPECT_EQ(CityBench::stats({}), (Json{{"mean_ms", 0.0}, {"p95_ms", 0.0}, {"max_ms", 0.0}}));

    const std::vector<Json> runs{{{"ms", 3.0}, {"n", 7}, {"name", "a"}},
                                 {{"ms", 1.0}, {"n", 9}, {"name", "b"}},
                                 {{"ms", 2.0}, {"n", 8}, {"name", "c"}}};
    const Json m = CityBench::median_of(runs);
    EXPECT_DOUBLE_EQ(m["ms"].get<double>(), 2.0);
    EXPECT_TRUE(m["n"].is_number_integer());
    EXPECT_EQ(m["n"], 8);
    EXPECT_EQ(m["name"], "a");
    EXPECT_TRUE(CityBench::median_of({}).empty());

    // Without a process status file both figures are 0.
    const Json none = CityBench::memory_from_status("", 1.5);
    EXPECT_EQ(none["rss_mb"], 0.0);
    EXPECT_EQ(none["peak_rss_mb"], 0.0);
    const Json some = CityBench::memory_from_status("Name:\tq\nVmHWM:\t  204800 kB\nVmRSS:\t  102400 kB\n", 1.5);
    EXPECT_DOUBLE_EQ(some["rss_mb"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(some["peak_rss_mb"].get<double>(), 200.0);
    EXPECT_GT(CityBench::memory()["rss_mb"].get<double>(), 0.0);
    EXPECT_GE(CityBench::calibrate(), 0.0);
}

// The grid's size follows the population; from 50,000 people the grid is
// as wide as the city's land allows, and it moves east so that the coal
// plants west of it stand on that land.
TEST(CityBenchGrid, SizesAndThePlantColumnOnTheLand) {
    struct Case {
        std::int64_t people;
        std::int64_t homes;
        int columns;
        int rows;
    };
    for (const Case c : {Case{25000, 11628, 12, 35}, Case{50000, 23256, 13, 40}}) {
        SCOPED_TRACE(c.people);
        CityBench bench;
        const Json s = bench.generate(c.people);
        EXPECT_EQ(bench.homes_wanted(), c.homes);
        EXPECT_EQ(bench.grid().columns, c.columns);
        EXPECT_EQ(bench.grid().rows, c.rows);
        EXPECT_GE(s["population"].get<std::int64_t>(), c.people);
        ASSERT_GT(bench.plants(), 0);
        for (const FacilityStore::Footprint& f : bench.city->utilities.footprints()) {
            // Half the box across x and y, the depth running along the front.
            const double rx = (std::abs(f.front.x) * f.size.y + std::abs(f.front.y) * f.size.x) / 2.0;
            const double ry = (std::abs(f.front.y) * f.size.y + std::abs(f.front.x) * f.size.x) / 2.0;
            EXPECT_GE(f.centre.x - rx, -City::MAP_HALF - 1e-9);
            EXPECT_GE(f.centre.y - ry, -City::MAP_HALF - 1e-9);
            EXPECT_LE(f.centre.y + ry, City::MAP_HALF + 1e-9);
        }
        EXPECT_LE(bench.grid().west + bench.grid().width(), City::MAP_HALF);
    }
}

// The 25,000-person city as the benchmark scene builds it: its counts, the
// jobs for its workers, powered, two bus lines of six buses, and the same
// city from the same seed.
TEST(CityBenchCity, TwentyFiveThousandPeople) {
    CityBench bench;
    const Json s = bench.generate(25000);
    const double w = bench.grid().width();
    EXPECT_DOUBLE_EQ(w, 1800.0);
    EXPECT_DOUBLE_EQ(bench.grid().height(), 1750.0);
    EXPECT_DOUBLE_EQ(bench.grid().west, -900.0);

    const std::int64_t people = s["population"];
    EXPECT_GE(people, 25000);
    EXPECT_LT(people, 25000 + 200);
    EXPECT_EQ(s["segments"].get<std::int64_t>() > 0, true);
    EXPECT_EQ(s["nodes"], 13 * 36);
    for (const char* stage : CityBench::STAGES) EXPECT_TRUE(s["ms"].contains(stage)) << stage;
    EXPECT_GE(s["density"]["residential"].get<double>(), 1.0);

    // Jobs for the workers in both job zones, on the east tenth for industry.
    const auto workers = static_cast<double>(bench.city->households.workforce());
    std::int64_t shops = 0;
    std::int64_t works = 0;
    const double east = bench.grid().west + 0.9 * w;
    for (std::size_t r = 0; r < bench.city->buildings.count(); ++r) {
        const City::Zone z = bench.city->buildings.zone[r];
        if (z == City::COMMERCIAL) shops += bench.city->buildings.jobs[r];
        if (z == City::INDUSTRIAL) {
            works += bench.city->buildings.jobs[r];
            EXPECT_GT(bench.city->buildings.centre[r].x, east - 20.0);
        }
    }
    EXPECT_GE(shops, static_cast<std::int64_t>(std::ceil(workers * CityDemand::COMMERCIAL_SHARE)));
    EXPECT_GE(works, static_cast<std::int64_t>(std::ceil(workers * CityDemand::INDUSTRIAL_SHARE)));
    EXPECT_GT(bench.city->households.employed(), 0);

    // Enough power for every building, and no building under a plant or
    // the garage.
    EXPECT_GT(bench.plants(), 0);
    EXPECT_EQ(bench.city->power.totals().unpowered, 0);
    const CityBuildings& b = bench.city->buildings;
    for (const FacilityStore::Footprint& f : bench.city->utilities.footprints()) {
        for (std::size_t r = 0; r < b.count(); ++r) {
            EXPECT_FALSE(CityPlots::overlap(f.centre, f.front, f.size, glm::dvec2(b.centre[r]), glm::dvec2(b.front[r]),
                                            glm::dvec2(b.size[r])))
                << "a building at " << b.centre[r].x << ", " << b.centre[r].y << " under a facility at " << f.centre.x
                << ", " << f.centre.y;
        }
    }

    // Two lines of six buses, with their stops.
    ASSERT_EQ(bench.lines().size(), 2u);
    for (const std::int64_t id : bench.lines()) {
        const CityLines::Line* line = bench.city->lines.get_line(id);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->buses, CityBench::BUSES);
        EXPECT_GE(line->stops.size(), 2u);
    }

    // The same seed gives the same city, byte for byte (both saves written
    // with one time of saving).
    CityBench again;
    (void)again.generate(25000);
    constexpr std::int64_t saved = 1767225600;
    EXPECT_EQ(CitySave::to_text(*bench.city, &bench.sim, {}, saved), CitySave::to_text(*again.city, &again.sim, {}, saved));
}

// Once the clock runs past the decline's two months: the benchmark's own
// city has power only, so waste piles up in every building and nearly all
// are abandoned; the served city keeps its buildings (a few of the job
// zones' heaviest may still lack collection) and grows, its sites opening
// and finishing.
TEST(CityBenchCity, ServedKeepsItsBuildingsAndGrows) {
    struct Case {
        bool served;
        double most_abandoned;  // share of the buildings
        double least_abandoned;
    };
    for (const Case c : {Case{false, 1.0, 0.5}, Case{true, 0.02, 0.0}}) {
        SCOPED_TRACE(c.served ? "served" : "as generated");
        CityBench bench;
        bench.served = c.served;
        (void)bench.generate(25000);
        if (c.served) {
            EXPECT_GT(bench.service_counts()["incinerators"].get<std::int64_t>(), 0);
            EXPECT_GE(bench.service_counts()["services"].get<std::int64_t>(), 8);
            EXPECT_TRUE(bench.timings.contains("services"));
        }
        City& city = *bench.city;
        const auto buildings = static_cast<double>(city.buildings.count());
        bench.sim.flows = nullptr;  // the growth and the decline, not the traffic
        for (std::int64_t t = 0; t < CityDecline::DECLINE_TICKS + 2 * CityDecline::SLICE; ++t) bench.sim.tick();
        const auto abandoned = static_cast<double>(city.decline.total_abandoned);
        EXPECT_LE(abandoned, c.most_abandoned * buildings);
        EXPECT_GE(abandoned, c.least_abandoned * buildings);
        if (c.served) {
            EXPECT_GT(city.construction.total_built, 0);
            EXPECT_GE(static_cast<double>(city.buildings.count()), buildings);
            EXPECT_GE(city.population(), 25000);
        }
    }
}

// Generation builds what the first tick would build on first use
// (CitySim::prepare): the services' coverage is known before the clock has
// run, at the road nodes of the buildings around each service building.
TEST(CityBenchCity, TheServicesCoverageIsKnownBeforeTheFirstTick) {
    CityBench bench;
    bench.served = true;
    (void)bench.generate(3000);
    const City& city = *bench.city;
    const CityServices& services = city.services;
    ASSERT_EQ(city.tick_count, 0);
    std::vector<bool> placed(services.services.size(), false);
    for (const std::uint8_t k : services.kind) placed[static_cast<std::size_t>(services.defs[k].service)] = true;
    const std::vector<knotwork::NodeId>& nodes = bench.city->building_nodes();
    for (std::size_t s = 0; s < services.services.size(); ++s) {
        if (!placed[s]) continue;
        const auto covered = std::count_if(nodes.begin(), nodes.end(), [&](knotwork::NodeId n) {
            return services.node_coverage(static_cast<std::int32_t>(s), n) > 0;
        });
        EXPECT_GT(covered, 0) << services.services[s].name;
    }
}

// The measures run on a small city: the assignment is adopted, ticks start
// no assignment, frames count vehicles, and the burst's save leaves no file
// behind and never writes the player's save.
TEST(CityBenchMeasures, AssignTicksFramesAndBurst) {
    const std::filesystem::path dir = engine::UserData::dir();
    CityBench bench;
    (void)bench.generate(3000);

    const Json a = bench.measure_assign();
    EXPECT_TRUE(a["ok"].get<bool>());
    EXPECT_GT(a["rows"].get<std::int64_t>(), 0);
    EXPECT_GT(a["routed"].get<double>(), 0.0);
    EXPECT_EQ(bench.flows.assigns, 1);
    EXPECT_FALSE(bench.flows.dirty);
    // Solved to the yardstick's gap, not the game's: a cold solve of the same
    // trips to ASSIGN_GAP stops where it did; the game's later assignments
    // go on to the game's own gap.
    knotwork::CityTraffic same;
    same.reset(static_cast<std::uint64_t>(bench.city->growth_seed));
    same.set_junction_controls(true);
    same.set_target_gap(CityBench::ASSIGN_GAP);
    bench.flows.set_limits(&same);
    const knotwork::CityTraffic::AssignResult cold = same.assign(bench.city->network, bench.flows.demand);
    ASSERT_TRUE(cold.ok) << cold.error;
    EXPECT_EQ(a["iterations"], cold.iterations);
    EXPECT_DOUBLE_EQ(a["gap"].get<double>(), cold.gap);
    EXPECT_LE(a["gap"].get<double>(), CityBench::ASSIGN_GAP);
    bench.flows.dirty = true;
    EXPECT_LE(bench.flows.assign().gap, CityFlows::TARGET_GAP);

    const Json t = bench.measure_ticks(5);
    EXPECT_GE(t["max_ms"].get<double>(), t["mean_ms"].get<double>());
    EXPECT_EQ(bench.sim.flows, &bench.flows);
    EXPECT_FALSE(bench.flows.assigning());

    const Json f = bench.measure_frames(4, 1.0 / 60.0, {0.0, 0.0}, 300.0);
    EXPECT_TRUE(f.contains("vehicles"));
    EXPECT_TRUE(f.contains("p95_ms"));

    const Json b = bench.measure_burst(2, 1.0 / 60.0, {0.0, 0.0}, 300.0, {}, 240);
    EXPECT_EQ(b["edits"], 4);
    EXPECT_GE(b["frames"].get<std::int64_t>(), 5);
    EXPECT_GT(b["save_ms"].get<double>(), 0.0);
    EXPECT_FALSE(std::filesystem::exists(dir / CityBench::SCRATCH));
    for (const auto& e : std::filesystem::directory_iterator(dir)) ADD_FAILURE() << e.path();

    // A scratch path naming the player's save is refused.
    const Json refused = bench.measure_burst(0, 1.0 / 60.0, {0.0, 0.0}, 300.0, {}, 10, dir / "city.json");
    EXPECT_EQ(refused["save_ms"], 0.0);
    EXPECT_FALSE(std::filesystem::exists(dir / "city.json"));
}

// Every edit of the burst is re-routed, and a job that takes a while (a
// third of a second here, longer than the bench's frames take back to back
// for the job's 48 ticks) gets the rest of each frame's time, as between
// the frames of a device at that rate: it is adopted once it has finished,
// never waited for in a frame.
TEST(CityBenchMeasures, TheBurstReroutesEveryEditAndNeverWaitsForAJob) {
    CityBench bench;
    (void)bench.generate(3000);
    (void)bench.measure_assign();
    bench.flows.job_body = [](CityFlows::Job& job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CityFlows::run_job(job);
    };
    const Json b = bench.measure_burst(1, 1.0 / 60.0, {0.0, 0.0}, 300.0, {}, 240);
    EXPECT_EQ(b["edits"], 2);
    EXPECT_EQ(b["reroutes"], 2);
    EXPECT_EQ(bench.flows.waited, 0);
}

}  // namespace
}  // namespace quarrow
