/*
 * Lets waste pile up at buildings, moves it into sites that reach them by road, and draws what is
 * left on the "garbage" field. A site is one row across parallel columns (ids, kind, centre,
 * front, stored), so code that adds or removes rows must treat them alike. step burns, collects
 * and caps for a slice of buildings, guided by the cover, which lists for a road node the rows of
 * the sites reaching it, nearest first. Changes to sites set flags through dirty_sites, and
 * rebuild_cover does the work when the cover is next needed.
 */
#include "app/utilities/city_garbage.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "app/city/city.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/fields/city_fields.hpp"
#include "app/utilities/facility_data.hpp"
#include "app/utilities/facility_site.hpp"
#include "app/utilities/key_walk.hpp"
#include "engine/core/data_file.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"

namespace quarrow {
namespace {

using Json = CityGarbage::Json;
using D = FacilityData;
using engine::find_member;

constexpr const char* WASTE_SETTINGS[] = {"per_home", "per_job", "full_ticks", "cap_ticks"};
constexpr const char* SITE_NUMBERS[] = {"cost", "upkeep", "range", "collect", "capacity",
                                        "burn", "air",    "ground", "noise",   "height"};

// Returns the reason for a refusal, or an empty string. seen is shared by the whole list of kinds,
// so a second kind with the same id fails at the insert.
std::string check_site_kind(const Json& k, std::set<std::string, std::less<>>& seen) {
    if (!k.is_object() || !D::is_text(k, "id") || !D::is_text(k, "name")) return "bad kind";
    const std::string id = D::text(k, "id");
    if (!seen.insert(id).second) return "bad kind";
    const Json* size = find_member(k, "size");
    if (size == nullptr || !size->is_array() || size->size() != 2) return "bad kind";
    for (const char* key : SITE_NUMBERS) {
        if (!D::at_least(find_member(k, key), 0.0)) return std::string("bad ") + key + " in " + id;
    }
    // What a site holds is saved in a 32-bit column.
    if (D::real(find_member(k, "capacity")) > static_cast<double>(CityGarbage::MAX_UNITS)) {
        return "bad capacity in " + id;
    }
    return {};
}

std::string check_garbage(const Json& d) {
    for (const char* key : WASTE_SETTINGS) {
        if (!D::at_least(find_member(d, key), 0.0)) return std::string("bad ") + key;
    }
    const std::int64_t full = D::whole(find_member(d, "full_ticks"));
    // step caps a building's waste at its output times cap_ticks, and that cap may not lie below
    // full_ticks: a full_ticks of 100 with a cap_ticks of 80 is refused, with 100 it passes.
    if (full <= 0 || D::whole(find_member(d, "cap_ticks")) < full) return "cap_ticks must be at least full_ticks";
    const Json* kinds = find_member(d, "kinds");
    // A row keeps the number of its kind in eight bits, hence the limit on the length of this
    // list.
    if (kinds == nullptr || !kinds->is_array() || kinds->size() > static_cast<std::size_t>(CityGarbage::MAX_KINDS)) {
        return "bad kinds";
    }
    std::set<std::string, std::less<>> seen;
    for (const Json& k : *kinds) {
        if (std::string why = check_site_kind(k, seen); !why.empty()) return why;
    }
    return {};
}

engine::DataFile::Rules garbage_rules() {
    engine::DataFile::Rules rules;
    rules.format = engine::DataFile::Format{CityGarbage::DATA_FORMAT, CityGarbage::VERSION};
    rules.check = check_garbage;
    rules.defaults = CityGarbage::empty_data();
    return rules;
}

// Guards the one reading of the data file: the first call of default_data loads it, and threads
// that call meanwhile wait for the result.
std::once_flag garbage_read;
Json garbage_file;

}  // namespace

// ---------------------------------------------------------------- data

CityGarbage::CityGarbage(const Json& data) { set_data(data.is_object() && !data.empty() ? data : default_data()); }

CityGarbage::~CityGarbage() = default;

// set_data falls back to this and reads the keys without testing for them, so a setting that
// set_data needs must be listed here too.
Json CityGarbage::empty_data() {
    return Json{{"format", DATA_FORMAT}, {"version", VERSION}, {"per_home", PER_HOME}, {"per_job", PER_JOB},
                {"full_ticks", FULL_TICKS}, {"cap_ticks", CAP_TICKS}, {"kinds", Json::array()}};
}

const Json& CityGarbage::default_data() {
    std::call_once(garbage_read, [] { garbage_file = D::load(DATA_PATH, garbage_rules()); });
    return garbage_file;
}

Json CityGarbage::parse_data(std::string_view text, std::string_view path) { return D::parse(text, path, garbage_rules()); }

std::string CityGarbage::check_data(const Json& d) { return D::check(d, garbage_rules()); }

void CityGarbage::set_data(const Json& given) {
    // Data that fails its check never half-loads.
    const Json& d = check_data(given).empty() ? given : empty_data();
    per_home = D::whole(find_member(d, "per_home"));
    per_job = D::whole(find_member(d, "per_job"));
    full_ticks = D::whole(find_member(d, "full_ticks"));
    cap_ticks = D::whole(find_member(d, "cap_ticks"));
    // Sites refer to their kind by its position in defs, so the order of the list has a meaning
    // for the kind column.
    defs.clear();
    for (const Json& k : *find_member(d, "kinds")) {
        Kind row;
        row.name = D::text(k, "id");
        row.label = D::text(k, "name");
        row.short_label = D::is_text(k, "short") ? D::text(k, "short") : row.label;
        row.unlock = D::text(k, "unlock");
        row.cost = D::whole(find_member(k, "cost"));
        row.upkeep = D::real(find_member(k, "upkeep"));
        row.range = D::real(find_member(k, "range"));
        row.collect = D::whole(find_member(k, "collect"));
        row.capacity = D::whole(find_member(k, "capacity"));
        row.burn = D::whole(find_member(k, "burn"));
        row.air = D::whole(find_member(k, "air"));
        row.ground = D::whole(find_member(k, "ground"));
        row.noise = D::whole(find_member(k, "noise"));
        const Json& size = *find_member(k, "size");
        row.size = {D::real(&size[0], 1.0), D::real(&size[1], 1.0)};
        row.height = D::real(find_member(k, "height"));
        // A colour that cannot be read gives DEFAULT_COLOR; with no "color" at all the row keeps
        // the one that Kind starts with.
        if (const Json* c = find_member(k, "color")) row.color = D::color(*c).value_or(DEFAULT_COLOR);
        defs.push_back(std::move(row));
    }
    dirty_sites();
}

void CityGarbage::bind(City& city) {
    city_ = &city;
    city.utilities.add_store(std::string(PREFIX), *this);
    // The check is handed a const City, while has may rebuild the cover and needs a mutable one,
    // so it goes through city_. The hooks capture this, so the store must stay at its address
    // while the city can call them.
    city.utilities.register_check(Utility::GARBAGE, [this](const City&, BuildingId id) { return has(*city_, id); });
    (void)city.budget.set_expense_hook("garbage", [this](const City& c) { return upkeep(c); });
    on_changed_ = city.changed.connect_scoped([this] { mark_roads_changed(); });
}

// ---------------------------------------------------------------- the facility store

std::vector<FacilityKind> CityGarbage::kinds() const {
    std::vector<FacilityKind> out;
    out.reserve(defs.size());
    for (const Kind& k : defs) out.push_back(D::listed(PREFIX, k));
    return out;
}

// The position found here is the number that the kind column stores; an unknown name gives -1.
std::int32_t CityGarbage::kind_index(std::string_view id) const {
    id = D::local_id(id, PREFIX);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string CityGarbage::can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const {
    const std::int32_t k = kind_index(kind_id);
    if (k < 0) return "unknown building";
    return FacilitySite::fit(city, defs[static_cast<std::size_t>(k)].size, p).why;
}

FacilityStore::Placed CityGarbage::place(City& city, std::string_view kind_id, glm::dvec2 p) {
    const std::int32_t k = kind_index(kind_id);
    if (k < 0) return Placed::refused("unknown building");
    // The same fit as in can_place, so both refuse a spot for the same reason. The site is put at
    // the centre that the fit returns, which need not be p.
    const FacilitySite::Fit fit = FacilitySite::fit(city, defs[static_cast<std::size_t>(k)].size, p);
    if (!fit.why.empty()) return Placed::refused(fit.why);
    return {EditResult{true, "", 0, {}}, FacilityId{add(k, fit.centre, fit.front)}};
}

std::int64_t CityGarbage::add(std::int32_t kind_number, glm::dvec2 c, glm::dvec2 f, std::int64_t units) {
    const std::int64_t id = append(kind_number, c, f);
    // Goes in beside the row that append made, which keeps stored as long as ids. The clamp turns
    // -5 into 0.
    stored.push_back(std::clamp<std::int64_t>(units, 0, MAX_UNITS));
    dirty_sites();
    return id;
}

bool CityGarbage::remove(std::int64_t id) {
    const std::int32_t r = row(id);
    if (r < 0) return false;
    // Both erasures take the row found above. Later rows move down by one, so row numbers kept
    // elsewhere, as in the cover, are out of date until dirty_sites has led to a rebuild.
    stored.erase(stored.begin() + r);
    erase_row(r);
    reach_.forget(id);
    dirty_sites();
    return true;
}

void CityGarbage::dirty_sites() {
    // cover_stale_ asks for a rebuild, sites_moved_ makes that rebuild start from nothing, and
    // field_dirty_ asks run_field for a new drawing.
    cover_stale_ = true;
    sites_moved_ = true;
    field_dirty_ = true;
    sources_dirty = true;
}

FacilityStore::Pick CityGarbage::pick_at(const City& /*city*/, glm::dvec2 p, double radius) const {
    const std::int32_t r = row_at(p, radius, [this](std::uint8_t k) { return defs[k].size; });
    return r < 0 ? Pick{} : pick_row(r, defs[kind[static_cast<std::size_t>(r)]].size);
}

// Searches rows in the same way as pick_at, so the site picked at a point is the one removed
// there. When none is found the result is false with an empty reason.
EditResult CityGarbage::remove_at(City& /*city*/, glm::dvec2 p, double radius) {
    const std::int32_t r = row_at(p, radius, [this](std::uint8_t k) { return defs[k].size; });
    if (r < 0) return EditResult{false, "", 0, {}};
    (void)remove(ids[static_cast<std::size_t>(r)]);
    return EditResult{true, "", 0, {}};
}

std::vector<FacilityStore::Footprint> CityGarbage::footprints() const {
    std::vector<Footprint> out;
    out.reserve(ids.size());
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const Kind& k = defs[kind[r]];
        out.push_back(footprint(static_cast<std::int32_t>(r), k.size, k.height, k.color));
    }
    return out;
}

Json CityGarbage::snapshot_record() const {
    return snapshot_rows([this](std::uint8_t k) -> const std::string& { return name_of(k); });
}

void CityGarbage::restore_record(const Json& v) {
    // What each site held stays with its id; the waste is not touched.
    absl::flat_hash_map<std::int64_t, std::int64_t> held;
    // Keyed by id, because a restored site may stand in another row. A site that is not standing
    // now comes back with 0 units.
    for (std::size_t r = 0; r < ids.size(); ++r) held[ids[r]] = stored[r];
    const std::vector<std::int64_t> old_ids = ids;
    const std::vector<std::uint8_t> old_kind = kind;
    const std::vector<glm::dvec2> old_centre = centre;
    const std::vector<glm::dvec2> old_front = front;
    (void)restore_rows(v, [this](std::string_view name) { return kind_index(name); });
    stored.clear();
    for (const std::int64_t id : ids) {
        const auto it = held.find(id);
        stored.push_back(it == held.end() ? 0 : it->second);
    }
    // Sites that stand in the same rows as before (an undo of a road edit)
    // keep the cover's lists, which follow the roads alone.
    const bool moved = sites_moved_;
    dirty_sites();
    // dirty_sites has just set sites_moved_; with the columns unchanged its earlier value is put
    // back, and rebuild_cover can work from differences. An earlier true stays true, as that full
    // rebuild is still owed.
    if (ids == old_ids && kind == old_kind && centre == old_centre && front == old_front) sites_moved_ = moved;
}

std::any CityGarbage::snapshot() const { return snapshot_record(); }

void CityGarbage::restore(const std::any& snapshot) {
    // The pointer form of any_cast gives null rather than throwing when the snapshot holds another
    // type; an empty record is then restored.
    const Json* v = std::any_cast<Json>(&snapshot);
    restore_record(v != nullptr ? *v : Json());
}

// ---------------------------------------------------------------- the service

bool CityGarbage::active(const City& city) const { return active_.get(city.progression, LANDFILL_KEY); }

// A negative row, as the table gives for an unknown id, makes 0. The counts are widened to 64 bits
// before multiplying. 10 homes and 4 jobs at rates of 3 and 2 give 30 + 8 = 38.
std::int64_t CityGarbage::output(const City& city, std::int32_t r) const {
    if (r < 0 || static_cast<std::size_t>(r) >= city.buildings.count()) return 0;
    const auto row = static_cast<std::size_t>(r);
    return std::int64_t{city.buildings.homes[row]} * per_home + std::int64_t{city.buildings.jobs[row]} * per_job;
}

std::int64_t CityGarbage::waste_of(BuildingId id) const {
    const auto it = waste.find(id);
    return it == waste.end() ? 0 : it->second;
}

// An inactive service or an unknown building counts as served. A building that makes waste is
// served until its pile reaches the full mark, whether or not a site is near. One that makes none
// needs a site in reach that still has room.
bool CityGarbage::has(City& city, BuildingId id) {
    if (!active(city)) return true;
    const CityBuildings& buildings = city.buildings;
    const std::int32_t r = checked_.find(buildings.ids, id, [&buildings](BuildingId b) { return buildings.row(b); });
    if (r < 0) return true;
    const std::int64_t out = output(city, r);
    if (out > 0) return waste_of(id) < full_mark(out);
    return covered(city, id);
}

bool CityGarbage::covered(City& city, BuildingId id) {
    if (city.buildings.row(id) < 0) return false;
    // Has to come before cover_of, whose span points into cover_rows_ and lasts until that vector
    // next changes.
    rebuild_cover(city);
    const std::span<const std::int32_t> list = cover_of(city.building_node(id));
    return std::any_of(list.begin(), list.end(), [&](std::int32_t r) { return !is_full(r); });
}

bool CityGarbage::is_full(std::int32_t r) const {
    const auto row = static_cast<std::size_t>(r);
    // A capacity of 0 is full from the start, which agrees with the 1.0 that fill gives for it.
    return stored[row] >= defs[kind[row]].capacity;
}

double CityGarbage::fill(std::int32_t r) const {
    const auto row = static_cast<std::size_t>(r);
    const std::int64_t capacity = defs[kind[row]].capacity;
    if (capacity <= 0) return 1.0;
    return std::clamp(static_cast<double>(stored[row]) / static_cast<double>(capacity), 0.0, 1.0);
}

double CityGarbage::level(const City& city, BuildingId id) const {
    const std::int64_t out = output(city, city.buildings.row(id));
    if (out <= 0) return 0.0;
    // Half the full mark reads 0.5, and a pile beyond the mark still reads 1.0.
    return std::clamp(static_cast<double>(waste_of(id)) / static_cast<double>(full_mark(out)), 0.0, 1.0);
}

std::int64_t CityGarbage::uncollected() const {
    std::int64_t sum = 0;
    for (const auto& [id, units] : waste) sum += units;
    return sum;
}

// Nearest first; full sites are listed too, unlike in the test of covered.
std::vector<std::int64_t> CityGarbage::serving(City& city, NodeId node) {
    rebuild_cover(city);
    std::vector<std::int64_t> out;
    for (const std::int32_t r : cover_of(node)) out.push_back(ids[static_cast<std::size_t>(r)]);
    return out;
}

double CityGarbage::upkeep(const City& /*city*/) const { return upkeep(); }

double CityGarbage::upkeep() const {
    double sum = 0.0;
    for (const std::uint8_t k : kind) sum += defs[k].upkeep;
    return sum;
}

std::span<const std::int32_t> CityGarbage::cover_of(NodeId node) const {
    const auto it = cover_.find(node);
    if (it == cover_.end()) return {};
    return std::span<const std::int32_t>(cover_rows_).subspan(it->second.begin, it->second.count);
}

// Keeps a row's span together with the node and the cover build it came from. When either differs
// it is looked up again, so a rebuilt cover or another building in the same row does not meet an
// old span. row_cover_ must already be long enough for the row, which step sees to.
std::span<const std::int32_t> CityGarbage::row_cover(City& city, std::size_t row) {
    const NodeId node = city.building_node_at(row);
    RowCover& kept = row_cover_[row];
    if (kept.node != node || kept.cover != cover_builds_) {
        const auto it = cover_.find(node);
        kept = {node, cover_builds_, it == cover_.end() ? Span{} : it->second};
    }
    return std::span<const std::int32_t>(cover_rows_).subspan(kept.span.begin, kept.span.count);
}

void CityGarbage::rebuild_cover(City& city) {
    if (!cover_stale_) return;
    cover_stale_ = false;
    // row_cover and trips compare this count to tell that what they kept is out of date.
    ++cover_builds_;
    // The lists hold row numbers, so once sites have moved they cannot be patched. With the same
    // sites in the same rows, as after a road edit, it is enough to apply the differences between
    // the old and the new reach.
    const bool afresh = sites_moved_ || listed_.size() != ids.size();
    sites_moved_ = false;
    site_nodes_.assign(ids.size(), NodeId::none());
    if (afresh) {
        reached_.clear();
        listed_.assign(ids.size(), {});
    }
    touched_.clear();
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const Kind& k = defs[kind[r]];
        const FacilityReach::Reach& reach =
            reach_.of(city, ids[r], {centre[r], front[r], k.size, k.range, knotwork::VehicleClass::SERVICE});
        site_nodes_[r] = reach.origin;
        const auto row = static_cast<std::int32_t>(r);
        // Finds the entry by its full value, so d must be the distance it was put in with. A node
        // that loses its last site leaves reached_, which repack takes as the sign to drop its
        // span.
        const auto gone = [&](NodeId node, double d) {
            const auto it = reached_.find(node);
            if (it == reached_.end()) return;
            Reached& list = it->second;
            const auto entry = std::tuple{d, ids[r], row};
            const auto at = std::lower_bound(list.begin(), list.end(), entry);
            if (at != list.end() && *at == entry) list.erase(at);
            if (list.empty()) reached_.erase(it);
            touched_.push_back(node);
        };
        const auto came = [&](NodeId node, double d) {
            Reached& list = reached_[node];
            const auto entry = std::tuple{d, ids[r], row};
            if (afresh) {
                list.push_back(entry);  // sorted once every site is in
                return;
            }
            // Put in at its sorted place: gone relies on the order for its search, and collection
            // relies on it to meet the nearest site first.
            list.insert(std::lower_bound(list.begin(), list.end(), entry), entry);
            touched_.push_back(node);
        };
        (void)listed_[r].take(reach, k.range, by_node_scratch_, gone, came);
    }
    if (afresh) {
        for (auto& [node, list] : reached_) {
            // Nearest first, then by id (the ids are unique, so the rows
            // never decide).
            std::sort(list.begin(), list.end());
        }
        pack_cover();
        return;
    }
    // Several sites may touch the same node, and one site may take away an old distance and bring
    // a new one. After sort and unique the node is repacked just once.
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    for (const NodeId node : touched_) repack(node);
    // Patching leaves unused room behind. With 1000 entries, 501 unused ones bring a full packing
    // and 500 do not.
    if (cover_slack_ > cover_rows_.size() / 2) pack_cover();
}

