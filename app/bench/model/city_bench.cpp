/*
 * Builds a synthetic city for a wanted population and times the game's work on it. generate()
 * sizes a street grid, lays roads, zones, services, buildings, power and bus lines in that order,
 * and leaves grid_, density, homes_wanted_ and plants_ for its helpers to share. The measure
 * methods then work on that same city: one traffic assignment, bare ticks, whole frames, or a
 * burst of road edits with a save. sim and flows are joined through sim.flows, and flows.dirty
 * decides whether changes lead to a new routing, so several methods set or clear it on purpose.
 * Results are JSON objects with times in milliseconds.
 */
#include "app/bench/model/city_bench.hpp"

#include <malloc.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/city/city_history.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/save/city_autosave.hpp"
#include "app/city/save/city_save.hpp"
#include "app/economy/city_demand.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "app/transit/city_lines.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/stable_hash.hpp"
#include "engine/core/user_data.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

namespace {

// How often the rest of a burst frame looks whether the pool's work is done.
constexpr std::chrono::microseconds IDLE_POLL{100};

double bench_ms_since(std::int64_t start_usec) {
    return static_cast<double>(engine::Clock::monotonic_usec() - start_usec) / 1000.0;
}

// Times one stage of generate into the timings.
template <typename Body>
void bench_stage(std::map<std::string, double>& timings, const char* name, Body&& body) {
    const std::int64_t start = engine::Clock::monotonic_usec();
    body();
    // The entry is written once the body has returned, and running a stage again replaces its
    // earlier time.
    timings[name] = bench_ms_since(start);
}

// Looks for a line made of the key followed directly by a colon, so a longer name with the same
// beginning does not match. The example line below gives 123456 / 1024, about 120.6 MB. A key that
// is absent or has no number gives 0.
double bench_status_mb(std::string_view status, std::string_view key) {
    std::size_t at = 0;
    while (at < status.size()) {
        // A last line without a line feed is still read: find then returns npos, which the minimum
        // cuts to the text's end.
        const std::size_t end = std::min(status.find('\n', at), status.size());
        const std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        // "VmRSS:     123456 kB": the number, its unit dropped.
        std::istringstream in{std::string(line.substr(key.size() + 1))};
        double kb = 0.0;
        if (in >> kb) return kb / 1024.0;
        return 0.0;
    }
    return 0.0;
}

}  // namespace

// Without a pool from the caller the bench makes and owns one built with 1; a pool passed in stays
// the caller's and must outlive the bench. sim and flows are built from *city, and members
// initialise in the order they are declared, so the class has to keep pool_ and city ahead of
// them.
CityBench::CityBench(engine::WorkerPool* pool)
    : own_pool_(pool ? nullptr : std::make_unique<engine::WorkerPool>(1)),
      pool_(pool ? pool : own_pool_.get()),
      city(std::make_unique<City>()),
      sim(*city),
      flows(*city, pool_) {
    flows.threaded = true;
    sim.flows = &flows;
}

CityBench::~CityBench() = default;

// The mean household size, weighted by the first number of each kind; the other three are added up
// as its people. Weights 2 and 1 for households of 1 and 4 give (2 + 4) / 3 = 2. generate divides
// by the result, so the mix must not come out as 0.
double CityBench::people_per_home() {
    double weight = 0.0;
    double people = 0.0;
    for (const auto& kind : CityHouseholds::HOUSEHOLD_MIX) {
        weight += kind[0];
        people += kind[0] * static_cast<double>(kind[1] + kind[2] + kind[3]);
    }
    return weight > 0.0 ? people / weight : 0.0;
}

// Distance from a road's centreline to the centre of a building of this depth beside it: half the
// road, the pavement, the setback and half the building. The plant column and the garage both use
// it west of the grid.
double CityBench::back(double depth) const {
    return City::road_width(RoadTypes::default_id()) / 2.0 + CityPlots::PAVE + CityPower::PLANT_SETBACK + depth / 2.0;
}

