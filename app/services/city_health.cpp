/*
 * Lets people die according to their homes' death problem and moves the dead from homes to
 * deathcare facilities. Each tick step_deaths handles one slice of household rows and
 * step_collection one slice of buildings, so a full pass takes several ticks in a large city. Both
 * share `dead`, the bodies waiting per home, and `held`, the bodies stored per facility. The rest
 * answers fill levels from these maps and saves them as packed pairs.
 */
#include "app/services/city_health.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/services/service_health.hpp"
#include "app/utilities/key_walk.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

// The deathcare kind of a facility row, null when its kind is gone from the data.
const CityServices::Kind* facility_kind_of(const CityServices& s, std::size_t row) {
    const std::size_t k = s.kind[row];
    return k < s.defs.size() ? &s.defs[k] : nullptr;
}

// Two overloads let health_pairs write maps keyed by building and maps keyed by facility with the
// same code.
std::int64_t health_raw_id(BuildingId id) { return id.value(); }
std::int64_t health_raw_id(std::int64_t id) { return id; }

// Pairs (id, count) in the order of the map, as one packed column.
template <typename Map>
CityHealth::Json health_pairs(const Map& m) {
    // Id and count alternate: {3: 2, 7: 1} becomes 3, 2, 7, 1.
    std::vector<std::int64_t> v;
    v.reserve(2 * m.size());
    for (const auto& [id, n] : m) {
        v.push_back(health_raw_id(id));
        v.push_back(n);
    }
    return SaveChunks::pack(std::span<const std::int64_t>(v), "i32");
}

// Pairs (id, count) with ids rising from 1 and counts above 0; nothing for anything else.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> read_health_pairs(const CityHealth::Json& d,
                                                                              std::string_view key) {
    const CityHealth::Json* v = engine::find_member(d, key);
    if (v == nullptr) return std::nullopt;
    const std::optional<SaveChunks::I32> column = SaveChunks::unpack_i32(*v);
    // An odd length would leave an id without its count.
    if (!column || column->size() % 2 != 0) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    out.reserve(column->size() / 2);
    std::int64_t before = 0;
    for (std::size_t k = 0; k < column->size(); k += 2) {
        const std::int64_t id = (*column)[k];
        const std::int64_t n = (*column)[k + 1];
        // Strictly rising ids rule out duplicates and let from_dict append each pair at the end of
        // its map.
        if (id <= before || n <= 0) return std::nullopt;
        out.emplace_back(id, n);
        before = id;
    }
    return out;
}

}  // namespace

// This is an expected number of deaths, which may exceed 1. A row is visited once per cycle, so
// the factor `cycle` makes up for the ticks between visits: with 4 slices, each visit counts four
// times as much.
double CityHealth::death_chance(std::int64_t persons, std::int64_t value, std::int64_t cycle) {
    return static_cast<double>(persons * value) * MAX_MONTHLY * static_cast<double>(cycle) /
           (255.0 * static_cast<double>(CityBudget::MONTH_TICKS));
}

// Whole homes are freed outright and the remainder is settled by a draw. If PEOPLE_PER_HOME were
// 4, 10 deaths would free 2 homes, or 3 when the draw is 0 or 1.
std::int64_t CityHealth::freed(std::int64_t d, engine::Rng& rng) {
    return d / PEOPLE_PER_HOME + (rng.range(0, PEOPLE_PER_HOME - 1) < d % PEOPLE_PER_HOME ? 1 : 0);
}

bool CityHealth::active(const City& city) { return city.progression.is_unlocked(DEATHCARE_KEY); }

std::int64_t CityHealth::dead_level(const City& city, BuildingId home) const {
    const auto it = dead.find(home);
    if (it == dead.end()) return 0;
    const std::int32_t r = city.buildings.row(home);
    const std::int64_t homes = r >= 0 ? city.buildings.homes[static_cast<std::size_t>(r)] : 0;
    // Scaled to 0 to 255, reaching 255 at DEAD_FULL bodies per home. A building with no row or no
    // homes counts as one home, which avoids a division by zero.
    return std::min<std::int64_t>(255, it->second * 255 / (std::max<std::int64_t>(1, homes) * DEAD_FULL));
}

std::int64_t CityHealth::uncollected() const {
    std::int64_t sum = 0;
    for (const auto& [id, n] : dead) sum += n;
    return sum;
}