void CityGarbage::pack_cover() {
    cover_.clear();
    cover_rows_.clear();
    cover_slack_ = 0;
    for (const auto& [node, list] : reached_) {
        // Lists are laid end to end: two lists of 2 and 3 rows get the spans {0, 2} and {2, 3}.
        cover_.emplace(node, Span{static_cast<std::uint32_t>(cover_rows_.size()), static_cast<std::uint32_t>(list.size())});
        for (const auto& [d, id, r] : list) cover_rows_.push_back(r);
    }
}

void CityGarbage::repack(NodeId node) {
    const auto list = reached_.find(node);
    const auto span = cover_.find(node);
    if (list == reached_.end()) {
        if (span == cover_.end()) return;
        cover_slack_ += span->second.count;
        cover_.erase(span);
        return;
    }
    const auto n = static_cast<std::uint32_t>(list->second.size());
    Span& at = cover_[node];
    // A list that grows from 3 to 5 moves to the end and leaves 3 places unused; one that shrinks
    // from 5 to 2 stays where it is and also leaves 3.
    if (n > at.count) {
        // Too long for its old room: at the end.
        cover_slack_ += at.count;
        at.begin = static_cast<std::uint32_t>(cover_rows_.size());
        cover_rows_.resize(cover_rows_.size() + n);
    } else {
        cover_slack_ += at.count - n;
    }
    at.count = n;
    // Taken after the resize, which may move the storage.
    std::int32_t* out = cover_rows_.data() + at.begin;
    for (const auto& [d, id, r] : list->second) *out++ = r;
}

