// The road preview's work on every pointer move while a road is drawn: the
// height profile of the draft and the layout check against the roads built.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/roads/road_layout.hpp"
#include "app/city/roads/road_profile.hpp"

namespace {

using quarrow::City;
using quarrow::RoadLayout;
using quarrow::RoadProfile;

constexpr double SPACING = 50.0;
constexpr double HALF = 500.0;

// A street grid of 50 m blocks over 1 km square, on flat ground or on the
// hills of a generated map.
std::unique_ptr<City> busy_grid(bool hilly) {
    auto city = std::make_unique<City>();
    if (hilly) city->set_terrain(quarrow::CityTerrain::generate(1));
    for (double c = -HALF; c <= HALF; c += SPACING) {
        (void)city->add_road(std::array<glm::dvec2, 2>{glm::dvec2{-HALF, c}, glm::dvec2{HALF, c}});
        (void)city->add_road(std::array<glm::dvec2, 2>{glm::dvec2{c, -HALF}, glm::dvec2{c, HALF}});
    }
    return city;
}

// 400 m along the middle of a row of blocks, from one street to another,
// crossing seven streets: every joint is checked and every rule runs to the end.
const std::array<glm::dvec2, 2> DRAFT{glm::dvec2{-200.0, 25.0}, glm::dvec2{200.0, 25.0}};

void set_counters(benchmark::State& state, const City& city, std::size_t points) {
    state.counters["segments"] = static_cast<double>(city.segment_count());
    state.counters["points"] = static_cast<double>(points);
}

void BM_Profile(benchmark::State& state) {
    auto city = busy_grid(state.range(0) != 0);
    const auto level = static_cast<quarrow::RoadLevel>(state.range(1));
    std::size_t points = 0;
    for (auto _ : state) {
        const auto p3 = RoadProfile::profile(*city, DRAFT, level);
        points = p3.size();
        benchmark::DoNotOptimize(p3.data());
    }
    set_counters(state, *city, points);
}
BENCHMARK(BM_Profile)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"hilly", "level"})->Unit(benchmark::kMicrosecond);

void BM_LayoutCheck(benchmark::State& state) {
    auto city = busy_grid(state.range(0) != 0);
    const auto p3 = RoadProfile::profile(*city, DRAFT, static_cast<quarrow::RoadLevel>(state.range(1)));
    const double width = RoadProfile::road_width();
    std::string why;
    for (auto _ : state) {
        why = RoadLayout::check(*city, p3, width);
        benchmark::DoNotOptimize(why.data());
    }
    // A raised draft over hills may pass a street too closely where it ramps.
    if (!why.empty()) state.SetLabel("refused: " + why);
    set_counters(state, *city, p3.size());
    state.counters["joints"] = static_cast<double>(RoadLayout::joints(*city, p3).size());
}
BENCHMARK(BM_LayoutCheck)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"hilly", "level"})->Unit(benchmark::kMicrosecond);

// What one pointer move asks: profile, the pieces on bad land, the layout check.
void BM_PointerMove(benchmark::State& state) {
    auto city = busy_grid(true);
    const double width = RoadProfile::road_width();
    for (auto _ : state) {
        const auto p3 = RoadProfile::profile(*city, DRAFT, quarrow::RoadLevel::GROUND);
        benchmark::DoNotOptimize(RoadProfile::bad_pieces(*city, p3, width).data());
        benchmark::DoNotOptimize(RoadLayout::check(*city, p3, width).data());
    }
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

// A road type change on one street of the 100 x 100 street grid city (50 m blocks), there and
// back (two upgrades an iteration), with all that follows in the city.
void BM_UpgradeSegment(benchmark::State& state) {
    static const std::unique_ptr<quarrow::City> city = [] {
        auto c = std::make_unique<quarrow::City>();
        constexpr int GRID = 100;
        const double half = (GRID - 1) * SPACING / 2.0;
        for (int i = 0; i < GRID; ++i) {
            const double at = -half + i * SPACING;
            (void)c->add_road(std::array<glm::dvec2, 2>{glm::dvec2{-half, at}, glm::dvec2{half, at}});
            (void)c->add_road(std::array<glm::dvec2, 2>{glm::dvec2{at, -half}, glm::dvec2{at, half}});
        }
        return c;
    }();
    const std::int64_t id = city->network.get_segment_ids()[city->network.segment_count() / 2].value();
    for (auto _ : state) {
        const auto up = city->upgrade_segment(knotwork::SegmentId(id), "road4");
        const auto down = city->upgrade_segment(knotwork::SegmentId(id), "road2");
        if (!up.ok || !down.ok) {
            state.SkipWithError((up.error + down.error).c_str());
            return;
        }
    }
    state.counters["segments"] = double(city->network.segment_count());
}
BENCHMARK(BM_UpgradeSegment)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