// Can be called again on the same bench, as it first clears what an earlier call left. A negative
// population counts as 0 and still gets the smallest grid. The stages are in order of need: zones
// need the plots that the roads create, power needs the buildings' demand, and the bus garage
// needs to know how far the plants reach.
CityBench::Json CityBench::generate(std::int64_t population, std::int64_t seed) {
    const std::int64_t P = std::max<std::int64_t>(population, 0);
    timings.clear();
    density = {1.0, 1.0, 1.0, 1.0};
    plants_ = 0;
    lines_.clear();
    flows.reset();

    // 1. An empty city on the flat map, grown from the seed.
    city->clear();
    city->growth_seed = seed;

    // 2. What the population needs.
    const double per_home = people_per_home();
    // Rounded up so the last people have a home too: 1001 people at 2.5 a home need 401 homes.
    homes_wanted_ = static_cast<std::int64_t>(std::ceil(static_cast<double>(P) / per_home));
    // Each term is a number of homes or jobs divided by what an average building of that zone
    // holds. The jobs are an estimate from the homes, since no workforce exists yet.
    const double buildings =
        static_cast<double>(homes_wanted_) *
        (1.0 / AVERAGE[index(City::RESIDENTIAL)] +
         WORKERS_PER_HOME * CityDemand::COMMERCIAL_SHARE / AVERAGE[index(City::COMMERCIAL)] +
         WORKERS_PER_HOME * CityDemand::INDUSTRIAL_SHARE / AVERAGE[index(City::INDUSTRIAL)]);
    // SPARE enlarges the grid beyond the bare need, as some plots go to services or refuse a
    // building.
    const double blocks = buildings * SPARE / PLOTS_PER_BLOCK;

    // 3. The grid, centred; moved east where the plant column west of it
    // would stand off the city's land.
    grid_.columns = std::clamp(static_cast<int>(std::ceil(std::sqrt(blocks * ROW / COL))), MIN_COLUMNS, MAX_COLUMNS);
    // Computed from the columns after clamping, so a grid held at MAX_COLUMNS grows in rows
    // instead. What both limits cut off is made up later by a higher density.
    grid_.rows = std::clamp(static_cast<int>(std::ceil(blocks / grid_.columns)), MIN_ROWS, MAX_ROWS);
    grid_.west = -grid_.width() / 2.0;
    grid_.south = -grid_.height() / 2.0;
    if (const std::int32_t coal = city->power.type_index("power.coal"); coal >= 0) {
        const double depth = city->power.types[static_cast<std::size_t>(coal)].size.y;
        const double reach = back(depth) + depth / 2.0;  // west road to the column's west face
        // Moves the grid east just enough for the column, but never past the east edge. With land
        // to 1000, a reach of 80 and a width of 1900, west goes from -950 to -920; with a width of
        // 1960 the east edge decides and west becomes -960.
        if (grid_.west - reach < -City::MAP_HALF) grid_.west = std::min(-City::MAP_HALF + reach, City::MAP_HALF - grid_.width());
    }
    const double w = grid_.width();
    const double h = grid_.height();

    // 4. The roads, laid in a graph of their own and restored into the city,
    // which indexes them and lays the plots along them.
    knotwork::CityNetwork roads;
    bench_stage(timings, "roads", [&] {
        const RoadTypes::RoadType& type = *RoadTypes::get_type(RoadTypes::default_id());
        const std::int64_t flags = RoadTypes::flags_with(0, type);
        // The loop includes the last index because n rows of blocks lie between n + 1 streets. The
        // same holds for the columns below.
        for (int j = 0; j <= grid_.rows; ++j) {
            const double y = grid_.south + j * ROW;
            const std::array<glm::dvec3, 2> line{glm::dvec3{grid_.west, y, 0.0}, glm::dvec3{grid_.west + w, y, 0.0}};
            (void)roads.add_road(line, type.forward, type.backward, flags);
        }
        for (int i = 0; i <= grid_.columns; ++i) {
            const double x = grid_.west + i * COL;
            const std::array<glm::dvec3, 2> line{glm::dvec3{x, grid_.south, 0.0}, glm::dvec3{x, grid_.south + h, 0.0}};
            (void)roads.add_road(line, type.forward, type.backward, flags);
        }
    });
    bench_stage(timings, "index", [&] {
        // Only the network and the money are filled in; the rest of the snapshot keeps its
        // defaults, which suits a city with nothing built yet.
        CitySnapshot s;
        s.network = roads.to_dict();
        s.money = City::START_MONEY;
        if (!city->restore(s)) engine::Log::warning("CityBench: the road grid was refused: %s", city->restore_error().c_str());
    });

    // 5. The zones; the plots beyond the west road stay unzoned, the land of
    // the plant column and the garage.
    std::array<std::vector<std::int32_t>, 4> plots;
    bench_stage(timings, "zones", [&] {
        const CityPlots& layout = *city->plots;
        // Industry takes the eastern INDUSTRIAL_SHARE of the grid's width.
        const double east = grid_.west + w - INDUSTRIAL_SHARE * w;
        for (std::size_t p = 0; p < layout.count(); ++p) {
            const glm::dvec2 c = layout.centre[p];
            const glm::dvec2 f = layout.front[p];
            if (c.x < grid_.west) continue;
            // The nearest east-west street, counted from the south: with streets 100 apart, a plot
            // 215 north of the first belongs to street 2.
            const auto row = static_cast<std::int64_t>(std::lround((c.y - grid_.south) / ROW));
            City::Zone zone = City::RESIDENTIAL;
            // The industrial strip is tested first and so wins over shops. Elsewhere a plot is
            // commercial if it fronts north or south, which is what |f.y| above 0.5 tells, and its
            // street number is a multiple of COMMERCIAL_EVERY, street 0 included.
            if (c.x > east) {
                zone = City::INDUSTRIAL;
            } else if (std::abs(f.y) > 0.5 && row % COMMERCIAL_EVERY == 0) {
                zone = City::COMMERCIAL;
            }
            plots[index(zone)].push_back(static_cast<std::int32_t>(p));
        }
        for (const City::Zone zone : {City::RESIDENTIAL, City::COMMERCIAL, City::INDUSTRIAL}) {
            if (!plots[index(zone)].empty()) (void)city->paint_zone(plots[index(zone)], zone, City::LOW);
        }
    });

    // Emptied even when served is off, so counts from an earlier city do not linger. Services are
    // placed before the buildings, while the plots are still free.
    service_counts_ = Json::object();
    if (served) bench_stage(timings, "services", [&] { add_services(P); });

    // 6.-9. The buildings: homes until the population is reached, then the
    // jobs the workers need, each zone's plots in a shuffled order.
    bench_stage(timings, "buildings", [&] {
        // One generator, seeded by the seed and the population, feeds the shuffles and all
        // building draws. Adding or moving a draw therefore changes every city that follows from
        // it, and with it the comparison between runs.
        engine::Rng rng = engine::Rng::from_values({seed, P});
        for (const City::Zone zone : {City::RESIDENTIAL, City::COMMERCIAL, City::INDUSTRIAL}) {
            std::vector<std::int32_t>& list = plots[index(zone)];
            // A Fisher-Yates shuffle from the end: each i down to 1 swaps with a position from 0
            // to i. The test before the decrement keeps lists of 0 or 1 plots out of the loop.
            for (std::size_t i = list.size(); i-- > 1;) std::swap(list[i], list[rng.below(i + 1)]);
        }
        const std::vector<std::int32_t>& homes = plots[index(City::RESIDENTIAL)];
        // How much fuller than average the buildings must be for the plots to suffice. If 2400
        // homes are wanted and the plots would hold 800, the density is 3. It does not go below 1,
        // so a roomy grid leaves plots empty instead of thinning its buildings.
        density[index(City::RESIDENTIAL)] =
            std::max(1.0, static_cast<double>(homes_wanted_) /
                              std::max(1.0, static_cast<double>(homes.size()) * AVERAGE[index(City::RESIDENTIAL)] * FILL));
        std::size_t next = 0;
        // Households differ in size, so a number of homes does not give an exact population. Each
        // round turns the people still missing into homes, 30 people at 2.5 making 12, and goes on
        // from the plot where the last one stopped. A round uses at least one plot, so the loop
        // ends, short of P if the plots run out.
        while (city->population() < P && next < homes.size()) {
            const auto missing = static_cast<double>(P - city->population());
            const auto target = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(missing / per_home)));
            next = fill(City::RESIDENTIAL, homes, next, target, rng);
        }
        // Now the homes are occupied and the real workforce replaces the estimate that sized the
        // grid.
        const auto workers = static_cast<double>(city->households.workforce());
        for (const auto& [zone, share] : {std::pair{City::COMMERCIAL, CityDemand::COMMERCIAL_SHARE},
                                          std::pair{City::INDUSTRIAL, CityDemand::INDUSTRIAL_SHARE}}) {
            const std::vector<std::int32_t>& list = plots[index(zone)];
            const double want = std::ceil(workers * share);
            density[index(zone)] = std::max(
                1.0, want / std::max(1.0, static_cast<double>(list.size()) * AVERAGE[index(zone)] * FILL));
            (void)fill(zone, list, 0, static_cast<std::int64_t>(want), rng);
        }
    });

    // Power comes after the buildings because it adds up their demand, and lines come after power
    // because the garage keeps clear of the plants.
    bench_stage(timings, "power", [&] { add_power(); });
    bench_stage(timings, "match", [&] { (void)city->households.match_all(); });
    bench_stage(timings, "lines", [&] { add_lines(); });
    // The clock's reset also builds what the first tick would build on first
    // use, here in generation's time: the first measured tick is an ordinary one.
    sim.reset();
    return summary();
}