int CityGarbage::band(std::int64_t units, std::int64_t out) const {
    const std::int64_t full = full_mark(out);
    if (full <= 0) return 0;
    // Counts quarters of the full mark, up to 8: with a full mark of 100, 30 units give 1, 100
    // give 4 and 250 stop at 8. step compares bands to tell whether a change is large enough to
    // draw again.
    return static_cast<int>(std::min<std::int64_t>(8, units * 4 / full));
}

std::int32_t CityGarbage::cone(std::int64_t units, std::int64_t out) const {
    const double level = static_cast<double>(units) / static_cast<double>(full_mark(out));
    // Written as a negation so that NaN gives 0 as well. Below a quarter nothing is drawn, a level
    // of 0.5 gives half of FIELD_FULL, and from 2.0 on the strength stays at twice FIELD_FULL.
    if (!(level >= 0.25)) return 0;
    return static_cast<std::int32_t>(std::lround(FIELD_FULL * std::min(level, 2.0)));
}

void CityGarbage::step(City& city) {
    collected = 0;
    // Set by load_from and clear: the field is then drawn whole in this tick instead of in slices.
    if (redraw_due_) {
        redraw_due_ = false;
        redraw_field(city);
    }
    if (!active(city)) {
        // While the service is inactive the piles are dropped, and run_field still runs so that
        // the change reaches the field.
        if (!waste.empty()) {
            waste.clear();
            field_dirty_ = true;
        }
        run_field(city);
        return;
    }
    rebuild_cover(city);
    room_.assign(ids.size(), 0);
    // Sites with room left this tick: once there are none, no building's
    // list can take anything and is not walked.
    std::size_t open = 0;
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const Kind& k = defs[kind[r]];
        // Burning comes first, so the room it makes counts in the same tick. With a capacity of
        // 1000, 990 stored, a burn of 50 and a collect of 40, stored falls to 940 and the room is
        // min(40, 60) = 40.
        stored[r] = std::max<std::int64_t>(0, stored[r] - k.burn);
        room_[r] = std::min(k.collect, std::max<std::int64_t>(0, k.capacity - stored[r]));
        if (room_[r] > 0) ++open;
    }
    const auto n = static_cast<std::int64_t>(city.buildings.count());
    if (n > 0) {
        const std::int64_t cycle = (n + SLICE - 1) / SLICE;
        // The second modulo keeps start from going negative when tick_count is negative: with a
        // cycle of 3, tick -1 gives slice 2.
        const std::int64_t start = ((city.tick_count % cycle + cycle) % cycle) * SLICE;
        const std::int64_t end = std::min(start + SLICE, n);
        const std::vector<BuildingId>& building_ids = city.buildings.ids;
        row_cover_.resize(static_cast<std::size_t>(n));
        // Rows mostly run in id order: the waste is walked beside them.
        KeyWalk walk(waste);
        for (std::int64_t r = start; r < end; ++r) {
            const std::int64_t out = output(city, static_cast<std::int32_t>(r));
            if (out <= 0) continue;
            const auto row = static_cast<std::size_t>(r);
            const BuildingId id = building_ids[row];
            const auto found = walk.find(id);
            const std::int64_t old = found == waste.end() ? 0 : found->second;
            // A visit adds the waste of a whole cycle at one go: an output of 38 with a cycle of 3
            // adds 114.
            std::int64_t w = old + out * cycle;
            if (open > 0) {
                // The road nodes are only needed while some site has room.
                for (const std::int32_t site : row_cover(city, row)) {
                    if (w == 0 || open == 0) break;
                    std::int64_t& room = room_[static_cast<std::size_t>(site)];
                    // A site without room passes the waste on to the next nearest. 114 units that
                    // meet rooms of 40 and 100 put 40 in the first and 74 in the second, which has
                    // 26 left.
                    if (room <= 0) continue;
                    const std::int64_t take = std::min(w, room);
                    room -= take;
                    if (room == 0) --open;
                    stored[static_cast<std::size_t>(site)] += take;
                    collected += take;
                    w -= take;
                }
            }
            // Capped after collection, so that the sites get their share before anything is cut
            // off. MAX_UNITS matters for the save, where the piles go into a 32-bit column.
            w = std::min({w, out * cap_ticks, MAX_UNITS});
            if (w != old && band(old, out) != band(w, out)) field_dirty_ = true;
            if (w > 0) {
                // A pile of 0 gets no entry, and an old entry is erased; from_dict refuses amounts
                // that are not above 0.
                if (found == waste.end()) {
                    walk.moved(waste.emplace_hint(walk.hint(), id, w));
                } else {
                    found->second = w;
                }
            } else if (found != waste.end()) {
                walk.moved(waste.erase(found));
            }
        }
        if (start == 0) {
            // Once a round, when the slices start over, the piles of removed buildings go. A
            // shorter map means that there are cones to take off the field.
            const std::size_t before = waste.size();
            drop_gone_waste(city);
            if (waste.size() != before) field_dirty_ = true;
        }
    }
    run_field(city);
}

