/*
 * Defines the fixed table that ties section names to the functions that write, read, commit and
 * undo them, along with the section writers too long to stand inside it. A writer gets a write
 * context and answers either a finished JSON value or, for the large sections, a late value whose
 * text is made afterwards. Walkers of the table get at it through rows, find and write_order,
 * which all hand out the same static rows, so a pointer from one can be compared with a pointer
 * from another. Three orders live side by side: the table's own, the commit numbers and the write
 * order.
 */
#include "app/city/save/save_sections.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/city/save/save_migrations.hpp"
#include "app/city/save/save_readers.hpp"

namespace quarrow {
namespace {

using Json = SaveSections::Json;
using Absent = SaveSections::Absent;
using Phase = SaveSections::Phase;
using Row = SaveSections::Row;
using R = SaveReaders;
using Out = SaveSections::Out;
using Ctx = SaveWriteContext;

// The building table, one row per building in ascending id order, its
// reals in fixed point. Its columns are packed by the save worker.
SaveLate buildings_section(const CityBuildings& b) {
    // Row numbers are sorted in place of the columns, so the live model stays untouched and the
    // parallel columns can't drift apart. With ids 7, 3, 5 the rows 0, 1, 2 become 1, 2, 0, and
    // the loop below then emits 3, 5, 7 with the other columns in the same order.
    std::vector<size_t> rows(b.count());
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = r;
    std::sort(rows.begin(), rows.end(), [&](size_t x, size_t y) { return b.ids[x] < b.ids[y]; });
    std::vector<int64_t> ids, centre, front, size, height, homes, jobs;
    std::vector<uint8_t> zone, style, density, level;
    for (auto* v : {&ids, &height, &homes, &jobs}) v->reserve(rows.size());
    // Points and sizes go in as x, y pairs in one flat column: the r-th building written owns
    // entries 2r and 2r + 1. Three buildings therefore give 6 entries here and 3 in the other
    // columns.
    for (auto* v : {&centre, &front, &size}) v->reserve(2 * rows.size());
    for (auto* v : {&zone, &style, &density, &level}) v->reserve(rows.size());
    for (const size_t r : rows) {
        ids.push_back(b.ids[r].value());
        centre.push_back(CitySave::fx(b.centre[r].x));
        centre.push_back(CitySave::fx(b.centre[r].y));
        front.push_back(CitySave::fx(b.front[r].x));
        front.push_back(CitySave::fx(b.front[r].y));
        size.push_back(CitySave::fx(b.size[r].x));
        size.push_back(CitySave::fx(b.size[r].y));
        height.push_back(CitySave::fx(b.height[r]));
        // Zone and density go out as the numeric values of their enums, which makes those numbers
        // part of the file format: renumbering an enumerator changes what a stored byte stands
        // for.
        zone.push_back(static_cast<uint8_t>(b.zone[r]));
        style.push_back(b.style[r]);
        density.push_back(static_cast<uint8_t>(b.density[r]));
        level.push_back(b.level[r]);
        homes.push_back(b.homes[r]);
        jobs.push_back(b.jobs[r]);
    }
    SaveLate out;
    // The count stands beside the columns because their lengths differ: count entries in most,
    // twice that in centre, front and size. The next_id is written as its own value and isn't
    // worked out from the ids column.
    out.add("count", b.count());
    out.add("next_id", b.next_id);
    // Both helpers take the column by reference and then move from it, so a column must be
    // complete before its call and must not be read after it. The tag names the element type and
    // has to fit the vector: the int64_t columns go with "i32", the byte columns with "u8".
    const auto i32 = [&out](std::string key, std::vector<int64_t>& v) { out.add_blob(std::move(key), std::move(v), "i32"); };
    const auto u8 = [&out](std::string key, std::vector<uint8_t>& v) { out.add_blob(std::move(key), std::move(v), "u8"); };
    i32("ids", ids);
    i32("centre", centre);
    i32("front", front);
    i32("size", size);
    i32("height", height);
    u8("zone", zone);
    u8("style", style);
    u8("density", density);
    u8("level", level);
    i32("homes", homes);
    i32("jobs", jobs);
    return out;
}

// The zone cells as (x, y, code) triples: the worker sorts and packs the
// cells as they were at prepare (shared, so a paint meanwhile copies them).
SaveLate zones_section(const City& city) {
    SaveLate out;
    out.add("cell", CitySave::fx(City::ZONE_CELL));
    // The closure holds what zone_cells returned and no reference to the city. It runs later, on
    // another thread, when the city may have moved on, so nothing reached through `city` may be
    // used inside it.
    out.add_blob_later(
        "cells", [cells = city.zone_cells()] { return SaveLate::Column(ZoneMap::triples(*cells)); }, "i32");
    return out;
}

// Json::object() makes a city without designs write {} where a default Json would write null. The
// ordered JSON type keeps insertion order, so the designs stand in the file in the order
// junction_designs is walked.
Json junctions_section(const City& city) {
    Json designs = Json::object();
    for (const auto& [node, layout] : city.junction_designs) designs[node] = layout;
    return Json{{"designs", std::move(designs)}};
}

// The file's y is the scene's z with its sign turned: a camera at z = -120 has 120 handed to fx
// for "y". Whoever reads the section has to turn the sign back.
Json camera_section(const SaveCamera& c) {
    return Json{{"x", CitySave::fx(c.x)},
                {"y", CitySave::fx(-c.z)},
                {"yaw", CitySave::fx(c.yaw)},
                {"pitch", CitySave::fx(c.pitch)},
                {"dist", CitySave::fx(c.dist)}};
}

// Table position and commit number are independent. Commits run by phase: 1 to 5 are the SWAP rows
// (terrain, buildings, garbage, services, budget), 6 to 10 the RESTORE rows, 11 to 25 the AFTER
// rows. A new row needs a number inside its phase's range, with the later ones moved up; a row
// that names no phase gets AFTER. The five SWAP rows are also the ones with an undo. Economy and
// sim share check 4 and the same sentence. Where `written` is set, ask it before `write`: the
// camera's writer dereferences an optional that `written` tests.
constexpr std::array ROWS{
    Row{.name = "network", .required = true, .damaged = "The save's road network is damaged: %s",
        .absent = Absent::REQUIRED, .validate = 1, .commit = 6, .phase = Phase::RESTORE,
        .write = [](const Ctx& c) -> Out { return c.city.network.to_json(); },
        .read = R::network, .commit_fn = R::commit_network},
    Row{.name = "zones", .required = true, .damaged = "The save's zones are damaged.",
        .absent = Absent::REQUIRED, .validate = 2, .commit = 7, .phase = Phase::RESTORE, .late = true,
        .write = [](const Ctx& c) -> Out { return zones_section(c.city); },
        .read = R::zones, .commit_fn = R::commit_zones},
    Row{.name = "buildings", .required = true, .damaged = "The save's buildings are damaged.",
        .absent = Absent::REQUIRED, .validate = 3, .commit = 2, .phase = Phase::SWAP, .late = true,
        .write = [](const Ctx& c) -> Out { return buildings_section(c.city.buildings); },
        .read = R::buildings, .commit_fn = R::commit_buildings, .undo = R::undo_buildings},
    Row{.name = "economy", .required = true, .damaged = "The save's economy or sim time is damaged.",
        .absent = Absent::REQUIRED, .validate = 4, .commit = 8, .phase = Phase::RESTORE,
        .write = [](const Ctx& c) -> Out { return Json{{"money", c.city.money}, {"carry", CitySave::fx(c.carry)}}; },
        .read = R::economy, .commit_fn = R::commit_economy},
    Row{.name = "sim", .required = true, .damaged = "The save's economy or sim time is damaged.",
        .absent = Absent::REQUIRED, .validate = 4, .commit = 11, .phase = Phase::AFTER,
        .write = [](const Ctx& c) -> Out { return Json{{"seed", c.city.growth_seed}, {"tick", c.city.tick_count}}; },
        .read = R::sim, .commit_fn = R::commit_sim},
    Row{.name = "terrain", .damaged = "The save's terrain is damaged.", .absent = Absent::NEW, .validate = 5,
        .commit = 1, .phase = Phase::SWAP,
        .written = [](const Ctx& c) { return !c.city.terrain.flat(); },
        .write = [](const Ctx& c) -> Out { return c.city.terrain.to_save(); },
        .read = R::terrain, .commit_fn = R::commit_terrain, .undo = R::undo_terrain},
    Row{.name = "junctions", .damaged = "", .absent = Absent::CLEARED, .validate = 6, .commit = 9,
        .phase = Phase::RESTORE,
        .write = [](const Ctx& c) -> Out { return junctions_section(c.city); },
        .read = R::junctions, .commit_fn = R::commit_junctions},
    Row{.name = "junction_controls", .damaged = "The save's junction controls are damaged.",
        .absent = Absent::CLEARED, .validate = 7, .commit = 10, .phase = Phase::RESTORE,
        .write = [](const Ctx& c) -> Out { return c.city.junction_controls.to_dict(); },
        .read = R::junction_controls, .commit_fn = R::commit_junction_controls},
    Row{.name = "fields", .damaged = "The save's fields are damaged.", .absent = Absent::CLEARED, .validate = 8,
        .commit = 12,
        .written = [](const Ctx& c) { return !c.city.fields.is_empty(); },
        .write = [](const Ctx& c) -> Out { return c.city.fields.to_dict(); },
        .read = R::fields, .commit_fn = R::commit_fields},
    Row{.name = "outside", .damaged = "The save's outside connection is damaged.", .absent = Absent::NEW,
        .validate = 9, .commit = 14,
        .written = [](const Ctx& c) { return c.city.outside_node().value() != 0; },
        .write = [](const Ctx& c) -> Out { return c.city.outside.to_dict(); },
        .read = R::outside, .commit_fn = R::commit_outside},
    Row{.name = "progression", .damaged = "The save's progression is damaged.", .absent = Absent::CLEARED,
        .validate = 10, .commit = 16,
        .write = [](const Ctx& c) -> Out { return c.city.progression.to_dict(); },
        .read = R::progression, .commit_fn = R::commit_progression},
    Row{.name = "budget", .damaged = "The save's budget is damaged.", .absent = Absent::NEW, .validate = 11,
        .commit = 5, .phase = Phase::SWAP,
        .write = [](const Ctx& c) -> Out { return c.city.budget.to_dict(); },
        .read = R::budget, .commit_fn = R::commit_budget, .undo = R::undo_budget},
    Row{.name = "water", .damaged = "The save's water and sewage are damaged.", .absent = Absent::CLEARED,
        .validate = 12, .commit = 24,
        .write = [](const Ctx& c) -> Out { return c.city.water.to_dict(); },
        .read = R::water, .commit_fn = R::commit_water},
    Row{.name = "stats", .damaged = "The save's statistics are damaged.", .absent = Absent::NEW, .validate = 13,
        .commit = 15,
        .write = [](const Ctx& c) -> Out { return c.city.stats.to_dict(); },
        .read = R::stats, .commit_fn = R::commit_stats},
    Row{.name = "garbage", .damaged = "The save's garbage is damaged.", .absent = Absent::CLEARED,
        .validate = 14, .commit = 3, .phase = Phase::SWAP,
        .write = [](const Ctx& c) -> Out { return c.city.garbage.to_dict(); },
        .read = R::garbage, .commit_fn = R::commit_garbage, .undo = R::undo_garbage},
    Row{.name = "decline", .damaged = "The save's decline is damaged.", .absent = Absent::CLEARED,
        .validate = 15, .commit = 17,
        .write = [](const Ctx& c) -> Out { return c.city.decline.to_dict(); },
        .read = R::decline, .commit_fn = R::commit_decline},
    Row{.name = "power", .damaged = "The save's power plants are damaged.", .absent = Absent::CLEARED,
        .validate = 16, .commit = 13,
        .write = [](const Ctx& c) -> Out { return c.city.power.to_dict(); },
        .read = R::power, .commit_fn = R::commit_power},
    Row{.name = "services", .damaged = "The save's city services are damaged.", .absent = Absent::CLEARED,
        .validate = 17, .commit = 4, .phase = Phase::SWAP,
        .write = [](const Ctx& c) -> Out { return c.city.services.to_dict(); },
        .read = R::services, .commit_fn = R::commit_services, .undo = R::undo_services},
    Row{.name = "fire", .damaged = "The save's fires are damaged.", .absent = Absent::CLEARED, .validate = 18,
        .commit = 18,
        .write = [](const Ctx& c) -> Out { return c.city.fire.to_dict(); },
        .read = R::fire, .commit_fn = R::commit_fire},
    Row{.name = "health", .damaged = "The save's health care is damaged.", .absent = Absent::CLEARED,
        .validate = 19, .commit = 19,
        .write = [](const Ctx& c) -> Out { return c.city.health.to_dict(); },
        .read = R::health, .commit_fn = R::commit_health},
    Row{.name = "transit", .damaged = "The save's bus lines are damaged.", .absent = Absent::CLEARED,
        .validate = 20, .commit = 20,
        .write = [](const Ctx& c) -> Out { return c.city.lines.to_dict(); },
        .read = R::transit, .commit_fn = R::commit_transit},
    Row{.name = "construction", .damaged = "The save's building sites are damaged.", .absent = Absent::CLEARED,
        .validate = 21, .commit = 21,
        .write = [](const Ctx& c) -> Out { return c.city.construction.to_dict(); },
        .read = R::construction, .commit_fn = R::commit_construction},
    Row{.name = "move_ins", .damaged = "The save's moving vans are damaged.", .absent = Absent::CLEARED,
        .validate = 22, .commit = 23,
        .write = [](const Ctx& c) -> Out { return c.city.move_ins.to_dict(); },
        .read = R::move_ins, .commit_fn = R::commit_move_ins},
    Row{.name = "households", .damaged = "The save's households are damaged.", .absent = Absent::CLEARED,
        .validate = 23, .commit = 22, .late = true,
        .write = [](const Ctx& c) -> Out { return c.city.households.to_late(); },
        .read = R::households, .commit_fn = R::commit_households},
    Row{.name = "camera", .damaged = "", .absent = Absent::NONE, .validate = 0, .commit = 25,
        .written = [](const Ctx& c) { return c.camera.has_value(); },
        .write = [](const Ctx& c) -> Out { return camera_section(*c.camera); },
        .read = R::camera, .commit_fn = R::commit_camera},
    Row{.name = "meta", .damaged = "", .absent = Absent::NONE, .validate = 0, .commit = 0, .phase = Phase::NONE,
        .write = [](const Ctx& c) -> Out {
            // Meta sets neither read nor commit_fn, so both stay null, and a loader has to skip
            // the row by its phase NONE or its commit number 0 before calling through them.
            return Json{{"app", "Quarrow"}, {"app_version", CitySave::app_version()}, {"saved_unix", c.saved_unix}};
        }},
};

}  // namespace

// The span views static storage, so it stays valid for the whole run and its index is the row
// index the read context uses for staged sections.
std::span<const Row> SaveSections::rows() {
    return ROWS;
}

const Row* SaveSections::find(std::string_view name) {
    // A plain scan is enough for a table this small. Names are unique in it, so the first match is
    // the match; the pointer leads into the table and isn't the caller's to free.
    for (const Row& r : ROWS) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

Json SaveSections::held_empty(const Row& row) {
    // The null pointer turns into a JSON null value here, so the caller gets a Json to test with
    // is_null and not a pointer.
    if (!row.held_step) return nullptr;
    // The migration step is run on the smallest save it can work on, one with an empty "sections"
    // object, and what it puts there under the row's name is the empty section. This way the
    // default is defined once, in the step. If the step added nothing under that name, the lookup
    // with [] would create a null entry and answer that.
    Json container = row.held_step(Json{{"sections", Json::object()}});
    return std::move(container["sections"][std::string(row.name)]);
}

std::span<const Row* const> SaveSections::write_order() {
    // Sorted once, on the first call; initialising a function-local static is thread-safe, so the
    // writer and other threads may both ask. The pointers lead into the static table, and the
    // table itself keeps its order.
    static const auto order = [] {
        std::array<const Row*, ROWS.size()> out{};
        for (size_t i = 0; i < ROWS.size(); ++i) out[i] = &ROWS[i];
        std::sort(out.begin(), out.end(), [](const Row* a, const Row* b) {
            // Decides when exactly one of the two is "network"; without it "budget" would come
            // first. If neither is, or both are the same row, the names decide, and equal names
            // compare as not less, which std::sort needs for a strict weak ordering.
            if ((a->name == "network") != (b->name == "network")) return a->name == "network";
            return a->name < b->name;
        });
        return out;
    }();
    return order;
}

}  // namespace quarrow