// Builds on the plots of the list from start until target homes or jobs are added, and returns the
// index of the first plot not yet looked at, so a caller can continue there. The last building may
// overshoot the target.
std::size_t CityBench::fill(City::Zone zone, std::span<const std::int32_t> list, std::size_t start,
                            std::int64_t target, engine::Rng& rng) {
    std::int64_t added = 0;
    std::size_t i = start;
    const double d = density[index(zone)];
    for (; i < list.size() && added < target; ++i) {
        const std::int32_t plot = list[i];
        if (city->plot_building(plot)) continue;
        City::BuildingOrder order = CitySim::draw_building(zone, rng, City::LOW);
        // A draw of 3 homes at density 1.4 becomes lround(4.2) = 4. As generate keeps the density
        // at 1 or more, scaling does not take homes or jobs away.
        order.homes = static_cast<std::int32_t>(std::lround(order.homes * d));
        order.jobs = static_cast<std::int32_t>(std::lround(order.jobs * d));
        const BuildingId id = city->add_building(plot, order);
        // A refused order counts nothing towards the target, though its plot and its random draws
        // are used up.
        if (!id) continue;
        // Homes are occupied at once, which is what lets generate's loop watch the population
        // grow. Jobs are only counted here; workers are assigned in the match stage.
        if (zone == City::RESIDENTIAL) {
            added += order.homes;
            (void)city->households.arrive(id, order.homes);
        } else {
            added += order.jobs;
        }
    }
    return i;
}