void CityGarbage::drop_gone_waste(const City& city) {
    const std::vector<BuildingId>& rows = city.buildings.ids;
    std::int64_t top = 0;
    for (const BuildingId id : rows) top = std::max(top, id.value());
    // The table's ids as bits, where they lie close enough together for
    // that to cost less than a look-up for every entry.
    if (top > 64 * static_cast<std::int64_t>(rows.size()) + 4096) {
        // Reached when the ids are spread thin: 1000 rows allow a top of 64 * 1000 + 4096 = 68096
        // before the bits are given up for look-ups.
        std::erase_if(waste, [&](const auto& entry) { return city.buildings.row(entry.first) < 0; });
        return;
    }
    // The extra word makes sure that top itself has a bit. Id 130 lies in word 2 at bit 2.
    held_.assign(static_cast<std::size_t>(top / 64 + 1), 0);
    for (const BuildingId id : rows) {
        if (id.value() > 0) held_[static_cast<std::size_t>(id.value() / 64)] |= std::uint64_t{1} << (id.value() % 64);
    }
    std::erase_if(waste, [&](const auto& entry) {
        const std::int64_t v = entry.first.value();
        // The range tests come first because they guard the index and the shift.
        return v <= 0 || v > top || (held_[static_cast<std::size_t>(v / 64)] >> (v % 64) & 1U) == 0;
    });
}