double CityHealth::fill(const City& city, std::int64_t facility) const {
    const CityServices& s = city.services;
    const std::int32_t r = s.row(facility);
    // An unknown facility, or one without storage, reports full rather than empty.
    if (r < 0) return 1.0;
    const CityServices::Kind* kind = facility_kind_of(s, static_cast<std::size_t>(r));
    if (kind == nullptr || kind->store <= 0) return 1.0;
    const auto it = held.find(facility);
    const std::int64_t h = it == held.end() ? 0 : it->second;
    return std::clamp(static_cast<double>(h) / static_cast<double>(kind->store), 0.0, 1.0);
}

// Deaths come first, so a body can be collected in the tick it appears if its building is in the
// current slice.
void CityHealth::step(City& city) {
    step_deaths(city);
    step_collection(city);
}

void CityHealth::step_deaths(City& city) {
    last_deaths = 0;
    CityHouseholds& h = city.households;
    h.ensure();
    const auto n = static_cast<std::int64_t>(h.row_count());
    const std::vector<std::uint8_t>& column =
        h.field(std::string(CityServices::PROBLEM) + std::string(ServiceHealth::DEATH));
    // Without a death column that matches the rows, nobody dies this tick; last_deaths is already
    // 0.
    if (n == 0 || static_cast<std::int64_t>(column.size()) != n) return;
    // Rounded up so the last partial slice gets its turn: 2500 rows in slices of 1000 give a cycle
    // of 3, and the last slice runs from 2000 to 2500.
    const std::int64_t cycle = (n + SLICE - 1) / SLICE;
    const std::int64_t start = (city.tick_count % cycle) * SLICE;
    const std::int64_t end = std::min(start + SLICE, n);
    // Seeded from the city, the tick and a name, so the same state draws the same deaths and no
    // generator state needs saving.
    engine::Rng rng = engine::Rng::from_values({city.growth_seed, city.tick_count, "deaths"});
    std::vector<std::pair<std::int64_t, std::int64_t>> dying;
    for (std::int64_t row = start; row < end; ++row) {
        const auto r = static_cast<std::size_t>(row);
        const std::uint8_t v = column[r];
        if (v == 0) continue;
        const std::int64_t persons = h.count[r];
        const double e = death_chance(persons, v, cycle);
        // An expected 2.3 deaths means 2, and a third with chance 0.3, so small rows do not round
        // to zero for good.
        auto k = static_cast<std::int64_t>(std::floor(e));
        if (rng.real() < e - static_cast<double>(k)) ++k;
        if (k > 0) dying.emplace_back(row, std::min(k, persons));
    }
    if (dying.empty()) return;
    // Removal waits until the loop is done, because it changes the people counts the loop reads.
    const CityHouseholds::Removed removed = h.remove_people(dying);
    const bool keep = active(city);
    for (const auto& [home, d] : removed.by_home) {
        last_deaths += d;
        const std::int64_t households = freed(d, rng);
        const bool left = std::binary_search(removed.empty.begin(), removed.empty.end(), home);
        (void)h.vacate(home, households, left);
        // Before deathcare is unlocked people still die and free their homes, but no bodies are
        // left waiting.
        if (!keep) continue;
        // The dead of a home that is gone would only be forgotten again.
        const std::int32_t r = city.buildings.row(home);
        if (r < 0) continue;
        const std::int64_t cap = std::max<std::int64_t>(1, city.buildings.homes[static_cast<std::size_t>(r)]) * DEAD_CAP;
        std::int64_t& kept = dead[home];
        // Bodies above the cap are dropped from the home, though they still count in `deaths`.
        kept = std::min(kept + d, cap);
    }
    deaths += last_deaths;
}

