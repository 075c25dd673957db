/*
 * Turns the sections of a parsed save into city state in two phases. A reader checks one section
 * and returns its content as a staged object, or null, leaving the live city alone; a later commit
 * moves or loads that object into the city, or into the restore data on the commit context.
 * Commits that swap or copy the old state out return it, and the matching undo takes it back. Two
 * readers also check against sections staged earlier, so the network has to be read before the
 * outside connection and the buildings before the households.
 */
#include "app/city/save/save_readers.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_snapshot.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_levels.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

using Json = SaveReaders::Json;
using Staged = SaveReaders::Staged;
using engine::find_member;
using engine::whole_number;

// The full 64-bit range, for members that have no narrower bound of their own on that side.
constexpr int64_t MOST = std::numeric_limits<int64_t>::max();
constexpr int64_t LEAST = std::numeric_limits<int64_t>::min();

// Says in the log which member of the section being read was wrong, and
// answers the refusal.
Staged refuse(const SaveReadContext& ctx, const std::string& why) {
    // The section name is printed by length and pointer, so it needs no terminating zero.
    engine::Log::warning("Save: the \"%.*s\" section is damaged: %s", static_cast<int>(ctx.section.size()),
                         ctx.section.data(), why.c_str());
    // Returning null as a Staged lets a reader log and refuse in one return statement.
    return nullptr;
}

// The type deduced here is the one value_of must name later. A model passed as a unique_ptr is
// staged as that unique_ptr, not as the model itself.
template <typename T>
Staged staged_value(T value) {
    return std::make_unique<SaveStagedValue<T>>(std::move(value));
}

// The staged value of a row's section (null staged: the section was absent).
template <typename T>
T* value_of(SaveStaged* s) {
    // The cast is unchecked: T has to be exactly the type the same section's reader staged, since
    // a wrong T compiles and then reads the object as something else.
    return s != nullptr ? &static_cast<SaveStagedValue<T>*>(s)->value : nullptr;
}

// A section read by its model's from_dict; its refusal names no member.
template <typename T>
Staged read_model(const SaveReadContext& ctx, std::unique_ptr<T> read) {
    // The model's from_dict has already run when this is called; a null pointer is its way of
    // refusing, and it is turned into a logged refusal here.
    if (!read) return refuse(ctx, "its reader refused it");
    return staged_value(std::move(read));
}

// A model loaded in place from its staged copy, or emptied as for a new
// city when the save had none.
template <typename T, typename... Owner>
Staged load_or_clear(T& live, SaveStaged* s, const Owner&... owner) {
    // The staged value is a pointer to a model, hence the double dereference. The owner arguments
    // are passed on to load_from for models that need the city while loading, and are empty for
    // the others.
    if (const auto* saved = value_of<std::unique_ptr<T>>(s)) {
        live.load_from(**saved, owner...);
    } else {
        // An absent section still has to change the live model, or the state of the city that was
        // open before would stay in the loaded one.
        live.clear();
    }
    // Null tells the caller that nothing was kept for an undo.
    return nullptr;
}

// A model that stays bound to the city, loaded in place: a copy of the live
// state is kept for the undo, then the staged copy is loaded (or the model
// emptied when the save had none).
template <typename T>
Staged load_keeping_copy(T& live, SaveStaged* s) {
    // The copy has to be taken before the load below; afterwards the live model already holds the
    // saved state and the undo would restore that instead.
    auto previous = std::make_unique<T>();
    previous->load_from(live);
    // The null this returns is dropped on purpose, because the copy made above is what goes back
    // to the caller.
    load_or_clear(live, s);
    return staged_value(std::move(previous));
}

// Expects what load_keeping_copy returned for the same T. The live object stays in place and takes
// the kept state through load_from, as in the commit.
template <typename T>
void load_copy_back(T& live, SaveStaged& replaced) {
    live.load_from(**value_of<std::unique_ptr<T>>(&replaced));
}