// Sums the demand of all buildings and sets enough coal plants in a column west of the grid. If
// the type does not exist or has no output, plants_ stays 0 as generate left it.
void CityBench::add_power() {
    CityPower& power = city->power;
    const std::int32_t coal = power.type_index("power.coal");
    if (coal < 0) return;
    const CityPower::Type& type = power.types[static_cast<std::size_t>(coal)];
    std::int64_t demand = 0;
    for (std::size_t r = 0; r < city->buildings.count(); ++r) {
        demand += power.building_demand(city->buildings, static_cast<std::int32_t>(r));
    }
    if (type.output <= 0) return;
    // A tenth is added before rounding up: a demand of 1000 with plants of 400 gives 2.75, so 3
    // plants.
    plants_ = static_cast<std::int64_t>(std::ceil(static_cast<double>(demand) * 1.1 / static_cast<double>(type.output)));
    // The plants face east, so their depth, size.y, lies along x and their width, size.x, along y.
    const double x = grid_.west - back(type.size.y);
    for (std::int64_t k = 0; k < plants_; ++k) {
        // Plants stand 5 apart, starting at the grid's south edge: a width of 40 puts their
        // centres 20, 65 and 110 north of it. add_lines computes the column's top with the same
        // spacing, so change both together.
        const double y = grid_.south + type.size.x / 2.0 + static_cast<double>(k) * (type.size.x + 5.0);
        (void)power.add_plant(coal, {x, y}, {1.0, 0.0});
    }
    power.solve(*city);
}

void CityBench::add_services(std::int64_t population) {
    // The waste of the buildings to come, as the grid is sized: the homes
    // wanted and the jobs of their workers. Collection visits the buildings
    // a slice of rows a tick and generate puts them up zone by zone, so the
    // job zones' slices bring more at once than the mean: twice the mean
    // keeps all but a few of their heaviest buildings served.
    const CityGarbage& garbage = city->garbage;
    const auto homes = static_cast<double>(homes_wanted_);
    const double jobs = homes * WORKERS_PER_HOME * (CityDemand::COMMERCIAL_SHARE + CityDemand::INDUSTRIAL_SHARE);
    const double waste = homes * static_cast<double>(garbage.per_home) + jobs * static_cast<double>(garbage.per_job);
    std::vector<std::string> wanted;
    if (const std::int32_t k = garbage.kind_index("incinerator"); k >= 0) {
        const std::int64_t collect = garbage.defs[static_cast<std::size_t>(k)].collect;
        // Rounded up: a waste of 900 with a margin of 2 and a collection of 500 gives 3.6, so 4
        // incinerators. A kind that collects nothing gets none, which also avoids dividing by
        // zero.
        const auto n = collect > 0 ? static_cast<std::size_t>(std::ceil(waste * WASTE_MARGIN / static_cast<double>(collect))) : 0;
        wanted.assign(n, std::string(CityGarbage::PREFIX) + ".incinerator");
    }
    // The incinerators fill the front of the list, so an index below this number marks one when
    // the placed are counted.
    const std::size_t incinerators = wanted.size();
    // At least one of each kind, however small the city.
    const std::int64_t per_kind = std::max<std::int64_t>(1, population / SERVED_PEOPLE);
    for (std::int64_t n = 0; n < per_kind; ++n) {
        for (const CityServices::Kind& kind : city->services.defs) {
            // The garage is left to add_lines, which needs its id for the bus lines.
            if (kind.name != CityLines::GARAGE) wanted.push_back(std::string(CityServices::PREFIX) + "." + kind.name);
        }
    }
    // Spread over the blocks, west to east along each row of blocks, south
    // to north; the kinds taken in turn so that each kind is spread too.
    const auto blocks = static_cast<std::size_t>(grid_.columns) * static_cast<std::size_t>(grid_.rows);
    std::array<std::int64_t, 2> placed{0, 0};  // incinerators, services
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Takes the list from both ends in turn, each entry once: five entries come in the order
        // 0, 4, 1, 3, 2.
        const std::size_t order = i % 2 == 0 ? i / 2 : wanted.size() - 1 - i / 2;  // both lists interleaved
        const std::string& id = wanted[order];
        // Spaces the entries evenly: 4 entries over 12 blocks go to blocks 0, 3, 6 and 9. If there
        // are more entries than blocks, neighbours share one.
        const std::size_t b = blocks * i / std::max<std::size_t>(1, wanted.size());
        const double x = grid_.west + (static_cast<double>(b % grid_.columns) + 0.5) * COL;
        const double y = grid_.south + static_cast<double>(b / grid_.columns) * ROW;
        // Two tries for each entry, one unit inside the block: at the middle of its south street,
        // then halfway up its west street. The first accepted place ends the search; if both are
        // refused, the entry shows up under "refused".
        for (const glm::dvec2 p : {glm::dvec2{x, y + 1.0}, glm::dvec2{x - COL / 2.0 + 1.0, y + ROW / 2.0}}) {
            if (!city->utilities.place(*city, id, p).ok) continue;
            ++placed[order < incinerators ? 0 : 1];
            break;
        }
    }
    service_counts_ = {{"incinerators", placed[0]},
                       {"services", placed[1]},
                       {"refused", static_cast<std::int64_t>(wanted.size()) - placed[0] - placed[1]}};
}

