#pragma once
#include <string>
#include <utility>
#include <vector>

namespace quarrow {

class City;
class CitySim;

// Real save files for the save reader's fuzz target to start from: a small
// city grown by its own clock, written at several ages, and the oldest
// format's shape. Also the city the target loads into.
struct SaveSeeds {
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