// A model swapped in whole: the staged one (or a new one, made ready by
// `ready`) goes in, and the live one comes back for the undo.
template <typename T, typename Ready>
Staged swap_in(T& live, SaveStaged* s, Ready ready) {
    // Moving the pointer out leaves the staged value holding null, so a staged section can be
    // committed this way once and must not be read through staged_of afterwards.
    auto* saved = value_of<std::unique_ptr<T>>(s);
    std::unique_ptr<T> incoming = saved != nullptr ? std::move(*saved) : std::make_unique<T>();
    // Runs while the live model still holds its old state, so `ready` can carry things over from
    // it to the incoming one.
    ready(*incoming);
    // The contents are exchanged, not the objects: the live model keeps its address, and
    // `incoming` now holds the old state that is returned for the undo.
    std::swap(live, *incoming);
    return staged_value(std::move(incoming));
}
// For models that need nothing carried over from the live one.
template <typename T>
Staged swap_in(T& live, SaveStaged* s) {
    return swap_in(live, s, [](T&) {});
}

// Expects what swap_in returned for the same T. Afterwards the staged object holds the state that
// had been loaded.
template <typename T>
void swap_back(T& live, SaveStaged& replaced) {
    std::swap(live, **value_of<std::unique_ptr<T>>(&replaced));
}

// What a section read earlier staged, or null when it was absent.
template <typename T>
const T* staged_of(const SaveReadContext& ctx, std::string_view name) {
    // The staged list runs parallel to the table's rows, so the distance of the found row from the
    // first one is its index. A row beyond the end of the list has not been staged yet and counts
    // as absent.
    const auto row = static_cast<std::size_t>(SaveSections::find(name) - SaveSections::rows().data());
    return row < ctx.staged.size() ? value_of<T>(ctx.staged[row].get()) : nullptr;
}

// The spare network proves that the section loads and answers node lookups for later readers. The
// section's own JSON is kept next to it because that is what the commit hands over.
struct StagedNetwork {
    std::unique_ptr<knotwork::CityNetwork> spare;
    Json section;
};

// The carry is a part of a dollar not yet in the whole-dollar money; it stays 0 when the section
// has none.
struct StagedEconomy {
    int64_t money = 0;
    double carry = 0.0;
};

// The growth seed and the tick count, held together because they are written to the city together.
struct StagedClock {
    int64_t seed = 0;
    int64_t tick = 0;
};

// A whole number of a section, or nothing when the member is missing, no
// whole number or outside min..max.
std::optional<int64_t> whole_member(const Json& d, const char* key, int64_t min, int64_t max) {
    // The three kinds of failure give the same empty result, so callers report them with one
    // message.
    const Json* v = find_member(d, key);
    return v ? whole_number(*v, min, max) : std::nullopt;
}

// Puts a key in quotes for the refusal texts, as in "ids".
std::string member_name(const char* key) { return std::string("\"") + key + "\""; }

}  // namespace

// ---------------------------------------------------------------- network

Staged SaveReaders::network(const Json& d, const ReadContext& ctx) {
    // The section is copied, since the reader has it by const reference and the commit needs it
    // later.
    StagedNetwork n{std::make_unique<knotwork::CityNetwork>(), d};
    if (!n.spare->load_dict(d)) {
        // The cause is optional. When the caller asked for it, it gets the network's own error
        // text, which also goes to the log.
        if (ctx.cause != nullptr) *ctx.cause = n.spare->get_last_error();
        return refuse(ctx, n.spare->get_last_error());
    }
    return staged_value(std::move(n));
}

// Needs a staged network: unlike the commits that accept an absent section, this one dereferences
// without testing for null. The JSON is moved out, so it works once per load.
Staged SaveReaders::commit_network(SaveStaged* s, CommitContext& ctx) {
    ctx.restore.network = std::move(value_of<StagedNetwork>(s)->section);
    return nullptr;
}

// ---------------------------------------------------------------- zones