void CityGarbage::draw_slice(City& city, std::size_t end) {
    // The ids run in rising order, as the waste holds them, and mostly as
    // the rows do.
    const CityBuildings& buildings = city.buildings;
    RowGuess rows;
    KeyWalk walk(waste);
    for (; draw_next_ < end; ++draw_next_) {
        const BuildingId id = draw_ids_[draw_next_];
        const std::int32_t r = rows.find(buildings.ids, id, [&buildings](BuildingId b) { return buildings.row(b); });
        const std::int64_t out = output(city, r);
        const auto found = walk.find(id);
        const std::int64_t units = found == waste.end() ? 0 : found->second;
        // The list of ids may be some ticks old, so a building or its pile can have gone since.
        // Amounts are read now, not when the drawing began.
        if (r < 0 || out <= 0 || units <= 0) continue;
        const std::int32_t strength = cone(units, out);
        if (strength > 0) draw_.add(city.buildings.centre[static_cast<std::size_t>(r)], strength);
    }
}

void CityGarbage::run_field(City& city) {
    const int field = city.fields.index("garbage");
    if (field < 0) return;
    if (!draw_.busy()) {
        if (!field_dirty_ || city.tick_count % FIELD_EVERY != 0) return;
        // Cleared at the start: a change that comes while the slices run sets it again and brings
        // another drawing after this one.
        field_dirty_ = false;
        draw_.start(city.fields, field, FIELD_RADIUS);
        draw_ids_.clear();
        draw_ids_.reserve(waste.size());
        // The ids are copied, since step adds and erases entries of waste between the slices.
        for (const auto& [id, units] : waste) draw_ids_.push_back(id);
        draw_next_ = 0;
    }
    draw_slice(city, std::min(draw_ids_.size(), draw_next_ + static_cast<std::size_t>(DRAW_SLICE)));
    (void)draw_.run(city.fields);
    // With no ids this holds in the very tick of the start, so an emptied waste finishes its
    // drawing at once.
    if (draw_next_ >= draw_ids_.size()) {
        draw_.finish(city.fields);
        draw_ids_.clear();
        draw_next_ = 0;
    }
}

