#pragma once
// The game's own benchmark city (CityBench) for the benchmark programs that
// measure a city of one of its sizes: a grid of 150 m x 50 m blocks, zoned,
// built to the population, every worker matched to a job, coal power enough
// for every building and two bus lines of six buses.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/bench/model/city_bench.hpp"
#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "engine/core/files.hpp"

namespace bench_cities {

// The size most benchmarks measure.
constexpr std::int64_t PEOPLE = 100000;

struct GeneratedCity {
    std::unique_ptr<quarrow::City> city;
    quarrow::CityBench::Grid grid;  // where its roads run

    // The middle of block (i, j): i columns east of the west road, j rows
    // north of the south road.
    glm::dvec2 block_centre(int i, int j) const {
        return {grid.west + (i + 0.5) * quarrow::CityBench::COL, grid.south + (j + 0.5) * quarrow::CityBench::ROW};
    }
};

// The generator, with its city generated; served, as a player serves it
// (CityBench::served), so that it keeps its buildings once the clock runs.
inline std::unique_ptr<quarrow::CityBench> generator(std::int64_t people = PEOPLE, bool served = false) {
    quarrow::City::load_data_files();
    auto bench = std::make_unique<quarrow::CityBench>();
    bench->served = served;
    (void)bench->generate(people);
    return bench;
}

// The city generated, taken from its generator (whose simulation and flows
// are dropped with it).
inline GeneratedCity generated(std::int64_t people = PEOPLE) {
    const std::unique_ptr<quarrow::CityBench> bench = generator(people);
    return {std::move(bench->city), bench->grid()};
}

inline std::unique_ptr<quarrow::City> generated_city(std::int64_t people = PEOPLE) {
    return generated(people).city;
}

// The same with power required, as the village milestone makes it.
inline std::unique_ptr<quarrow::City> powered_generated_city(std::int64_t people = PEOPLE) {
    auto city = generated_city(people);
    (void)city->progression.mark_reached("village");
    return city;
}

// The generated city saved to `path` as the game saves it, for a scene that
// starts on it as the game's start-up does, from its save.
inline engine::FileStatus save_generated_city(const std::filesystem::path& path, std::int64_t people = PEOPLE,
                                              bool served = false) {
    const std::unique_ptr<quarrow::CityBench> bench = generator(people, served);
    return quarrow::CitySave::save(path, *bench->city, &bench->sim);
}

}  // namespace bench_cities
