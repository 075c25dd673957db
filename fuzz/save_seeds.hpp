#pragma once
#include <string>
#include <utility>
#include <vector>

#include "app/city/save/city_save.hpp"

namespace quarrow {

class City;
class CitySim;

// Real save files for the save reader's fuzz target to start from: a small
// city grown by its own clock, saved at several ages, and the same city in
// the oldest format's shape. Also the city the target loads into.
struct SaveSeeds {
    // The age of the city the fuzz target loads into, and its camera.
    static constexpr int LIVE_TICKS = 1200;
    static constexpr SaveCamera CAMERA{40.0, -25.5, 0.25, 0.875, 350.0};

    // A street grid joined to the outside, zoned homes, shops and industry,
    // on a new city; the clock reset.
    static void lay_out(City& city, CitySim& sim);
    // `ticks` more ticks of the clock, the streets laid out first on a city
    // without roads.
    static void grow(City& city, CitySim& sim, int ticks);

    // The seeds as (file name, save text).
    static std::vector<std::pair<std::string, std::string>> make();
};

}  // namespace quarrow