Staged SaveReaders::zones(const Json& d, const ReadContext& ctx) {
    const Json* cell = find_member(d, "cell");
    // A missing cell size becomes 0 and one that is not whole becomes an empty optional; both
    // differ from the expected fixed-point size and are refused by this one comparison.
    if ((cell ? whole_number(*cell) : int64_t{0}) != CitySave::fx(City::ZONE_CELL))
        return refuse(ctx, "\"cell\" is not the 4 m zone cell");
    const Json* cells = find_member(d, "cells");
    std::optional<SaveChunks::I32> triples = cells ? SaveChunks::unpack_i32(*cells) : std::nullopt;
    // An empty column passes, as 0 is a multiple of 3: a city without zones is valid.
    if (!triples || triples->size() % 3 != 0) return refuse(ctx, "\"cells\" is not a column of (x, y, code) triples");
    // Starts at 2 and steps by 3 to visit just the codes. Index 5, for instance, is the code of
    // triple 5 / 3 = 1, the second one counted from 0.
    for (std::size_t k = 2; k < triples->size(); k += 3) {
        if (!City::valid_zone_code((*triples)[k]))
            return refuse(ctx, "\"cells\" holds an unknown zone code (triple " + std::to_string(k / 3) + ")");
    }
    return staged_value(std::move(*triples));
}

// The triples go to the restore data as they are. Needs a staged section, as s is dereferenced
// without a null test.
Staged SaveReaders::commit_zones(SaveStaged* s, CommitContext& ctx) {
    ctx.restore.zones = std::move(*value_of<SaveChunks::I32>(s));
    return nullptr;
}

// ---------------------------------------------------------------- buildings

Staged SaveReaders::buildings(const Json& d, const ReadContext& ctx) {
    const std::optional<int64_t> next_id = whole_member(d, "next_id", 0, CityBuildings::MAX_NEXT_ID);
    if (!next_id) return refuse(ctx, "\"next_id\" is not a whole number from 0 to 2^30");
    // No upper bound is needed here: the columns below must unpack to exactly this many rows, so a
    // count larger than the data is refused before any row is read.
    const std::optional<int64_t> count = whole_member(d, "count", 0, MOST);
    if (!count) return refuse(ctx, "\"count\" is not a whole number of at least 0");
    const auto n = static_cast<uint64_t>(*count);

    // Each column unpacks to `per_row` values a building.
    std::optional<SaveChunks::I32> i32[7];
    // An entry stays empty when its key is missing or does not unpack, and the size tests below
    // refuse both cases.
    std::optional<SaveChunks::U8> u8[4];
    const char* const i32_keys[7] = {"ids", "centre", "front", "size", "height", "homes", "jobs"};
    const uint64_t per_row[7] = {1, 2, 2, 2, 1, 1, 1};
    const char* const u8_keys[4] = {"zone", "style", "density", "level"};
    for (int k = 0; k < 7; ++k) {
        const Json* v = find_member(d, i32_keys[k]);
        if (v) i32[k] = SaveChunks::unpack_i32(*v);
        // The remainder and the quotient are both needed. With a count of 3, a "centre" column of
        // 7 values gives 7 / 2 = 3, which matches, and just the remainder of 1 shows the damage.
        if (!i32[k] || i32[k]->size() % per_row[k] != 0 || i32[k]->size() / per_row[k] != n)
            return refuse(ctx, member_name(i32_keys[k]) + " does not unpack to a column of \"count\" rows");
    }
    for (int k = 0; k < 4; ++k) {
        const Json* v = find_member(d, u8_keys[k]);
        if (v) u8[k] = SaveChunks::unpack_u8(*v);
        if (!u8[k] || u8[k]->size() != n)
            return refuse(ctx, member_name(u8_keys[k]) + " does not unpack to a column of \"count\" rows");
    }
    // Names the columns by reference without copying them. The loops above have returned on any
    // empty entry, so each dereference is valid. The order has to match the key arrays.
    const auto& [ids, centre, front, size, height, homes, jobs] =
        std::tie(*i32[0], *i32[1], *i32[2], *i32[3], *i32[4], *i32[5], *i32[6]);
    const auto& [zone, style, density, level] = std::tie(*u8[0], *u8[1], *u8[2], *u8[3]);

    auto table = std::make_unique<CityBuildings>();
    // Starting from 0 lets the first comparison in the loop also refuse ids of 0 and below.
    int64_t last = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const std::string row = " (row " + std::to_string(r) + ")";
        // Strictly rising ids rule out duplicates as well: 1, 4, 4 is refused at row 2.
        if (ids[r] <= last) return refuse(ctx, "\"ids\" do not rise from above 0" + row);
        // The largest id allowed is one below the limit, so that the last id + 1 used after the
        // loop still fits within it.
        if (ids[r] >= CityBuildings::MAX_NEXT_ID) return refuse(ctx, "\"ids\" pass 2^30 - 1" + row);
        if (zone[r] < 1 || zone[r] > 3) return refuse(ctx, "\"zone\" is not 1 to 3" + row);
        // The column is unsigned bytes, so an upper bound is enough.
        if (density[r] >= City::DENSITIES) return refuse(ctx, "\"density\" is not below 3" + row);
        if (level[r] < 1 || level[r] > CityLevels::LEVELS) return refuse(ctx, "\"level\" is not 1 to 3" + row);
        if (homes[r] < 0) return refuse(ctx, "\"homes\" is negative" + row);
        if (jobs[r] < 0) return refuse(ctx, "\"jobs\" is negative" + row);
        // Tested on the saved whole numbers, before conversion, so the comparison with zero is
        // exact.
        if (front[2 * r] == 0 && front[2 * r + 1] == 0) return refuse(ctx, "\"front\" is the zero vector" + row);
        CityBuildings::Building b;
        // Pairs lie next to each other in the column: row 2 has its values at indices 4 and 5.
        b.centre = {CitySave::unfx(centre[2 * r]), CitySave::unfx(centre[2 * r + 1])};
        b.front = {CitySave::unfx(front[2 * r]), CitySave::unfx(front[2 * r + 1])};
        b.size = {CitySave::unfx(size[2 * r]), CitySave::unfx(size[2 * r + 1])};
        b.height = CitySave::unfx(height[r]);
        b.zone = static_cast<Zone>(zone[r]);
        b.style = style[r];
        b.homes = homes[r];
        b.jobs = jobs[r];
        b.density = static_cast<Density>(density[r]);
        b.level = level[r];
        // The building carries no id of its own. Setting next_id before each add is how the saved
        // id gets into the table, gaps between ids included.
        table->next_id = ids[r];
        (void)table->add(b);
        last = ids[r];
    }
    // The loop left next_id at the last row's value, so it is set anew. With ids 2 and 7, a saved
    // 5 becomes 8 while a saved 12 stays 12; with no buildings the result is at least 1.
    table->next_id = std::max(*next_id, last + 1);
    return staged_value(std::move(table));
}