// Places one bus garage and starts two lines from it, one across the middle of the grid and one
// down it. Without a garage kind, or if the garage is refused, the city simply has no lines.
void CityBench::add_lines() {
    CityServices& services = city->services;
    const std::int32_t garage_kind = services.kind_index(CityLines::GARAGE);
    if (garage_kind < 0) return;
    // The garage west of the grid's middle, facing it; above the plant column
    // where the column reaches that far.
    double y = 0.0;
    if (const std::int32_t coal = city->power.type_index("power.coal"); coal >= 0 && plants_ > 0) {
        const glm::dvec2 size = city->power.types[static_cast<std::size_t>(coal)].size;
        const double top = grid_.south + static_cast<double>(plants_) * (size.x + 5.0);
        // Stays at 0, the grid's middle, unless the plants reach higher. With the south edge at
        // -100 and 3 plants of width 40, the column ends at 35 and the garage goes to 55.
        y = std::max(y, top + size.x / 2.0);
    }
    const double depth = services.defs[static_cast<std::size_t>(garage_kind)].size.y;
    const std::int64_t garage = services.add(garage_kind, {grid_.west - back(depth), y}, {1.0, 0.0});
    if (garage <= 0) return;

    const knotwork::CityNetwork& net = city->network;
    const std::vector<knotwork::NodeId> nodes = net.get_node_ids();
    // Returns the first node within STOP_NEAR, not the closest one, so that distance must stay
    // well below the spacing of the crossings.
    auto node_near = [&](glm::dvec2 p) -> knotwork::NodeId {
        for (const knotwork::NodeId n : nodes) {
            const auto info = net.get_node(n);
            if (info && glm::length(glm::dvec2(info->position) - p) <= STOP_NEAR) return n;
        }
        return knotwork::NodeId::none();
    };
    // Adds a line with up to the given number of stops. A point with no node near it is passed
    // over, and the line is kept with the stops it has.
    auto line_through = [&](glm::dvec2 from, glm::dvec2 step, int stops) {
        const std::int64_t line = city->lines.add_line(*city, garage);
        if (line <= 0) return;
        for (int k = 0; k < stops; ++k) {
            const knotwork::NodeId n = node_near(from + step * static_cast<double>(k));
            if (n) (void)city->lines.add_stop(*city, line, n);
        }
        (void)city->lines.set_buses(line, BUSES);
        lines_.push_back(line);
    };
    const double w = grid_.width();
    const double h = grid_.height();
    // Rounding down puts the line on a real street: with 5 rows, floor(2.5) = 2 picks the third
    // street from the south.
    const double across = grid_.south + std::floor(h / ROW / 2.0) * ROW;
    // One more stop than whole steps, for the stop at the start: a width of 1000 gives stops at 0,
    // 300, 600 and 900.
    line_through({grid_.west, across}, {300.0, 0.0}, static_cast<int>(std::floor(w / 300.0)) + 1);
    const double down = grid_.west + std::floor(w / COL / 2.0) * COL;
    line_through({down, grid_.south}, {0.0, 100.0}, static_cast<int>(std::floor(h / 100.0)) + 1);
}

