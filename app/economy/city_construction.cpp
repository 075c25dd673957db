/*
 * Holds back the homes and jobs of buildings under construction and hands them over once their
 * ticks have run. Sites enter through open, step counts them up and gives the finished ones to the
 * city, and the room and pending sums read the same map, ordered by id. A save is checked by
 * from_dict into a separate object, which load_from then matches against the city's buildings, so
 * those must be in place first.
 */
#include "app/economy/city_construction.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/save_chunks.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {

void CityConstruction::clear() {
    sites.clear();
    total_built = 0;
    changed.emit();
}

// With 40 buildings 12 + 40 / 5 = 20 sites are allowed, so 15 open ones leave room for 5. The
// floor of 0 covers a city that lost buildings and now has more sites open than its allowance.
int CityConstruction::room(const City& city) const {
    const auto buildings = static_cast<std::int64_t>(city.building_count());
    const std::int64_t allowed = std::min<std::int64_t>(MAX_SITES, BASE_SITES + buildings / SITES_PER);
    return static_cast<int>(std::max<std::int64_t>(0, allowed - count()));
}

double CityConstruction::progress(BuildingId id) const {
    const auto it = sites.find(id);
    if (it == sites.end()) return 1.0;
    return std::clamp(static_cast<double>(it->second.done) / std::max(1, it->second.total), 0.0, 1.0);
}

// A density outside 0..2 takes the nearest build time. Low density gives 76.5 to 103.5 seconds,
// which are then turned into ticks, at least one.
int CityConstruction::build_ticks(int density, engine::Rng& rng) {
    const double seconds = BUILD_SECONDS[static_cast<std::size_t>(std::clamp(density, 0, 2))];
    const double f = rng.real(1.0 - JITTER, 1.0 + JITTER);
    return std::max(1, static_cast<int>(std::round(seconds * f / CitySim::STEP)));
}

// Opening an id that already has a site starts it again from 0 ticks done.
void CityConstruction::open(BuildingId id, std::int32_t homes, std::int32_t jobs, int ticks) {
    sites[id] = Site{homes, jobs, 0, std::max(1, ticks)};
    changed.emit();
}

std::int64_t CityConstruction::pending_homes() const {
    std::int64_t sum = 0;
    for (const auto& [id, s] : sites) sum += s.homes;
    return sum;
}

std::int64_t CityConstruction::pending_jobs(const City& city, Zone zone) const {
    std::int64_t sum = 0;
    for (const auto& [id, s] : sites) {
        // A building can vanish before the next step drops its site, so the row is checked before
        // the zone is asked for.
        if (city.buildings.row(id) >= 0 && city.building_zone(id) == zone) sum += s.jobs;
    }
    return sum;
}

std::vector<BuildingId> CityConstruction::step(City& city) {
    std::vector<BuildingId> finished;
    if (sites.empty()) return finished;
    bool gone = false;
    for (auto it = sites.begin(); it != sites.end();) {
        if (city.buildings.row(it->first) < 0) {
            it = sites.erase(it);
            gone = true;
            continue;
        }
        // The count goes up before the test, so a site with a total of 1 finishes on its first
        // step.
        if (++it->second.done >= it->second.total) finished.push_back(it->first);
        ++it;
    }
    for (BuildingId id : finished) {
        // The site is copied because erasing it frees the entry, and it is erased first so that
        // the id no longer counts as a site while the city fills the building.
        const Site s = sites[id];
        sites.erase(id);
        if (city.finish_site(id, s.homes, s.jobs)) ++total_built;
    }
    // Plain progress emits nothing; a listener that shows it has to ask progress() itself.
    if (gone || !finished.empty()) changed.emit();
    return finished;
}

// ---------------------------------------------------------------- the save section

CityConstruction::Json CityConstruction::to_dict() const {
    std::vector<std::int64_t> ids;
    std::vector<std::int32_t> rows;
    ids.reserve(sites.size());
    rows.reserve(sites.size() * 4);
    for (const auto& [id, s] : sites) {
        ids.push_back(id.value());
        // Four numbers a site, in the order from_dict reads them back.
        rows.insert(rows.end(), {s.homes, s.jobs, s.done, s.total});
    }
    Json d = Json::object();
    d["layout"] = LAYOUT;
    d["ids"] = SaveChunks::pack(std::span<const std::int64_t>(ids), "i32");
    d["sites"] = SaveChunks::pack(std::span<const std::int32_t>(rows), "i32");
    d["built"] = total_built;
    return d;
}

std::unique_ptr<CityConstruction> CityConstruction::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A missing layout reads as 0 and one that is no whole number as -1, so both are refused.
    if ((layout ? engine::whole_number(*layout).value_or(-1) : 0) != LAYOUT) return nullptr;
    const Json* ids_json = engine::find_member(d, "ids");
    const Json* rows_json = engine::find_member(d, "sites");
    if (ids_json == nullptr || rows_json == nullptr) return nullptr;
    const auto ids = SaveChunks::unpack_i32(*ids_json);
    const auto rows = SaveChunks::unpack_i32(*rows_json);
    if (!ids || !rows || rows->size() != ids->size() * 4) return nullptr;
    double built = 0.0;
    if (const Json* b = engine::find_member(d, "built")) {
        const auto v = engine::real_number(*b);
        if (!v || *v < 0.0) return nullptr;
        // The cap lies below the largest 64-bit integer, so the cast that follows cannot overflow.
        built = std::min(std::trunc(*v), 9.0e18);
    }
    auto out = std::make_unique<CityConstruction>();
    out->total_built = static_cast<std::int64_t>(built);
    std::int64_t before = 0;
    for (std::size_t k = 0; k < ids->size(); ++k) {
        const std::int64_t id = (*ids)[k];
        const Site s{(*rows)[k * 4], (*rows)[k * 4 + 1], (*rows)[k * 4 + 2], (*rows)[k * 4 + 3]};
        // Ids must rise strictly from above 0, which refuses duplicates and keeps the insert hint
        // at the end of the map correct.
        if (id <= before) return nullptr;
        if (s.homes < 0 || s.jobs < 0 || std::int64_t{s.homes} + s.jobs <= 0) return nullptr;
        // step removes a site as soon as done reaches total, so a saved site must still have ticks
        // to go.
        if (s.done < 0 || s.total <= 0 || s.done >= s.total) return nullptr;
        out->sites.emplace_hint(out->sites.end(), BuildingId(id), s);
        before = id;
    }
    return out;
}

void CityConstruction::load_from(const CityConstruction& other, const City& city) {
    sites.clear();
    for (const auto& [id, s] : other.sites) {
        const std::int32_t r = city.buildings.row(id);
        if (r < 0) continue;
        const auto k = static_cast<std::size_t>(r);
        // A building that already has homes or jobs is no open site, and finishing one there would
        // hand out capacity again.
        if (city.buildings.homes[k] == 0 && city.buildings.jobs[k] == 0) sites.emplace(id, s);
    }
    total_built = other.total_built;
    changed.emit();
}

}  // namespace quarrow