// An absent section puts in a newly made, empty table. The old one comes back for undo_buildings.
Staged SaveReaders::commit_buildings(SaveStaged* s, CommitContext& ctx) { return swap_in(ctx.city.buildings, s); }

void SaveReaders::undo_buildings(SaveStaged& replaced, CommitContext& ctx) { swap_back(ctx.city.buildings, replaced); }

// ---------------------------------------------------------------- economy and sim

Staged SaveReaders::economy(const Json& d, const ReadContext& ctx) {
    StagedEconomy e;
    // Debt is valid, so the whole signed range is allowed.
    const std::optional<int64_t> money = whole_member(d, "money", LEAST, MOST);
    if (!money) return refuse(ctx, "\"money\" is not a whole 64-bit number");
    e.money = *money;
    // The carry may be missing, which leaves it at 0; when present it has to be right.
    if (const Json* carry = find_member(d, "carry")) {
        const std::optional<double> s = engine::real_number(*carry);
        // A carry that is no number becomes -1, which the range test below refuses, so both faults
        // share one message.
        e.carry = s ? CitySave::unfx(*s) : -1.0;
        // Written as a negated range so that a NaN, for which each comparison is false, is refused
        // too.
        if (!(e.carry >= 0.0 && e.carry < 1.0)) return refuse(ctx, "\"carry\" is not a fraction of a dollar in [0, 1)");
    }
    return staged_value(e);
}