// Homes and jobs are the capacity of the buildings, while population counts the people who live
// there, so the two need not agree.
CityBench::Json CityBench::summary() {
    Json s;
    s["population"] = city->population();
    std::int64_t homes = 0;
    std::int64_t jobs = 0;
    for (std::size_t r = 0; r < city->buildings.count(); ++r) {
        homes += city->buildings.homes[r];
        jobs += city->buildings.jobs[r];
    }
    s["homes"] = homes;
    s["jobs"] = jobs;
    s["buildings"] = city->buildings.count();
    s["segments"] = city->network.get_segment_ids().size();
    s["nodes"] = city->network.get_node_ids().size();
    s["plots"] = city->plots->count();
    Json ms = Json::object();
    // Follows the order of STAGES rather than the map's alphabetical one, and leaves out a stage
    // that did not run, such as services when served is off.
    for (const char* stage : STAGES) {
        if (auto it = timings.find(stage); it != timings.end()) ms[stage] = it->second;
    }
    s["ms"] = ms;
    Json by_zone = Json::object();
    by_zone["residential"] = density[index(City::RESIDENTIAL)];
    by_zone["commercial"] = density[index(City::COMMERCIAL)];
    by_zone["industrial"] = density[index(City::INDUSTRIAL)];
    s["density"] = by_zone;
    return s;
}

// Times building the trip rows and assigning them separately. ASSIGN_GAP holds for this one
// assignment only; afterwards the target is set to CityFlows::TARGET_GAP, not to whatever it was
// before.
CityBench::Json CityBench::measure_assign() {
    std::int64_t start = engine::Clock::monotonic_usec();
    std::vector<CityFlows::TripRow> rows = TrafficDemand::build(*city);
    const double demand_ms = bench_ms_since(start);
    // Read now, because the rows are moved away in the call below.
    const std::size_t count = rows.size();
    flows.traffic->set_target_gap(ASSIGN_GAP);
    start = engine::Clock::monotonic_usec();
    const CityFlows::AssignResult r = flows.assign(std::move(rows));
    const double assign_ms = bench_ms_since(start);
    flows.traffic->set_target_gap(CityFlows::TARGET_GAP);
    return {{"demand_ms", demand_ms}, {"assign_ms", assign_ms}, {"rows", count},
            {"routed", r.routed},     {"unrouted", r.unrouted}, {"ok", r.ok},
            {"gap", r.gap},           {"iterations", r.iterations}};
}

CityBench::Json CityBench::measure_ticks(int n) {
    sim.flows = nullptr;  // no assignment starts while the ticks are timed
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = engine::Clock::monotonic_usec();
        sim.tick();
        times.push_back(bench_ms_since(start));
    }
    sim.flows = &flows;
    // Drops what the ticks marked as changed, so that the first frame measured next does not begin
    // with a new routing.
    flows.dirty = false;
    return stats(times);
}

// One game frame without drawing, in the same order as the benchmark screen runs it. With clean
// set, changes made by the simulation are forgotten before flows advances, so they start no
// routing; the burst passes false because it wants its edits routed.
void CityBench::frame(double frame_time, glm::dvec2 centre, double distance, const FrameHook& per_frame,
                      bool clean) {
    (void)sim.run_frame(frame_time);
    if (clean) flows.dirty = false;
    (void)flows.follow_camera(centre, distance);
    (void)flows.advance(frame_time);
    if (per_frame) per_frame();
}

// Frames run back to back with a fixed frame_time, so the result is the time the work takes and
// not a frame rate.
CityBench::Json CityBench::measure_frames(int n, double frame_time, glm::dvec2 centre, double distance,
                                          const FrameHook& per_frame) {
    (void)flows.follow_camera(centre, distance);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = engine::Clock::monotonic_usec();
        frame(frame_time, centre, distance, per_frame, true);
        times.push_back(bench_ms_since(start));
    }
    Json out = stats(times);
    out["vehicles"] = flows.vehicle_count();
    return out;
}

// Gives a background job the rest of the frame: if 5 ms of a 16.7 ms frame were used, it waits up
// to 11.7 ms and stops early once busy() says no. After a frame that overran, the end already lies
// in the past and it returns at once.
void CityBench::idle(double frame_time, double frame_ms, const std::function<bool()>& busy) {
    const std::int64_t until =
        engine::Clock::monotonic_usec() + static_cast<std::int64_t>((frame_time * 1000.0 - frame_ms) * 1000.0);
    while (engine::Clock::monotonic_usec() < until && busy()) std::this_thread::sleep_for(IDLE_POLL);
}