// The same drawing in one go, without waiting for a FIELD_EVERY tick.
void CityGarbage::redraw_field(City& city) {
    const int field = city.fields.index("garbage");
    if (field < 0) return;
    field_dirty_ = false;
    draw_.start(city.fields, field, FIELD_RADIUS);
    draw_ids_.clear();
    for (const auto& [id, units] : waste) draw_ids_.push_back(id);
    draw_next_ = 0;
    draw_slice(city, draw_ids_.size());
    draw_.finish(city.fields);
    draw_ids_.clear();
}

std::vector<CityGarbage::TripRow> CityGarbage::trips(City& city) {
    std::vector<TripRow> out;
    if (ids.empty() || !active(city)) return out;
    rebuild_cover(city);
    // The kept sums were made with these two rates through output, so a change of either makes
    // them useless.
    if (summed_rates_ != std::pair{per_home, per_job}) {
        made_by_node_.forget();
        summed_rates_ = {per_home, per_job};
    }
    const std::map<NodeId, std::int64_t>& made = made_by_node_.sums(
        city, [this](const City& c, std::size_t r) { return output(c, static_cast<std::int32_t>(r)); });
    // The node's entry in `fetched_`, whose place its site's id and the
    // node give; none for a node no site serves.
    const auto fetch_of = [&](NodeId node, std::int64_t units) -> std::optional<Fetch> {
        const std::span<const std::int32_t> list = cover_of(node);
        if (list.empty()) return std::nullopt;
        // The nearest site gets the node's whole amount, full or not, although step may spread the
        // waste over several sites.
        const std::int32_t r = list.front();
        return Fetch{{ids[static_cast<std::size_t>(r)], node}, units, site_nodes_[static_cast<std::size_t>(r)]};
    };
    const std::vector<NodeId>* moved = made_by_node_.moved();
    // Patching is kept for small changes: with 400 entries, up to 100 moved nodes are patched,
    // while 101 make the list anew. So does a new cover, which may have changed the nearest site
    // of a node.
    if (moved == nullptr || fetched_cover_ != cover_builds_ || moved->size() > fetched_.size() / 4) {
        fetched_.clear();
        for (const auto& [node, units] : made) {
            if (const std::optional<Fetch> f = fetch_of(node, units)) fetched_.push_back(*f);
        }
        std::sort(fetched_.begin(), fetched_.end(), [](const Fetch& a, const Fetch& b) { return a.key < b.key; });
        fetched_cover_ = cover_builds_;
    } else {
        // The cover stayed: only the moved nodes' entries change.
        for (const NodeId node : *moved) {
            const auto sum = made.find(node);
            // For a node without a sum the 0 goes unused: the key alone serves to find the entry
            // to erase.
            const std::optional<Fetch> f = fetch_of(node, sum == made.end() ? 0 : sum->second);
            if (!f) continue;
            const auto at = std::lower_bound(fetched_.begin(), fetched_.end(), f->key,
                                             [](const Fetch& a, const Key& k) { return a.key < k; });
            const bool there = at != fetched_.end() && at->key == f->key;
            if (sum == made.end()) {
                if (there) fetched_.erase(at);
            } else if (there) {
                at->units = f->units;
            } else {
                // at is the lower bound of the key, so the list stays sorted for the next search.
                fetched_.insert(at, *f);
            }
        }
    }
    out.reserve(2 * fetched_.size());
    for (const Fetch& f : fetched_) {
        // No trips where the site has no road node, or where the waste lies at the site's own
        // node.
        if (!f.base || f.key.second == f.base) continue;
        const double per_hour = static_cast<double>(f.units) * TRUCKS_PER_UNIT;
        // Two rows a fetch, there and back, at the same rate.
        out.emplace_back(f.base, f.key.second, per_hour, knotwork::VehicleClass::SERVICE);
        out.emplace_back(f.key.second, f.base, per_hour, knotwork::VehicleClass::SERVICE);
    }
    return out;
}