Staged SaveReaders::commit_economy(SaveStaged* s, CommitContext& ctx) {
    const StagedEconomy& e = *value_of<StagedEconomy>(s);
    ctx.restore.money = Json(e.money);
    // The carry travels on the commit context itself, apart from the money in the restore data.
    ctx.carry = e.carry;
    return nullptr;
}

Staged SaveReaders::sim(const Json& d, const ReadContext& ctx) {
    StagedClock c;
    // The seed may be negative, while the tick below may not.
    const std::optional<int64_t> seed = whole_member(d, "seed", LEAST, MOST);
    if (!seed) return refuse(ctx, "\"seed\" is not a whole 64-bit number");
    const std::optional<int64_t> tick = whole_member(d, "tick", 0, MOST);
    if (!tick) return refuse(ctx, "\"tick\" is not a whole number of at least 0");
    c.seed = *seed;
    c.tick = *tick;
    return staged_value(c);
}

Staged SaveReaders::commit_sim(SaveStaged* s, CommitContext& ctx) {
    const StagedClock& c = *value_of<StagedClock>(s);
    // Written straight to the city with no old value kept, so this commit offers nothing to undo.
    ctx.city.growth_seed = c.seed;
    ctx.city.tick_count = c.tick;
    return nullptr;
}

// ---------------------------------------------------------------- terrain

Staged SaveReaders::terrain(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityTerrain::from_save(d)); }

// As for the buildings: a save without terrain gets a default-made one, and the old terrain is
// returned for the undo.
Staged SaveReaders::commit_terrain(SaveStaged* s, CommitContext& ctx) { return swap_in(ctx.city.terrain, s); }

void SaveReaders::undo_terrain(SaveStaged& replaced, CommitContext& ctx) { swap_back(ctx.city.terrain, replaced); }

// ---------------------------------------------------------------- junctions

Staged SaveReaders::junctions(const Json& d, const ReadContext&) {
    std::map<std::string, Json> designs;
    // A missing "designs", or one that is no object, gives an empty map and is not treated as
    // damage.
    if (const Json* all = find_member(d, "designs"); all != nullptr && all->is_object()) {
        for (auto it = all->begin(); it != all->end(); ++it) designs.emplace(it.key(), CitySave::_ints(*it));
    }
    return staged_value(std::move(designs));
}

Staged SaveReaders::commit_junctions(SaveStaged* s, CommitContext& ctx) {
    auto* designs = value_of<std::map<std::string, Json>>(s);
    // The map is assigned even when the section is absent, so the restore data does not keep
    // designs set earlier.
    ctx.restore.junction_designs = designs ? std::move(*designs) : std::map<std::string, Json>();
    return nullptr;
}

Staged SaveReaders::junction_controls(const Json& d, const ReadContext& ctx) {
    // Whole reals are made integers before the model reads the section.
    return read_model(ctx, CityJunctionControls::from_dict(CitySave::_ints(d)));
}

Staged SaveReaders::commit_junction_controls(SaveStaged* s, CommitContext& ctx) {
    const auto* saved = value_of<std::unique_ptr<CityJunctionControls>>(s);
    // The restore data takes the controls in dictionary form. An absent section goes through a new
    // model's to_dict, so the shape is the same either way.
    ctx.restore.junction_controls = saved ? (*saved)->to_dict() : CityJunctionControls().to_dict();
    return nullptr;
}

// ---------------------------------------------------------------- fields

Staged SaveReaders::fields(const Json& d, const ReadContext& ctx) {
    // Decoding is given the live fields as well as the section, and its result is staged without
    // being loaded into them.
    std::optional<CityFields::Decoded> decoded = CityFields::decode(d, ctx.city.fields);
    if (!decoded) return refuse(ctx, "its reader refused it");
    return staged_value(std::move(*decoded));
}

Staged SaveReaders::commit_fields(SaveStaged* s, CommitContext& ctx) {
    const auto* decoded = value_of<CityFields::Decoded>(s);
    // An absent section loads an empty decoded value in place of calling a clear, unlike the
    // models that use load_or_clear.
    ctx.city.fields.load_decoded(decoded ? *decoded : CityFields::Decoded{});
    return nullptr;
}