// Removes and re-adds picked road segments, running frames after each edit until the traffic has
// been routed anew, then saves in the background while frames go on. All these frames go into one
// list, from which the worst and the p95 are taken.
CityBench::Json CityBench::measure_burst(int edits, double frame_time, glm::dvec2 centre, double distance,
                                         const FrameHook& per_frame, int max_frames,
                                         const std::filesystem::path& scratch) {
    const Json start_memory = memory();
    std::int64_t t0 = engine::Clock::monotonic_usec();
    { const CitySnapshot snap = city->snapshot(); }
    // The snapshot's own braces end its life before this reading, so the time includes freeing it
    // and its memory does not weigh on the later figures.
    const double snapshot_ms = bench_ms_since(t0);
    CityHistory history(*city);

    // The segments: spread over the ids, never at the outside connection,
    // each with a line of at least two points.
    struct Picked {
        knotwork::SegmentId id;
        std::vector<glm::dvec2> line;
        std::string type;
    };
    std::vector<Picked> picked;
    const std::vector<knotwork::SegmentId> ids = city->network.get_segment_ids();
    const knotwork::NodeId outside = city->outside_node();
    // Dividing by edits + 1 keeps the picks off the start of the list: 100 ids and 8 edits give a
    // step of 11 and the picks 11 to 88, with 99 left as a spare if one is skipped.
    const std::size_t step = std::max<std::size_t>(1, ids.size() / static_cast<std::size_t>(std::max(edits, 0) + 1));
    // cmp_less compares the unsigned size with the signed edits correctly, so a negative count
    // picks nothing.
    for (std::size_t k = step; k < ids.size() && std::cmp_less(picked.size(), edits); k += step) {
        const auto seg = city->network.get_segment(ids[k]);
        if (!seg || seg->a == outside || seg->b == outside || seg->points.size() < 2) continue;
        // The line and type are copied now, since the segment will be gone when its road is laid
        // again.
        Picked p{ids[k], {}, city->segment_type(ids[k]).id};
        for (const glm::dvec3& q : seg->points) p.line.emplace_back(q.x, q.y);
        picked.push_back(std::move(p));
    }

    std::vector<double> frames;
    double edit_ms = 0.0;
    double edit_run_ms = 0.0;
    double reroute_ms = 0.0;
    int reroutes = 0;
    int run = 0;
    // The burst's frames leave the flows dirty: its edits are what they
    // re-route. A running job gets the rest of each frame's time, as it
    // would between the frames of a device at that rate; the bench's frames
    // otherwise run back to back, many times faster than the clock's, and
    // the job's 48th tick (where the main thread waits for it) would come
    // long before its time.
    const auto rerouting = [this] { return flows.assigning() && !flows.job_finished(); };
    // Runs one frame and returns the time since the given start, so an edit made before it is
    // included. The time is taken before idle(), which keeps the waiting out of the figures.
    auto record = [&](std::int64_t since, const std::function<bool()>& busy) {
        frame(frame_time, centre, distance, per_frame, false);
        const double ms = bench_ms_since(since);
        frames.push_back(ms);
        idle(frame_time, ms, busy);
        return ms;
    };
    auto one_edit = [&](auto&& edit) {
        const std::int64_t assigns = flows.assigns;
        const std::int64_t begin = engine::Clock::monotonic_usec();
        const auto r = history.run(edit);
        // The edit alone; edit_ms below is the edit together with the frame that follows it.
        edit_run_ms = std::max(edit_run_ms, bench_ms_since(begin));
        if (!r.ok) engine::Log::warning("CityBench burst: edit refused: %s", r.error.c_str());
        ++run;
        edit_ms = std::max(edit_ms, record(begin, rerouting));
        // A change in flows.assigns shows that a new routing has been taken over. The wait ends
        // after max_frames if none comes.
        for (int f = 0; f < max_frames && flows.assigns == assigns; ++f) {
            const double ms = record(engine::Clock::monotonic_usec(), rerouting);
            if (flows.assigns != assigns) {
                ++reroutes;
                // The longest single frame in which a routing arrived, not the time from the edit
                // until then.
                reroute_ms = std::max(reroute_ms, ms);
            }
        }
    };
    (void)flows.follow_camera(centre, distance);
    for (const Picked& p : picked) {
        knotwork::SegmentId current = p.id;
        // Two edits for each picked segment, so 8 segments count as 16 in the result.
        one_edit([&] { return city->remove_segment(current); });
        one_edit([&] { return city->add_road(p.line, p.type); });
    }
    const Json edits_memory = memory();

    // The background save, to a scratch file that is never the player's save.
    std::filesystem::path path = scratch.empty() ? engine::UserData::path(SCRATCH) : scratch;
    double save_ms = 0.0;
    // Compares the file name alone, so a file of that name is refused in any folder. The burst's
    // other figures are still returned, with a save time of 0.
    if (path.filename() == CityAutosave::FILE_NAME) {
        engine::Log::warning("CityBench burst: save failed: %s", "the scratch file may not be the city's own save");
    } else {
        t0 = engine::Clock::monotonic_usec();
        std::unique_ptr<CitySave::SaveJob> job = CitySave::save_in_background(path, *city, &sim, {}, *pool_);
        const auto saving = [&job] { return !job->done(); };
        // Starting the job and the first frame beside it; later frames of the save count only in
        // the list of frames.
        save_ms = record(t0, saving);
        for (int f = 0; f < max_frames && !job->done(); ++f) (void)record(engine::Clock::monotonic_usec(), saving);
        // The loop may stop at max_frames with the job still running, so finish() has to come
        // before the files are removed.
        const engine::FileStatus status = job->finish();
        if (!status.ok()) engine::Log::warning("CityBench burst: save failed: %s", status.error.c_str());
        // With an error code, removing a file that is not there throws nothing. The temporary file
        // is removed too, in case a failed save left it behind.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove(engine::Files::temp_path_for(path), ec);
    }

    const Json worst = stats(frames);
    return {{"edits", run},
            {"frames", frames.size()},
            {"reroutes", reroutes},
            {"worst_frame_ms", worst["max_ms"]},
            {"p95_ms", worst["p95_ms"]},
            {"edit_ms", edit_ms},
            {"reroute_ms", reroute_ms},
            {"save_ms", save_ms},
            {"snapshot_ms", snapshot_ms},
            {"edit_run_ms", edit_run_ms},
            {"start_rss_mb", start_memory["rss_mb"]},
            {"edits_rss_mb", edits_memory["rss_mb"]},
            {"peak_rss_mb", memory()["peak_rss_mb"]}};
}