// ---------------------------------------------------------------- save

Json CityGarbage::to_dict() const {
    const std::vector<std::size_t> order = save_order();
    Json out = pack_rows(LAYOUT, [this](std::uint8_t k) -> const std::string& { return name_of(k); }, order);
    std::vector<std::int64_t> stored_column, waste_ids, waste_units;
    // Follows the order handed to pack_rows, because from_dict matches amounts to sites by their
    // position.
    for (const std::size_t r : order) stored_column.push_back(stored[r]);
    for (const auto& [id, units] : waste) {
        waste_ids.push_back(id.value());
        waste_units.push_back(units);
    }
    const auto i32 = [](const std::vector<std::int64_t>& v) { return SaveChunks::pack(std::span<const std::int64_t>(v), "i32"); };
    out["stored"] = i32(stored_column);
    out["waste_ids"] = i32(waste_ids);
    out["waste"] = i32(waste_units);
    return out;
}

std::unique_ptr<CityGarbage> CityGarbage::from_dict(const Json& d) {
    // A new store holds the default data, so the saved names are matched against the kinds of that
    // data.
    auto out = std::make_unique<CityGarbage>();
    const std::optional<Section> section =
        unpack_rows(d, LAYOUT, [&out](std::string_view name) { return out->kind_index(name); });
    if (!section) return nullptr;
    const std::optional<SaveChunks::I32> stored_column = SaveChunks::member_i32(d, "stored");
    const std::optional<SaveChunks::I32> waste_ids = SaveChunks::member_i32(d, "waste_ids");
    const std::optional<SaveChunks::I32> waste_units = SaveChunks::member_i32(d, "waste");
    if (!stored_column || !waste_ids || !waste_units || stored_column->size() != section->rows.size() ||
        waste_ids->size() != waste_units->size()) {
        return nullptr;
    }
    for (const Saved& s : section->rows) {
        // s.at is the place in the saved columns, so amounts still match after an unknown kind is
        // skipped. The test comes before the one for the kind: a negative amount spoils the
        // section even for a site that would be left out.
        if ((*stored_column)[s.at] < 0) return nullptr;
        if (s.kind < 0) {
            engine::Log::warning("CityGarbage: a saved site of the unknown kind \"%s\" is left out", s.name.c_str());
            continue;
        }
        out->take(s);
        out->stored.push_back((*stored_column)[s.at]);
    }
    // Lower than a 32-bit id can be, so the first one passes. From then on the ids must rise
    // strictly, which also makes the end the right hint.
    std::int64_t last_building = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < waste_ids->size(); ++i) {
        const std::int64_t id = (*waste_ids)[i];
        if (id <= last_building || (*waste_units)[i] <= 0) return nullptr;
        last_building = id;
        out->waste.emplace_hint(out->waste.end(), BuildingId{id}, (*waste_units)[i]);
    }
    out->next_id = section->next_id;
    return out;
}

