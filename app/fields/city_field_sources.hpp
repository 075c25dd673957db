#pragma once
#include <cstdint>
#include <span>

namespace quarrow {

class City;

// Fills the source grids of the fields that what stands in the city feeds:
// noise, ground and air pollution, and land value. Roads make noise by their
// length and their traffic and raise land value along their length (paths
// too, which make no noise); industry pollutes ground and air and makes noise
// by its jobs; shops raise land value by theirs; the facility stores add
// their own through the utility registry. Sources stay in place between
// rebuilds and feed the field at every diffusion step.
//
// No state of its own: the road painting of each field is cached in the
// city's CityFields (source_cache), keyed by the roads' hash and, for noise,
// the traffic's; while a partial rebuild runs, the fields' source mask keeps
// the stores' additions out of the fields not being rebuilt. The water
// pollution field takes its sources from the water store, not from here.
// Main thread only.
class CityFieldSources {
public:
    static constexpr double NOISE_PER_M = 40.0;             // a metre of road, paths excepted
    static constexpr double NOISE_PER_M_PER_FLOW = 0.15;    // and per vehicle an hour, both ways together
    static constexpr std::int64_t NOISE_PER_INDUSTRY_JOB = 20;
    static constexpr std::int64_t GROUND_PER_INDUSTRY_JOB = 150;
    static constexpr std::int64_t AIR_PER_INDUSTRY_JOB = 100;
    static constexpr std::int64_t LAND_PER_SHOP_JOB = 80;
    static constexpr double LAND_PER_M_ROAD = 8.0;          // a metre of road, paths included

    // Rebuilds the sources of the four fields, or, with `only` not empty,
    // of those of them whose indexes it lists; every other field's sources
    // stay as they are. A list naming none of the four changes nothing.
    static void rebuild(City& city, std::span<const std::int32_t> only = {});

    // A key of what field i's sources are drawn from here and may change
    // without the roads or the facilities changing: the buildings that feed
    // it (the industry, or the shops for land value, that have jobs: where
    // they stand and their jobs) and, for noise, the traffic. With the same
    // key, the same roads and the same facilities, rebuild paints the same
    // sources. 0 for a field not fed here. It follows the buildings through
    // the table's record of edits (kept in the city's fields), so asking
    // costs what was edited since the last time.
    static std::uint64_t inputs_key(City& city, std::int32_t i);
};

}  // namespace quarrow