// Takes the status text as an argument, so the reading works on any text of that form. The peak
// belongs to the whole process, so a large city also shows in the peaks of those after it.
CityBench::Json CityBench::memory_from_status(std::string_view status, double static_mb) {
    return {{"rss_mb", bench_status_mb(status, "VmRSS")},
            {"peak_rss_mb", bench_status_mb(status, "VmHWM")},
            {"static_mb", static_mb}};
}

CityBench::Json CityBench::memory() {
    const struct mallinfo2 heap = mallinfo2();
    // Bytes in use in the heap plus those malloc mapped directly, which the first figure leaves
    // out.
    const double static_mb = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
    std::ifstream in("/proc/self/status");
    std::ostringstream text;
    // If the status file cannot be opened the text stays empty and both resident figures are 0.
    if (in) text << in.rdbuf();
    return memory_from_status(text.str(), static_mb);
}

// Times a fixed amount of integer and memory work, the same on each call, as a measure of the
// machine's speed.
double CityBench::calibrate() {
    std::array<std::int64_t, 4096> sums{};
    std::int64_t x = 1;
    const std::int64_t start = engine::Clock::monotonic_usec();
    for (int i = 0; i < 400000; ++i) {
        // x stays below 2^31 through the mask, so the product fits in 64 bits. The first round
        // gives 1103527590 and adds its low byte, 166, to sums[0].
        x = (x * 1103515245 + 12345) & 2147483647;
        sums[static_cast<std::size_t>(i & 4095)] += x & 255;
    }
    const double ms = bench_ms_since(start);
    // Keep the work from being optimised away.
    volatile std::int64_t sink = sums[static_cast<std::size_t>(x & 4095)];
    (void)sink;
    return ms;
}

// Takes the median of each top-level number across the runs, with the keys of the first run.
// Anything that is not a number, nested objects included, is copied from the first run unchanged.
CityBench::Json CityBench::median_of(std::span<const Json> runs) {
    Json out = Json::object();
    if (runs.empty()) return out;
    for (const auto& [key, first] : runs.front().items()) {
        if (!first.is_number()) {
            out[key] = first;
            continue;
        }
        std::vector<double> values;
        for (const Json& r : runs) {
            if (auto it = r.find(key); it != r.end() && it->is_number()) values.push_back(it->get<double>());
        }
        std::sort(values.begin(), values.end());
        // The list holds at least the first run's value. With an even count this is the upper of
        // the two middle ones: the third of four.
        const double m = values[values.size() / 2];
        // Keeps a count an integer in the output, as it was in the first run.
        if (first.is_number_integer()) {
            out[key] = static_cast<std::int64_t>(m);
        } else {
            out[key] = m;
        }
    }
    return out;
}

// Gives zeros for an empty list, with the same keys, so callers need no special case.
CityBench::Json CityBench::stats(std::span<const double> durations_ms) {
    if (durations_ms.empty()) return {{"mean_ms", 0.0}, {"p95_ms", 0.0}, {"max_ms", 0.0}};
    std::vector<double> sorted(durations_ms.begin(), durations_ms.end());
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (const double d : sorted) sum += d;
    const std::size_t n = sorted.size();
    // For 50 values floor(47.5) = 47 picks the 48th smallest, with no interpolation. The minimum
    // keeps the index inside the list.
    const std::size_t p95 = std::min(n - 1, static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(n))));
    return {{"mean_ms", sum / static_cast<double>(n)}, {"p95_ms", sorted[p95]}, {"max_ms", sorted.back()}};
}

}  // namespace quarrow