void CityGarbage::load_from(const CityGarbage& other) {
    // The other's kinds are matched by name: it may have been read with
    // other data than this store's.
    std::vector<std::int64_t> new_ids, new_stored;
    std::vector<std::uint8_t> new_kind;
    std::vector<glm::dvec2> new_centre, new_front;
    for (std::size_t r = 0; r < other.ids.size(); ++r) {
        const std::int32_t k = kind_index(other.defs[other.kind[r]].name);
        if (k < 0) continue;
        // Sites keep their ids but take this store's number for the kind: a kind at place 2 in the
        // other's list may be at 0 here. Sites of a kind that is not known here are left out.
        new_ids.push_back(other.ids[r]);
        new_kind.push_back(static_cast<std::uint8_t>(k));
        new_centre.push_back(other.centre[r]);
        new_front.push_back(other.front[r]);
        new_stored.push_back(other.stored[r]);
    }
    ids = std::move(new_ids);
    kind = std::move(new_kind);
    centre = std::move(new_centre);
    front = std::move(new_front);
    stored = std::move(new_stored);
    next_id = other.next_id;
    waste = other.waste;
    collected = 0;
    // Comes after the columns are in place, since they were replaced whole and not through append.
    index_rows();
    dirty_sites();
    // A drawing under way followed the old waste, so its list is dropped and the next step draws
    // the field whole.
    draw_ids_.clear();
    draw_next_ = 0;
    redraw_due_ = true;
}

void CityGarbage::clear() {
    clear_rows();
    // Ids start again at 1 below, so a reach kept under an old id could otherwise be taken for
    // that of a new site. Kinds and rates stay as they are.
    reach_.clear();
    stored.clear();
    waste.clear();
    next_id = 1;
    collected = 0;
    dirty_sites();
    draw_ids_.clear();
    draw_next_ = 0;
    redraw_due_ = true;
    made_by_node_.forget();
}

}  // namespace quarrow
