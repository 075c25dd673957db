/*
 * Carries fires from risk to rebuilt building. Static functions turn zone, density, level and fire
 * cover into a risk that households feel and that ignition rolls against. From there ids move
 * through three maps: ignite puts a building into burning, step_fires takes it out as a scorch
 * mark or, through make_ruin, as a ruin under a new id, and step_ruins later replaces or removes
 * that ruin. The step drops entries whose building no longer exists. to_dict and from_dict carry
 * this state through a save, and load_from copies it into the live object.
 */
#include "app/services/service_fire.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_demand.hpp"
#include "app/services/city_services.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/rng.hpp"
#include "engine/core/round_half_away.hpp"

namespace quarrow {

void ServiceFire::register_with(CityServices& services) {
    services.add_problem(PROBLEM, SERVICE, home_risk, WEIGHT, risk_rows);
}

std::int64_t ServiceFire::risk_of(Zone zone, Density density, int level, std::int32_t cover) {
    // Zone and density index their tables, capped at the last entry. Industry at the highest
    // density and level 3 gives 60 + 28 + 2 * 4 = 96.
    const std::int64_t base = BASE[std::min<std::size_t>(slot(zone), BASE.size() - 1)] +
                              DENSE[std::min<std::size_t>(static_cast<std::size_t>(density), DENSE.size() - 1)] +
                              PER_LEVEL * std::max(0, level - 1);
    // Full cover takes 0.6 away, so a base of 96 falls to 38.4 and rounds to 38. try_ignition
    // relies on the upper limit of 255 when it discards high rolls early.
    return std::clamp<std::int64_t>(engine::round_half_away(static_cast<double>(base) * (1.0 - PREVENT * cover / 255.0)), 0, 255);
}

std::int64_t ServiceFire::risk(const City& city, std::int32_t building_row, std::int32_t cover) {
    const CityBuildings& b = city.buildings;
    const auto r = static_cast<std::size_t>(building_row);
    return risk_of(b.zone[r], b.density[r], b.level[r], cover);
}

std::int64_t ServiceFire::home_risk(City& city, std::int32_t row, std::int32_t cover) {
    const std::int32_t home = city.buildings.row(city.households.home[static_cast<std::size_t>(row)]);
    return home >= 0 ? risk(city, home, cover) : 0;
}

void ServiceFire::risk_rows(City& city, std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& cover,
                            std::vector<std::int32_t>& out) {
    // The rows of one home share its risk.
    city.services.each_home_run(start, end, out, [&](std::size_t a, std::size_t b, std::int32_t home) {
        // The cover of the run's first row stands for the whole run. A run whose home does not
        // exist writes nothing here.
        if (home >= 0) std::fill(out.begin() + static_cast<std::ptrdiff_t>(a), out.begin() + static_cast<std::ptrdiff_t>(b),
                                 static_cast<std::int32_t>(risk(city, home, cover[a])));
    });
}

std::int64_t ServiceFire::out_ticks(std::int32_t cover) {
    if (cover <= 0) return -1;
    // Rounds up, so weak cover is not credited with a tick it has not earned: cover 255 gives 16,
    // cover 100 gives 40.8 and so 41. Zero has to be sent away first, as it is the divisor.
    return (OUT_BASE * 255 + cover - 1) / cover;
}

std::int32_t ServiceFire::cover_of(City& city, BuildingId id) {
    return city.services.coverage(city, SERVICE, id.value());
}

std::vector<BuildingId> ServiceFire::burning_ids() const {
    // The map is ordered by id, so the copy ascends too.
    std::vector<BuildingId> out;
    out.reserve(burning.size());
    for (const auto& entry : burning) out.push_back(entry.first);
    return out;
}

// Emits no signal, and leaves the cover function and the tried count as they are.
void ServiceFire::clear() {
    burning.clear();
    ruins.clear();
    scorched.clear();
    last_start = 0;
    totals.fill(0);
}

// ---------------------------------------------------------------- the step

void ServiceFire::step(City& city) {
    const CityBuildings& b = city.buildings;
    bool moved = false;
    // Marks go first, so one made by a fire later in this step keeps its full SCORCH_TICKS. erase
    // returns the next entry, which keeps the walk valid.
    for (auto it = scorched.begin(); it != scorched.end();) {
        if (--it->second <= 0 || b.row(it->first) < 0) {
            it = scorched.erase(it);
            moved = true;
        } else {
            ++it;
        }
    }
    // A ruin made here is already in the map when step_ruins runs and counts its first tick in
    // this same step. Ignition comes last, so a new fire burns its first tick in the next step.
    if (!burning.empty()) moved |= step_fires(city);
    if (!ruins.empty()) moved |= step_ruins(city);
    moved |= try_ignition(city);
    if (moved) changed.emit();
}

bool ServiceFire::step_fires(City& city) {
    bool moved = false;
    // Ending a fire replaces its building, so the walk goes over a copy.
    for (const BuildingId id : burning_ids()) {
        const auto it = burning.find(id);
        // The building went away while it burned: the fire is dropped without a total or a
        // fire_ended.
        if (city.buildings.row(id) < 0) {
            burning.erase(it);
            moved = true;
            continue;
        }
        const std::int64_t t = ++it->second;
        // Cover is read anew each tick, so a change during the fire moves the tick at which it
        // ends.
        const std::int64_t out = out_ticks(cover_at(city, id));
        // Tested before BURN_TICKS, so being put out wins a tie. At steady cover, 105 needs 39
        // ticks and saves the building, 104 needs 40 and leaves a damaged ruin, 34 needs exactly
        // 120 and is still DAMAGED, and 33 would need 124, so the building is destroyed at 120.
        if (out >= 0 && t >= out) {
            // The entry goes before the ruin is made and the signal sent, so listeners find the
            // building no longer burning.
            burning.erase(it);
            moved = true;
            if (t < DAMAGE_TICKS) {
                scorched[id] = SCORCH_TICKS;
                ++totals[SAVED_TOTAL];
                fire_ended.emit(id, Outcome::SAVED, BuildingId::none());
            } else {
                const BuildingId ruin = make_ruin(city, id, false);
                ++totals[DAMAGED_TOTAL];
                fire_ended.emit(id, Outcome::DAMAGED, ruin);
            }
        } else if (t >= BURN_TICKS) {
            burning.erase(it);
            moved = true;
            const BuildingId ruin = make_ruin(city, id, true);
            ++totals[DESTROYED_TOTAL];
            fire_ended.emit(id, Outcome::DESTROYED, ruin);
        }
    }
    return moved;
}

BuildingId ServiceFire::make_ruin(City& city, BuildingId id, bool destroyed) {
    const std::int32_t r = city.buildings.row(id);
    if (r < 0) return BuildingId::none();
    const auto k = static_cast<std::size_t>(r);
    const CityBuildings& b = city.buildings;
    // Taken before replace_building, since the old id and its row cannot be relied on afterwards.
    // This is what a repair or rebuild later restores.
    const Ruin ruin{.homes = b.homes[k], .jobs = b.jobs[k], .height = CitySave::fx(b.height[k]), .destroyed = destroyed};
    const double height = b.height[k];
    const BuildingId fresh = city.replace_building(id, 0, 0);
    const std::int32_t row = city.buildings.row(fresh);
    if (row < 0) return BuildingId::none();
    // The ruin stands at 0.3 of the old height, 3 for a building of 10, while its entry keeps the
    // full 10. Passing the new row's own level back leaves the level unchanged.
    city.buildings.set_capacity(row, {.level = city.buildings.level[static_cast<std::size_t>(row)],
                                      .homes = 0,
                                      .jobs = 0,
                                      .height = RUIN_HEIGHT * height});
    ruins[fresh] = ruin;
    return fresh;
}

bool ServiceFire::step_ruins(City& city) {
    bool moved = false;
    std::optional<CityDemand::Wants> wants;
    // The loop erases from ruins, so it walks over a copy of the ids.
    std::vector<BuildingId> ids;
    ids.reserve(ruins.size());
    for (const auto& entry : ruins) ids.push_back(entry.first);
    for (const BuildingId id : ids) {
        const auto it = ruins.find(id);
        const std::int32_t r = city.buildings.row(id);
        if (r < 0) {
            ruins.erase(it);
            moved = true;
            continue;
        }
        // A copy, because the map entry is erased before its values are needed. The tick is
        // counted on the entry itself, not on this copy.
        const Ruin ruin = it->second;
        if (++it->second.ticks < (ruin.destroyed ? RUIN_TICKS : REPAIR_TICKS)) continue;
        ruins.erase(it);
        moved = true;
        if (ruin.destroyed) {
            // Worked out at most once a step, and only when a burned-down ruin falls due. Further
            // ruins in the same step are judged by the same figures, even after earlier ones were
            // rebuilt.
            if (!wants) wants = CityDemand::wants(city);
            const Zone zone = city.buildings.zone[static_cast<std::size_t>(r)];
            // Zero demand counts as none. A damaged ruin does not come through here: it is
            // repaired after REPAIR_TICKS whatever the demand.
            if ((*wants)[std::min<std::size_t>(slot(zone), wants->size() - 1)] <= 0) {
                if (city.remove_building(id)) ++totals[CLEARED];
                continue;
            }
        }
        const BuildingId fresh = city.replace_building(id, ruin.homes, ruin.jobs);
        const std::int32_t row = city.buildings.row(fresh);
        // With no row for the new building there is nothing to restore; the ruin's entry is
        // already gone and REBUILT is not counted.
        if (row < 0) continue;
        city.buildings.set_capacity(row, {.level = city.buildings.level[static_cast<std::size_t>(row)],
                                          .homes = ruin.homes,
                                          .jobs = ruin.jobs,
                                          .height = CitySave::unfx(ruin.height)});
        ++totals[REBUILT];
    }
    return moved;
}

void ServiceFire::ignite(City& city, BuildingId id) {
    burning[id] = 0;
    // Keeps a building from being burning and scorched at once.
    scorched.erase(id);
    // A start at tick 0 counts as tick 1, so that the gap holds after it too.
    last_start = std::max<std::int64_t>(1, city.tick_count);
    ++totals[STARTED];
    fire_started.emit(id);
}

bool ServiceFire::try_ignition(City& city) {
    const CityBuildings& b = city.buildings;
    const auto n = static_cast<std::int64_t>(b.count());
    // The test is >= because start_fire ignores the limit and can push the number past it.
    if (n == 0 || burning.size() >= MAX_FIRES) return false;
    if (last_start > 0 && city.tick_count - last_start < GAP_TICKS) return false;
    if (!city.progression.is_unlocked(UNLOCK)) return false;
    // Slices take turns by tick. With 600 buildings the cycle is 3, so tick 4 tries rows 256 to
    // 511 and tick 5 rows 512 to 599.
    const std::int64_t cycle = (n + SLICE - 1) / SLICE;
    const std::int64_t start = (city.tick_count % cycle) * SLICE;
    const std::int64_t end = std::min(start + SLICE, n);
    // Seeded from the city's seed, the tick and a fixed word, so the rolls of a tick do not depend
    // on random numbers drawn elsewhere.
    engine::Rng rng = engine::Rng::from_values({city.growth_seed, city.tick_count, PROBLEM});
    // A building has its turn once in a cycle, so its chance grows with the cycle: at risk 255 and
    // a cycle of 3 it is 3 in 50000 a turn, which is still 1 in 50000 a tick on average.
    const double scale = CHANCE * static_cast<double>(cycle) / 255.0;
    // No risk passes 255: a roll above what 255 lets through lets nothing through.
    const double most = 255.0 * scale;
    for (std::int64_t r = start; r < end; ++r) {
        // Drawn before any test, so a row's roll depends on its place in the slice and not on
        // which rows before it were skipped.
        const double roll = rng.real();
        ++tried_;
        if (roll >= most) continue;
        const auto k = static_cast<std::size_t>(r);
        const BuildingId id = b.ids[k];
        // Ruins have neither homes nor jobs, so this also keeps them from catching fire.
        if ((b.homes[k] == 0 && b.jobs[k] == 0) || is_burning(id)) continue;
        // Cover only lowers the risk: a roll above the uncovered risk needs no cover.
        const auto row = static_cast<std::int32_t>(r);
        if (roll >= static_cast<double>(risk(city, row, 0)) * scale) continue;
        if (roll >= static_cast<double>(risk(city, row, cover_at(city, id))) * scale) continue;
        ignite(city, id);
        // One ignition ends the slice; the rows after it are not tried this tick.
        return true;
    }
    return false;
}

bool ServiceFire::start_fire(City& city, BuildingId id) {
    const std::int32_t r = city.buildings.row(id);
    if (r < 0 || is_burning(id)) return false;
    const auto k = static_cast<std::size_t>(r);
    if (city.buildings.homes[k] == 0 && city.buildings.jobs[k] == 0) return false;
    // ignite also sets last_start, so a fire started this way holds back the next random one for
    // GAP_TICKS. This call is not part of step, so it emits changed itself.
    ignite(city, id);
    changed.emit();
    return true;
}

// ---------------------------------------------------------------- the save section

ServiceFire::Json ServiceFire::to_dict() const {
    std::vector<std::int64_t> burning_ids, burning_ticks, ruin_ids, ruin_rows, scorched_ids, scorched_ticks;
    // Walking the ordered maps gives ascending ids, which from_dict insists on. Ids and values go
    // into parallel columns.
    for (const auto& [id, t] : burning) {
        burning_ids.push_back(id.value());
        burning_ticks.push_back(t);
    }
    for (const auto& [id, ruin] : ruins) {
        ruin_ids.push_back(id.value());
        // Five numbers a ruin, read back by position in from_dict, so the order here and there
        // must match.
        ruin_rows.insert(ruin_rows.end(), {ruin.homes, ruin.jobs, ruin.height, ruin.ticks, ruin.destroyed ? 1 : 0});
    }
    for (const auto& [id, t] : scorched) {
        scorched_ids.push_back(id.value());
        scorched_ticks.push_back(t);
    }
    const auto i32 = [](const std::vector<std::int64_t>& v) {
        // Packed as 32-bit values, so each number must fit, the fixed point height too: a height
        // of 10 is 655360.
        return SaveChunks::pack(std::span<const std::int64_t>(v), "i32");
    };
    Json list = Json::array();
    for (const std::int64_t t : totals) list.push_back(t);
    return Json{{"layout", LAYOUT},
                {"burning_ids", i32(burning_ids)},
                {"burning", i32(burning_ticks)},
                {"ruin_ids", i32(ruin_ids)},
                {"ruins", i32(ruin_rows)},
                {"scorched_ids", i32(scorched_ids)},
                {"scorched", i32(scorched_ticks)},
                {"last_start", last_start},
                {"totals", std::move(list)}};
}

namespace {

// Ids that ascend from 1 up; false at the first that does not.
bool ascending_ids(const SaveChunks::I32& ids) {
    // Starting at 0 refuses zero and negative ids as well. The list 3, 7, 7 fails at the second 7,
    // so duplicates are refused too.
    std::int64_t before = 0;
    for (const std::int32_t id : ids) {
        if (id <= before) return false;
        before = id;
    }
    return true;
}

}  // namespace

std::unique_ptr<ServiceFire> ServiceFire::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A missing layout counts as 0 and one that is not a whole number as -1; neither equals
    // LAYOUT, so both are refused.
    if ((layout ? engine::whole_number(*layout).value_or(-1) : 0) != LAYOUT) return nullptr;
    const auto column = [&d](std::string_view key) { return SaveChunks::member_i32(d, key); };
    const auto burning_ids = column("burning_ids");
    const auto burning_ticks = column("burning");
    const auto ruin_ids = column("ruin_ids");
    const auto ruin_rows = column("ruins");
    const auto scorched_ids = column("scorched_ids");
    const auto scorched_ticks = column("scorched");
    if (!burning_ids || !burning_ticks || !ruin_ids || !ruin_rows || !scorched_ids || !scorched_ticks) return nullptr;
    // The loops below index the value columns by the number of ids, five values a ruin, so unequal
    // lengths must stop here.
    if (burning_ids->size() != burning_ticks->size() || scorched_ids->size() != scorched_ticks->size() ||
        ruin_rows->size() != 5 * ruin_ids->size())
        return nullptr;
    const Json* totals = engine::find_member(d, "totals");
    if (totals == nullptr || !totals->is_array() || totals->size() != TOTALS) return nullptr;
    const Json* last = engine::find_member(d, "last_start");
    const std::optional<double> last_start = last ? engine::real_number(*last) : std::nullopt;
    if (!last_start || *last_start < 0.0) return nullptr;
    if (!ascending_ids(*burning_ids) || !ascending_ids(*ruin_ids) || !ascending_ids(*scorched_ids)) return nullptr;
    const auto below = [](const SaveChunks::I32& v, std::int32_t least) {
        return std::any_of(v.begin(), v.end(), [least](std::int32_t x) { return x < least; });
    };
    // A fire just lit stands at 0 ticks, but a mark has at least 1 left, since the step erases it
    // on reaching 0.
    if (below(*burning_ticks, 0) || below(*scorched_ticks, 1) || below(*ruin_rows, 0)) return nullptr;

