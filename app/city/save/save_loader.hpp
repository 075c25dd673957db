#pragma once
#include <span>

#include <nlohmann/json.hpp>

#include "app/city/save/city_save.hpp"
#include "app/city/save/save_sections.hpp"

namespace quarrow {

class City;
class CitySim;

// Loads the sections of a parsed save (of the current format) into a city,
// all or nothing, by walking the section table:
//  1. every present section, in the table's order of checks, is built into
//     a staged object by its row's reader, which changes nothing; the first
//     that is refused (or that holds no object where an object is due) ends
//     the load with its row's sentence;
//  2. the rows swapped in whole go in, in the commit order, keeping what
//     they replaced; the restore rows fill the snapshot;
//  3. City::restore takes the roads, zones, money and junctions; when it
//     refuses, the swapped rows are undone, last first, and the load fails
//     with the road network's sentence;
//  4. the terrain's listeners hear of the new ground, the other rows load
//     their models in place, in the commit order; the clock restarts with
//     the saved carry, and the buildings' listeners hear of the new table.
// A failed load leaves the city as it was and gives no camera.
struct SaveLoader {
    using Json = nlohmann::ordered_json;

    // `rows` is the game's section table unless a caller brings its own, in
    // the same order (a staged section is found by its place in the table).
    static CitySave::LoadResult load(const Json& sections, City& city, CitySim* sim = nullptr,
                                     std::span<const SaveSections::Row> rows = SaveSections::rows());
};

}  // namespace quarrow