// ---------------------------------------------------------------- outside

Staged SaveReaders::outside(const Json& d, const ReadContext& ctx) {
    std::unique_ptr<CityOutside> read = CityOutside::from_dict(d);
    if (!read) return refuse(ctx, "its reader refused it");
    // Looks at the spare network staged earlier, not at the live one, which still belongs to the
    // city being replaced. An absent network is refused like an unknown node.
    const auto* network = staged_of<StagedNetwork>(ctx, "network");
    if (network == nullptr || !network->spare->get_node(knotwork::NodeId(read->node)))
        return refuse(ctx, "its \"node\" is not in the saved road network");
    return staged_value(std::move(read));
}

Staged SaveReaders::commit_outside(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.outside, s); }

// ---------------------------------------------------------------- the models loaded in place

Staged SaveReaders::progression(const Json& d, const ReadContext& ctx) {
    return read_model(ctx, CityProgression::from_dict(d));
}

Staged SaveReaders::commit_progression(SaveStaged* s, CommitContext& ctx) {
    return load_or_clear(ctx.city.progression, s);
}

Staged SaveReaders::decline(const Json& d, const ReadContext& ctx) {
    return read_model(ctx, CityDecline::from_dict(d));
}

Staged SaveReaders::commit_decline(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.decline, s); }

Staged SaveReaders::health(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityHealth::from_dict(d)); }

Staged SaveReaders::commit_health(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.health, s); }

Staged SaveReaders::fire(const Json& d, const ReadContext& ctx) { return read_model(ctx, ServiceFire::from_dict(d)); }

Staged SaveReaders::commit_fire(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.fire, s); }

Staged SaveReaders::stats(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityStats::from_dict(d)); }

Staged SaveReaders::commit_stats(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.stats, s); }

Staged SaveReaders::transit(const Json& d, const ReadContext& ctx) {
    // Whole reals become integers first, as for the junction controls.
    return read_model(ctx, CityLines::from_dict(CitySave::_ints(d)));
}

Staged SaveReaders::commit_transit(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.lines, s); }

Staged SaveReaders::construction(const Json& d, const ReadContext& ctx) {
    return read_model(ctx, CityConstruction::from_dict(d));
}

Staged SaveReaders::commit_construction(SaveStaged* s, CommitContext& ctx) {
    // The city is passed along to the model's load_from; when the section is absent, clear is
    // called without it.
    return load_or_clear(ctx.city.construction, s, ctx.city);
}

Staged SaveReaders::move_ins(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityMoveIns::from_dict(d)); }

Staged SaveReaders::commit_move_ins(SaveStaged* s, CommitContext& ctx) {
    return load_or_clear(ctx.city.move_ins, s, ctx.city);
}

Staged SaveReaders::households(const Json& d, const ReadContext& ctx) {
    std::unique_ptr<CityHouseholds> read = CityHouseholds::from_dict(d);
    if (!read) return refuse(ctx, "its reader refused it");
    // Compared with the staged building table, since the live one is still the old city's. This
    // has to happen before the buildings are committed, because that commit empties the staged
    // pointer.
    const auto* table = staged_of<std::unique_ptr<CityBuildings>>(ctx, "buildings");
    if (table == nullptr || !read->fits(**table))
        return refuse(ctx, "\"partial\" gives a home more households than the building table gives it homes");
    return staged_value(std::move(read));
}

Staged SaveReaders::commit_households(SaveStaged* s, CommitContext& ctx) {
    return load_or_clear(ctx.city.households, s);
}

// ---------------------------------------------------------------- budget

Staged SaveReaders::budget(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityBudget::from_dict(d)); }

Staged SaveReaders::commit_budget(SaveStaged* s, CommitContext& ctx) {
    // The hooks are taken from the live budget before the swap, while it is still the running one.
    // A budget made new for an absent section gets them too, so the expense lines stay registered
    // after the load.
    return swap_in(ctx.city.budget, s, [&](CityBudget& incoming) { incoming.take_hooks(ctx.city.budget); });
}