    // Filled apart from the live object: a failure from here on returns null and discards the
    // half-filled one.
    auto out = std::make_unique<ServiceFire>();
    for (std::size_t k = 0; k < TOTALS; ++k) {
        const std::optional<double> v = engine::real_number((*totals)[k]);
        if (!v || *v < 0.0) return nullptr;
        // The cap lies below the largest 64-bit integer, about 9.22e18, so a huge number in the
        // save does not overflow the cast.
        out->totals[k] = static_cast<std::int64_t>(std::min(std::trunc(*v), 9.0e18));
    }
    out->last_start = static_cast<std::int64_t>(std::min(std::trunc(*last_start), 9.0e18));
    for (std::size_t k = 0; k < burning_ids->size(); ++k) {
        // The ids were checked to ascend, so the end is the right hint for each insertion.
        out->burning.emplace_hint(out->burning.end(), BuildingId((*burning_ids)[k]), (*burning_ticks)[k]);
    }
    for (std::size_t k = 0; k < scorched_ids->size(); ++k) {
        out->scorched.emplace_hint(out->scorched.end(), BuildingId((*scorched_ids)[k]), (*scorched_ticks)[k]);
    }
    for (std::size_t k = 0; k < ruin_ids->size(); ++k) {
        const std::span<const std::int32_t> five(ruin_rows->data() + 5 * k, 5);
        // Negative values were refused above, so the flag is 0 or 1 from here on.
        if (five[4] > 1) return nullptr;
        out->ruins.emplace_hint(out->ruins.end(), BuildingId((*ruin_ids)[k]),
                                Ruin{five[0], five[1], five[2], five[3], five[4] == 1});
    }
    return out;
}

// Takes over the saved state alone: listeners, the cover function and the tried count of this
// object stay. The one changed tells listeners that everything may differ.
void ServiceFire::load_from(const ServiceFire& other) {
    burning = other.burning;
    ruins = other.ruins;
    scorched = other.scorched;
    last_start = other.last_start;
    totals = other.totals;
    changed.emit();
}

}  // namespace quarrow