void CityHealth::step_collection(City& city) {
    collected = 0;
    if (!active(city)) {
        dead.clear();
        return;
    }
    const CityBuildings& b = city.buildings;
    CityServices& s = city.services;
    const auto n = static_cast<std::int64_t>(b.count());
    // At least 1, so the modulo below does not divide by zero in a city without buildings.
    const std::int64_t cycle = std::max<std::int64_t>(1, (n + COLLECT_SLICE - 1) / COLLECT_SLICE);
    const std::int64_t start = (city.tick_count % cycle) * COLLECT_SLICE;
    // Vanished homes and facilities are forgotten at the start of every pass,
    // before anything else, so that their dead are never kept nor saved, also
    // when no deathcare is in the data.
    if (start == 0) {
        absl::erase_if(dead, [&b](const auto& e) { return b.row(e.first) < 0; });
        absl::erase_if(held, [&s](const auto& e) { return s.row(e.first) < 0; });
    }
    const std::int32_t service = s.service_index(DEATHCARE);
    if (service < 0) return;
    absl::btree_map<std::int64_t, std::int64_t> room;
    for (std::size_t r = 0; r < s.count(); ++r) {
        const CityServices::Kind* kind = facility_kind_of(s, r);
        if (kind == nullptr || kind->service != service) continue;
        const std::int64_t id = s.ids[r];
        const auto it = held.find(id);
        std::int64_t h = it == held.end() ? 0 : it->second;
        // Burning happens before room is measured, so the space it frees can be used in the same
        // tick.
        h = std::max<std::int64_t>(0, h - kind->burn);
        if (h == 0) {
            // Zero entries are erased because read_health_pairs refuses a saved count of 0.
            held.erase(id);
        } else {
            held[id] = h;
        }
        // What a facility can take this tick: with store 100, 85 held after burning and collect
        // 10, the room is 10; with 95 held it is 5.
        room[id] = std::min(kind->collect, std::max<std::int64_t>(0, kind->store - h));
    }
    // Tested after the facility loop, so burning goes on while no dead are waiting.
    if (n == 0 || dead.empty() || room.empty()) return;
    const std::int64_t end = std::min(start + COLLECT_SLICE, n);
    // The slice's ids mostly rise with their rows: the map is walked beside them.
    KeyWalk<absl::btree_map<BuildingId, std::int64_t>> walk(dead);
    for (std::int64_t row = start; row < end; ++row) {
        const BuildingId id = b.ids[static_cast<std::size_t>(row)];
        const auto it = walk.find(id);
        if (it == dead.end()) continue;
        std::int64_t w = it->second;
        // Facilities are tried in the order `serving` gives them, each taking what its room
        // allows, until no body is left.
        for (const auto& [distance, facility] : s.serving(city, service, city.building_node(id))) {
            const auto space = room.find(facility);
            if (space == room.end()) continue;
            const std::int64_t take = std::min(w, space->second);
            if (take <= 0) continue;
            space->second -= take;
            held[facility] += take;
            collected += take;
            w -= take;
            if (w == 0) break;
        }
        if (w == 0) {
            // Erasing from a btree map invalidates its iterators, so the walk must be given the
            // one erase returns.
            walk.moved(dead.erase(it));
        } else {
            it->second = w;
        }
    }
}

void CityHealth::clear() {
    dead.clear();
    held.clear();
    deaths = 0;
    last_deaths = 0;
    collected = 0;
}

CityHealth::Json CityHealth::to_dict() const {
    // last_deaths and collected describe a single tick and are not saved.
    return Json{{"layout", LAYOUT}, {"deaths", deaths}, {"dead", health_pairs(dead)}, {"held", health_pairs(held)}};
}

std::unique_ptr<CityHealth> CityHealth::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A missing layout reads as 0 and one that is not a whole number as -1, then either is
    // compared like any other value.
    if ((layout ? engine::whole_number(*layout).value_or(-1) : 0) != LAYOUT) return nullptr;
    const Json* count = engine::find_member(d, "deaths");
    const std::optional<double> total = count ? engine::real_number(*count) : std::nullopt;
    if (!total || *total < 0.0) return nullptr;
    const auto homes = read_health_pairs(d, "dead");
    const auto bodies = read_health_pairs(d, "held");
    if (!homes || !bodies) return nullptr;
    auto out = std::make_unique<CityHealth>();
    // Capped before the cast, since a larger double would not fit into int64.
    out->deaths = static_cast<std::int64_t>(std::min(std::trunc(*total), 9.0e18));
    for (const auto& [id, n] : *homes) out->dead.emplace_hint(out->dead.end(), BuildingId(id), n);
    for (const auto& [id, n] : *bodies) out->held.emplace_hint(out->held.end(), id, n);
    return out;
}

// Takes over maps and total but resets the per-tick figures, as no step has run on the loaded
// state.
void CityHealth::load_from(const CityHealth& other) {
    dead = other.dead;
    held = other.held;
    deaths = other.deaths;
    last_deaths = 0;
    collected = 0;
}

}  // namespace quarrow