void SaveReaders::undo_budget(SaveStaged& replaced, CommitContext& ctx) { swap_back(ctx.city.budget, replaced); }

// ---------------------------------------------------------------- power

Staged SaveReaders::power(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityPower::from_dict(d)); }

// After the city's restore: the live store takes the loaded plants and lines
// (the loader then solves the grid whole).
Staged SaveReaders::commit_power(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.power, s); }

// ---------------------------------------------------------------- services

Staged SaveReaders::services(const Json& d, const ReadContext& ctx) {
    return read_model(ctx, CityServices::from_dict(d));
}

// The live model stays bound to the city: the loaded facilities are copied
// into it, and a copy of the live ones is what the undo puts back.
Staged SaveReaders::commit_services(SaveStaged* s, CommitContext& ctx) {
    return load_keeping_copy(ctx.city.services, s);
}

// Loads the kept copy back instead of swapping, so the live object that the city is bound to stays
// the same one.
void SaveReaders::undo_services(SaveStaged& replaced, CommitContext& ctx) {
    load_copy_back(ctx.city.services, replaced);
}

// ---------------------------------------------------------------- water

Staged SaveReaders::water(const Json& d, const ReadContext& ctx) { return read_model(ctx, CityWater::from_dict(d)); }

Staged SaveReaders::commit_water(SaveStaged* s, CommitContext& ctx) { return load_or_clear(ctx.city.water, s); }
// ---------------------------------------------------------------- garbage

Staged SaveReaders::garbage(const Json& d, const ReadContext& ctx) {
    return read_model(ctx, CityGarbage::from_dict(d));
}

// As the services: the sites and the waste are copied into the live model.
Staged SaveReaders::commit_garbage(SaveStaged* s, CommitContext& ctx) { return load_keeping_copy(ctx.city.garbage, s); }

void SaveReaders::undo_garbage(SaveStaged& replaced, CommitContext& ctx) { load_copy_back(ctx.city.garbage, replaced); }

// ---------------------------------------------------------------- camera

Staged SaveReaders::camera(const Json& d, const ReadContext&) {
    double v[5];
    const char* const keys[5] = {"x", "y", "yaw", "pitch", "dist"};
    for (int k = 0; k < 5; ++k) {
        const Json* n = find_member(d, keys[k]);
        const std::optional<double> r = n ? engine::real_number(*n) : std::nullopt;
        // Returns null without logging, so an unusable camera is treated like an absent one.
        if (!r) return nullptr;
        v[k] = CitySave::unfx(*r);
    }
    // The second value changes sign on loading: one that converts to 3 is staged as -3.
    return staged_value(SaveCamera{v[0], -v[1], v[2], v[3], v[4]});
}

Staged SaveReaders::commit_camera(SaveStaged* s, CommitContext& ctx) {
    // Without a staged camera the context keeps whatever camera it had.
    if (const auto* camera = value_of<SaveCamera>(s)) ctx.camera = *camera;
    return nullptr;
}

// ---------------------------------------------------------------- held sections

Staged SaveReaders::held(const Json& d, const ReadContext&) { return staged_value(d); }

Staged SaveReaders::commit_held(SaveStaged* s, CommitContext& ctx) {
    // Read before the new value is set, as the undo needs the old one. The name comes from the
    // context, so this one commit can serve several rows.
    Json previous = ctx.city.held_sections.get(ctx.section);
    // Null when the save lacks the section; the empty form the table defines for that section is
    // then stored in its place.
    Json* saved = value_of<Json>(s);
    (void)ctx.city.held_sections.set(ctx.section, saved ? std::move(*saved)
                                                         : SaveSections::held_empty(*SaveSections::find(ctx.section)));
    return staged_value(std::move(previous));
}

// The context must name the same section as at the commit. The old value is moved out, so the
// staged object is used up.
void SaveReaders::undo_held(SaveStaged& replaced, CommitContext& ctx) {
    (void)ctx.city.held_sections.set(ctx.section, std::move(*value_of<Json>(&replaced)));
}

}  // namespace quarrow
