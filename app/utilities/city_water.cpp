/*
 * Keeps the city's pumps, outflows and pipes, works out which buildings they serve, and answers
 * the water and sewage checks from that result. Placing, removing and loading change the lists and
 * mark them stale; tick later calls recompute, which groups roads, pipes and facilities into
 * networks and deals each network's capacity out to its buildings. Between runs the checks read
 * the last result, so a new pump serves nobody until a tick has recomputed. Undo and saves share
 * one format holding the lists and the dirty buildings; the other results are worked out again.
 */
#include "app/utilities/city_water.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/tool/road_tool.hpp"
#include "app/utilities/union_find.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {
namespace {

using Json = CityWater::Json;
using Kind = CityWater::Kind;

// The fixed data of one kind of facility. `size` is the side of a square, used for both directions
// of the footprint and of the pick outline.
struct WaterKindLook {
    std::string_view name;
    std::string_view short_name;
    std::int64_t cost;
    std::string_view unlock;
    double size;
    double height;
    std::uint32_t color;
};

// Indexed by the numeric value of Kind and, in kinds(), by the position in KIND_IDS, so the three
// orders must stay the same. Saves store the same number, so swapping the entries would also turn
// saved pumps into outflows.
constexpr std::array<WaterKindLook, 2> WATER_LOOKS{{
    {"Water pump", "Pump", CityWater::PUMP_COST, CityWater::UNLOCK_WATER, 12.0, 6.0, 0x3f8fd2},
    {"Sewage outflow", "Outflow", CityWater::OUTFLOW_COST, CityWater::UNLOCK_SEWAGE, 10.0, 3.0, 0x8a6a3c},
}};
constexpr std::uint32_t PIPE_COLOR = 0x3f8fd2;

// Does no range check: `k` must be a real kind, which from_dict ensures by refusing any number but
// 0 and 1.
const WaterKindLook& look_of(Kind k) { return WATER_LOOKS[static_cast<std::size_t>(k)]; }

std::optional<Kind> kind_of_id(std::string_view id) {
    for (std::size_t k = 0; k < CityWater::KIND_IDS.size(); ++k) {
        if (CityWater::KIND_IDS[k] == id) return static_cast<Kind>(k);
    }
    return std::nullopt;
}

double distance_to_pipe(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p) {
    const std::array<glm::dvec2, 2> line{a, b};
    return RoadSnapper::distance_to_line(line, p);
}

// What one network holds once its facilities are counted.
struct Network {
    // The two flags tell a network without pumps or outflows from one whose supply is used up.
    // Without them a building that needs 0 would count as served by a network that has no facility
    // of that sort.
    bool pumps = false;
    bool outflows = false;
    bool dirty = false;
    std::int64_t water_left = 0;
    // Stays at the total while `sewage_left` counts down, so the difference is the sewage taken
    // in, which recompute turns into pollution.
    std::int64_t sewage_capacity = 0;
    std::int64_t sewage_left = 0;
};

// A row of whole numbers of exactly n entries, or nothing.
std::optional<std::vector<std::int64_t>> whole_row(const Json& row, std::size_t n) {
    if (!row.is_array() || row.size() != n) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(n);
    for (const Json& v : row) {
        const std::optional<std::int64_t> w = engine::whole_number(v);
        // One bad entry refuses the whole row, so callers can index the result without further
        // checks.
        if (!w) return std::nullopt;
        out.push_back(*w);
    }
    return out;
}

const Json* list_or_empty(const Json& d, std::string_view key, bool& bad) {
    // Static, so the pointer returned for a missing key stays valid after the call. Any other
    // result points into `d`, which must outlive it.
    static const Json EMPTY = Json::array();
    const Json* v = engine::find_member(d, key);
    if (v == nullptr) return &EMPTY;
    // A missing key counts as an empty list, but a value of another type is an error. The flag is
    // only ever raised, so one flag can gather the outcome of several calls.
    if (!v->is_array()) bad = true;
    return v;
}

}  // namespace

// ---------------------------------------------------------------- binding

void CityWater::bind(City& city) {
    city.utilities.add_store(std::string(PREFIX), *this);
    // The checks and the expense hooks below capture this object's address, so the store has to
    // stay where it is for as long as the city may call them.
    city.utilities.register_check(Utility::WATER,
                                  [this](const City& c, BuildingId b) { return has_water(c, b); });
    city.utilities.register_check(Utility::SEWAGE,
                                  [this](const City& c, BuildingId b) { return has_sewage(c, b); });
    (void)city.budget.set_expense_hook("water", [this](const City& c) { return water_upkeep(c); });
    (void)city.budget.set_expense_hook("sewage", [this](const City& c) { return sewage_upkeep(c); });
    // The signals mark the result stale instead of recomputing, so a burst of edits between two
    // ticks costs one run at most.
    on_changed_ = city.changed.connect_scoped([this] { mark_stale(); });
    on_buildings_ = city.buildings_changed.connect_scoped([this] { mark_stale(); });
    on_facilities_ = city.utilities.facilities_changed.connect_scoped([this] { mark_stale(); });
}

// ---------------------------------------------------------------- what buildings have

bool CityWater::required(const City& city, Utility utility) {
    // When this answers false, has_water and has_sewage report every building as supplied. A city
    // on flat terrain, or one that has not unlocked the utility yet, therefore never loses a
    // building for want of it.
    if (city.terrain.flat()) return false;
    return city.progression.is_unlocked(utility == Utility::WATER ? UNLOCK_WATER : UNLOCK_SEWAGE);
}

// A building without an entry has neither utility; recompute stores no entry whose bits are all
// zero.
std::uint8_t CityWater::served_bits(BuildingId id) const {
    const auto it = served_.find(id);
    return it == served_.end() ? 0 : it->second;
}

bool CityWater::has_water(const City& city, BuildingId id) const {
    return !required(city, Utility::WATER) || (served_bits(id) & HAS_WATER) != 0;
}

bool CityWater::has_sewage(const City& city, BuildingId id) const {
    return !required(city, Utility::SEWAGE) || (served_bits(id) & HAS_SEWAGE) != 0;
}

// The binary search needs `dirty_` in ascending order. recompute fills it in id order and
// from_dict sorts what it reads.
bool CityWater::drinks_dirty(BuildingId id) const { return std::binary_search(dirty_.begin(), dirty_.end(), id); }

std::int64_t CityWater::need(const CityBuildings& buildings, std::int32_t row) {
    const auto r = static_cast<std::size_t>(row);
    // Both counts are widened before the multiplication, so the products are worked out in 64
    // bits.
    return std::int64_t{buildings.homes[r]} * WATER_PER_HOME + std::int64_t{buildings.jobs[r]} * WATER_PER_JOB;
}

double CityWater::water_upkeep(const City& /*city*/) const {
    // Pipes are paid for here alone, although they carry sewage too; adding them to sewage_upkeep
    // would charge each metre twice.
    return static_cast<double>(count(Kind::PUMP)) * PUMP_UPKEEP + pipe_length() * PIPE_UPKEEP_PER_M;
}

double CityWater::sewage_upkeep(const City& /*city*/) const {
    return static_cast<double>(count(Kind::OUTFLOW)) * OUTFLOW_UPKEEP;
}

// ---------------------------------------------------------------- facilities and pipes

std::int64_t CityWater::count(Kind k) const { return std::count(kind.begin(), kind.end(), k); }

double CityWater::pipe_length() const {
    double sum = 0.0;
    // Pipe k has its two ends at 2k and 2k + 1, so `pipes` is twice as long as `pipe_ids`: pipe 1
    // lies at entries 2 and 3.
    for (std::size_t k = 0; k < pipe_ids.size(); ++k) sum += glm::distance(pipes[2 * k], pipes[2 * k + 1]);
    return sum;
}

std::array<glm::dvec2, 2> CityWater::pipe_line(std::size_t row) const { return {pipes[2 * row], pipes[2 * row + 1]}; }

// Appends to the three parallel lists, where one row is one facility, and checks nothing; place
// has to call can_place first. Facilities and pipes draw ids from the same counter, so an id is
// unique across both.
std::int64_t CityWater::add(Kind k, glm::dvec2 p) {
    const std::int64_t id = next_id++;
    ids.push_back(id);
    kind.push_back(k);
    pos.push_back(p);
    stale_ = true;
    return id;
}

std::int64_t CityWater::add_pipe(glm::dvec2 a, glm::dvec2 b) {
    const std::int64_t id = next_id++;
    pipe_ids.push_back(id);
    pipes.push_back(a);
    pipes.push_back(b);
    stale_ = true;
    return id;
}

// ---------------------------------------------------------------- recompute

void CityWater::tick(City& city) {
    // Runs on the first tick after a clear or load, on a multiple of RECALC when something is
    // stale, and at the latest POLL ticks after the last run. That last case reads the pollution
    // at the pumps again even when nobody has built anything.
    const bool due = last_tick_ < 0 || (stale_ && city.tick_count % RECALC == 0) || city.tick_count - last_tick_ >= POLL;
    if (due) recompute(city);
}

void CityWater::recompute(City& city) {
    // Cleared before the work, so a mark set while this runs is kept for a later run.
    stale_ = false;
    last_tick_ = city.tick_count;
    served_.clear();
    dirty_.clear();
    wet_.clear();
    CityFields& fields = city.fields;
    const int pollution = fields.index("water_pollution");
    // Comes before the early returns below, so that removing the last outflow also removes the
    // pollution it caused.
    if (pollution >= 0) fields.clear_sources(pollution);
    const std::size_t facilities = ids.size();
    levels_.assign(facilities, 0.0F);
    joined_.assign(facilities, 0);
    for (std::size_t r = 0; r < facilities; ++r) {
        // Without a pollution field the levels stay 0, and every pump gives its full capacity.
        if (pollution >= 0) levels_[r] = static_cast<float>(fields.level(pollution, pos[r]));
    }
    if (facilities == 0) return;

    // The networks: every segment, then every pipe, then every facility.
    const std::vector<knotwork::SegmentId>& segments = city.segment_ids();
    const auto road_count = static_cast<std::int32_t>(segments.size());
    const auto pipe_count = static_cast<std::int32_t>(pipe_ids.size());
    absl::flat_hash_map<knotwork::SegmentId, std::int32_t> segment_index;
    segment_index.reserve(segments.size());
    for (std::int32_t i = 0; i < road_count; ++i) segment_index.emplace(segments[static_cast<std::size_t>(i)], i);
    // Elements are numbered roads first, then pipes, then facilities. With 3 roads and 2 pipes,
    // pipe 0 is element 3 and facility 0 is element 5.
    UnionFind sets(static_cast<std::uint32_t>(road_count + pipe_count) + static_cast<std::uint32_t>(facilities));
    for (const knotwork::NodeId node : city.node_ids()) {
        const std::vector<knotwork::SegmentId>& meeting = city.node_segments(node);
        // Roads that meet at a node are one network, so joining each to the first is enough. A
        // node with a single road has nothing to join.
        if (meeting.size() < 2) continue;
        const auto first = segment_index.find(meeting.front());
        if (first == segment_index.end()) continue;
        for (std::size_t k = 1; k < meeting.size(); ++k) {
            const auto other = segment_index.find(meeting[k]);
            if (other != segment_index.end()) sets.join(first->second, other->second);
        }
    }
    const double widest = RoadTypes::max_width();
    // Joins element e to every road whose edge lies within reach of p; true
    // when it joined any.
    const auto join_roads = [&](std::int32_t e, glm::dvec2 p, double reach) {
        bool any = false;
        // The search is widened by the widest road because the test below measures to the road's
        // edge, not its centre line. A road 16 m wide with a reach of 5 m still joins at 8 + 5 =
        // 13 m from its line.
        for (const knotwork::SegmentId s : city.segments_near(p, reach + widest)) {
            const auto it = segment_index.find(s);
            if (it == segment_index.end()) continue;
            if (RoadSnapper::distance_to_line(city.segment_line(s), p) <= city.segment_width(s) / 2.0 + reach) {
                sets.join(e, it->second);
                any = true;
            }
        }
        return any;
    };
    for (std::int32_t k = 0; k < pipe_count; ++k) {
        const auto row = static_cast<std::size_t>(k);
        // Only the ends of a pipe connect: one that merely crosses a road or another pipe stays
        // separate. An end that touches the middle of another pipe does join, since the distance
        // is taken to that pipe's whole line.
        for (const glm::dvec2 end : {pipes[2 * row], pipes[2 * row + 1]}) {
            (void)join_roads(road_count + k, end, PIPE_SNAP);
            for (std::int32_t j = 0; j < pipe_count; ++j) {
                const auto other = static_cast<std::size_t>(j);
                if (j != k && distance_to_pipe(pipes[2 * other], pipes[2 * other + 1], end) <= PIPE_SNAP) {
                    sets.join(road_count + k, road_count + j);
                }
            }
        }
    }
    const std::int32_t first_facility = road_count + pipe_count;
    for (std::size_t r = 0; r < facilities; ++r) {
        const std::int32_t e = first_facility + static_cast<std::int32_t>(r);
        bool any = join_roads(e, pos[r], CONNECT);
        for (std::int32_t j = 0; j < pipe_count; ++j) {
            const auto other = static_cast<std::size_t>(j);
            if (distance_to_pipe(pipes[2 * other], pipes[2 * other + 1], pos[r]) <= CONNECT) {
                sets.join(e, road_count + j);
                any = true;
            }
        }
        // A facility with neither road nor pipe in reach is left out below: it supplies nothing
        // and pollutes nothing.
        joined_[r] = any ? 1 : 0;
    }

    // What each network gives and takes.
    absl::flat_hash_map<std::uint32_t, Network> networks;
    bool any_joined = false;
    for (std::size_t r = 0; r < facilities; ++r) {
        if (joined_[r] == 0) continue;
        any_joined = true;
        // find gives the network's final key only because all joins are done by now. The reference
        // is used within this pass alone, as a later insertion may move the map's entries.
        Network& n = networks[sets.find(first_facility + static_cast<std::int32_t>(r))];
        if (kind[r] == Kind::PUMP) {
            const double level = static_cast<double>(levels_[r]);
            n.pumps = true;
            // Pollution lowers a pump's output in a straight line: all of PUMP_CAPACITY at level
            // 0, PUMP_FLOOR times that at level 1, and halfway between the two at 0.5.
            n.water_left += static_cast<std::int64_t>(
                std::floor(static_cast<double>(PUMP_CAPACITY) * (1.0 - (1.0 - PUMP_FLOOR) * level)));
            // One dirty pump spoils the water of its whole network, however many clean ones feed
            // it.
            if (level >= DIRTY_LEVEL) n.dirty = true;
        } else {
            n.outflows = true;
            n.sewage_capacity += OUTFLOW_CAPACITY;
            n.sewage_left += OUTFLOW_CAPACITY;
        }
    }
    if (!any_joined) return;
    for (std::int32_t i = 0; i < road_count; ++i) {
        const auto it = networks.find(sets.find(i));
        // A road counts as wet when its network has a joined pump, even if the water runs out
        // before every building is served.
        if (it != networks.end() && it->second.pumps) wet_.insert(segments[static_cast<std::size_t>(i)]);
    }

    // The buildings, in ascending id order, from their access road's network.
    const CityBuildings& b = city.buildings;
    std::vector<std::int32_t> rows(b.count());
    std::iota(rows.begin(), rows.end(), 0);
    // The order decides who goes without when supply is short, so it follows the ids and not the
    // rows, which need not be sorted.
    if (!std::is_sorted(b.ids.begin(), b.ids.end())) {
        std::sort(rows.begin(), rows.end(), [&b](std::int32_t x, std::int32_t y) {
            return b.ids[static_cast<std::size_t>(x)] < b.ids[static_cast<std::size_t>(y)];
        });
    }
    served_.reserve(rows.size());
    for (const std::int32_t r : rows) {
        const BuildingId id = b.ids[static_cast<std::size_t>(r)];
        const knotwork::NodeId node = city.building_node(id);
        if (!node) continue;
        const std::vector<knotwork::SegmentId>& at = city.node_segments(node);
        if (at.empty()) continue;
        // Any road at the node would do, since those meeting there were joined above.
        const auto seg = segment_index.find(at.front());
        if (seg == segment_index.end()) continue;
        const auto net = networks.find(sets.find(seg->second));
        if (net == networks.end()) continue;
        Network& n = net->second;
        const std::int64_t want = need(b, r);
        std::uint8_t bits = 0;
        // A building gets its whole need or nothing, and one that is refused does not stop later
        // ones. With 100 left and needs of 60, 50 and 30, the first takes 60, the second is
        // refused at 40, and the third is served, leaving 10.
        if (n.pumps && n.water_left >= want) {
            n.water_left -= want;
            bits |= HAS_WATER;
            if (n.dirty) dirty_.push_back(id);
        }
        // Tested apart from water: a building can have either one without the other.
        if (n.outflows && n.sewage_left >= want) {
            n.sewage_left -= want;
            bits |= HAS_SEWAGE;
        }
        if (bits != 0) served_.emplace(id, bits);
    }

    // The outflows share their network's pollution evenly.
    if (pollution < 0) return;
    for (std::size_t r = 0; r < facilities; ++r) {
        if (joined_[r] == 0 || kind[r] != Kind::OUTFLOW) continue;
        // The entry exists because this outflow was counted into it above, and its own capacity is
        // part of the divisor below.
        const Network& n = networks.at(sets.find(first_facility + static_cast<std::int32_t>(r)));
        const double used = static_cast<double>(n.sewage_capacity - n.sewage_left);
        // Each outflow takes its part of the total by capacity, rounded to the nearest whole: two
        // outflows with 300 used get 150 each, and with 301 used get 151 each.
        const std::int64_t share =
            std::llround(used * static_cast<double>(OUTFLOW_CAPACITY) / static_cast<double>(n.sewage_capacity));
        fields.add_source(pollution, pos[r], share * POLLUTION_PER_UNIT);
    }
}

// ---------------------------------------------------------------- the facility store

std::vector<FacilityKind> CityWater::kinds() const {
    std::vector<FacilityKind> out;
    for (std::size_t k = 0; k < KIND_IDS.size(); ++k) {
        const WaterKindLook& look = WATER_LOOKS[k];
        FacilityKind f;
        f.name = look.name;
        f.short_name = look.short_name;
        f.unlock = look.unlock;
        f.id = KIND_IDS[k];
        f.cost = look.cost;
        f.size = {look.size, look.size};
        f.height = look.height;
        f.color = look.color;
        out.push_back(std::move(f));
    }
    FacilityKind pipe;
    pipe.name = "Water pipe";
    pipe.short_name = "Pipe";
    pipe.unlock = UNLOCK_WATER;
    pipe.line = true;
    pipe.id = PIPE;
    pipe.cost_per_m = PIPE_COST_PER_M;
    pipe.color = PIPE_COLOR;
    out.push_back(std::move(pipe));
    return out;
}

std::string CityWater::can_place(const City& city, std::string_view id, glm::dvec2 p) const {
    const CityTerrain& t = city.terrain;
    if (id == PIPE) return t.flat() || t.is_active(p.x, p.y) ? std::string() : std::string("not the city's land");
    if (!kind_of_id(id)) return "unknown building";
    // The order of the tests decides which reason the player sees: a dry point outside the city
    // reports the water, not the land.
    if (!t.is_water(p.x, p.y)) return "must be on water";
    if (!t.is_active(p.x, p.y)) return "not the city's land";
    for (const glm::dvec2 other : pos) {
        // Measured against pumps and outflows alike, but not pipes. A distance of exactly SPACING
        // is allowed.
        if (glm::distance(other, p) < SPACING) return "too close to another building";
    }
    return {};
}

FacilityStore::Placed CityWater::place(City& city, std::string_view id, glm::dvec2 p) {
    if (id == PIPE) return Placed::refused("drag a pipe from one point to another");
    std::string why = can_place(city, id, p);
    if (!why.empty()) return Placed::refused(std::move(why));
    // can_place has already refused unknown ids, so the optional holds a kind here. The signal for
    // the change comes from the front, not from this store.
    return {{true, "", 0, {}}, FacilityId{add(*kind_of_id(id), p)}};
}

FacilityStore::Placed CityWater::place_line(City& city, std::string_view id, glm::dvec2 a, glm::dvec2 b) {
    if (id != PIPE) return Placed::refused("unknown building");
    const double length = glm::distance(a, b);
    if (length < RoadTool::MIN_LENGTH) return Placed::refused("too short");
    // Every point of the pipe lies on the city's land, not its ends alone:
    // the ends first, a then b, then the points between, CHECK_STEP apart.
    for (const glm::dvec2 end : {a, b}) {
        std::string why = can_place(city, PIPE, end);
        if (!why.empty()) return Placed::refused(std::move(why));
    }
    // Rounding up keeps the gaps at CHECK_STEP or less. A pipe 2.5 steps long gives 3, so the
    // points at one third and two thirds are tested; the ends were done above.
    const auto steps = static_cast<std::int64_t>(std::ceil(length / CityTerrain::CHECK_STEP));
    for (std::int64_t i = 1; i < steps; ++i) {
        std::string why = can_place(city, PIPE, a + (b - a) * (static_cast<double>(i) / static_cast<double>(steps)));
        if (!why.empty()) return Placed::refused(std::move(why));
    }
    return {{true, "", 0, {}}, FacilityId{add_pipe(a, b)}};
}

std::int32_t CityWater::facility_near(glm::dvec2 p, double radius) const {
    // Facilities can be picked from at least PICK_RADIUS away however small the radius, while
    // pipe_near uses the radius as given. On equal distances the earlier row wins.
    const double reach = std::max(radius, PICK_RADIUS);
    std::int32_t best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const double d = glm::distance(pos[r], p);
        if (d <= reach && d < best_d) {
            best = static_cast<std::int32_t>(r);
            best_d = d;
        }
    }
    return best;
}

std::int32_t CityWater::pipe_near(glm::dvec2 p, double radius) const {
    std::int32_t best = -1;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < pipe_ids.size(); ++k) {
        const double d = distance_to_pipe(pipes[2 * k], pipes[2 * k + 1], p);
        if (d <= radius && d < best_d) {
            best = static_cast<std::int32_t>(k);
            best_d = d;
        }
    }
    return best;
}

FacilityStore::Pick CityWater::pick_at(const City& /*city*/, glm::dvec2 p, double radius) const {
    // Facilities go before pipes here and in remove_at, so what is outlined is what gets removed.
    if (const std::int32_t r = facility_near(p, radius); r >= 0) {
        const auto row = static_cast<std::size_t>(r);
        const double side = look_of(kind[row]).size;
        const CityPlots::Corners corners = CityPlots::corners(pos[row], {0.0, 1.0}, {side, side});
        return Pick{.quad = {corners.begin(), corners.end()}, .line = {}};
    }
    if (const std::int32_t k = pipe_near(p, radius); k >= 0) {
        const auto row = static_cast<std::size_t>(k);
        return Pick{.quad = {}, .line = {pipes[2 * row], pipes[2 * row + 1]}};
    }
    return {};
}

// Exactly one row goes: `pipe` is read only when `facility` is negative, and must then be a valid
// row. Every parallel list has to lose the same row, and a pipe loses both its ends.
void CityWater::remove_row(std::int32_t facility, std::int32_t pipe) {
    if (facility >= 0) {
        ids.erase(ids.begin() + facility);
        kind.erase(kind.begin() + facility);
        pos.erase(pos.begin() + facility);
    } else {
        pipe_ids.erase(pipe_ids.begin() + pipe);
        pipes.erase(pipes.begin() + 2 * pipe, pipes.begin() + 2 * pipe + 2);
    }
    stale_ = true;
}

EditResult CityWater::remove_at(City& /*city*/, glm::dvec2 p, double radius) {
    const std::int32_t facility = facility_near(p, radius);
    const std::int32_t pipe = facility >= 0 ? -1 : pipe_near(p, radius);
    // The empty error tells the front that nothing was here, so it goes on to ask the next store.
    if (facility < 0 && pipe < 0) return EditResult{false, "", 0, {}};
    remove_row(facility, pipe);
    return EditResult{true, "", 0, {}};
}

// Pipes have no footprint, so they take no plots.
std::vector<FacilityStore::Footprint> CityWater::footprints() const {
    std::vector<Footprint> out;
    out.reserve(ids.size());
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const WaterKindLook& look = look_of(kind[r]);
        Footprint f;
        f.centre = pos[r];
        f.front = {0.0, 1.0};
        f.size = {look.size, look.size};
        f.height = look.height;
        f.color = look.color;
        out.push_back(std::move(f));
    }
    return out;
}

std::any CityWater::snapshot() const { return to_dict(); }

void CityWater::restore(const std::any& snapshot) {
    // The pointer form gives null for an empty value or another type instead of throwing. Such a
    // snapshot, like one from_dict refuses, leaves the store empty.
    const Json* v = std::any_cast<Json>(&snapshot);
    std::unique_ptr<CityWater> taken = v != nullptr && v->is_object() && !v->empty() ? from_dict(*v) : nullptr;
    if (taken) {
        take(*taken);
    } else {
        clear();
    }
}

// ---------------------------------------------------------------- save

Json CityWater::to_dict() const {
    Json facilities = Json::array();
    for (std::size_t r = 0; r < ids.size(); ++r) {
        facilities.push_back(
            Json::array({ids[r], static_cast<int>(kind[r]), CitySave::fx(pos[r].x), CitySave::fx(pos[r].y)}));
    }
    Json pipe_rows = Json::array();
    for (std::size_t k = 0; k < pipe_ids.size(); ++k) {
        const glm::dvec2 a = pipes[2 * k];
        const glm::dvec2 b = pipes[2 * k + 1];
        pipe_rows.push_back(Json::array(
            {pipe_ids[k], CitySave::fx(a.x), CitySave::fx(a.y), CitySave::fx(b.x), CitySave::fx(b.y)}));
    }
    Json dirty = Json::array();
    // Saved so that drinks_dirty can answer after a load, before the first recompute.
    for (const BuildingId id : dirty_) dirty.push_back(id.value());
    return Json{{"layout", LAYOUT},
                {"next_id", next_id},
                {"facilities", std::move(facilities)},
                {"pipes", std::move(pipe_rows)},
                {"dirty", std::move(dirty)}};
}

std::unique_ptr<CityWater> CityWater::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A save without a layout counts as layout 0.
    if ((layout != nullptr ? engine::whole_number(*layout) : std::optional<std::int64_t>(0)) != LAYOUT) return nullptr;
    const Json* next = engine::find_member(d, "next_id");
    const std::optional<std::int64_t> next_id = next != nullptr ? engine::whole_number(*next) : std::nullopt;
    if (!next_id) return nullptr;
    bool bad = false;
    const Json* facilities = list_or_empty(d, "facilities", bad);
    const Json* pipe_rows = list_or_empty(d, "pipes", bad);
    const Json* dirty = list_or_empty(d, "dirty", bad);
    if (bad) return nullptr;

    auto out = std::make_unique<CityWater>();
    out->next_id = *next_id;
    absl::flat_hash_set<std::int64_t> used;
    // An id must lie from 1 to next_id - 1 and be new among facilities and pipes together. With
    // next_id 5, ids 1 to 4 are accepted, and a pipe may not reuse a facility's 3. This keeps
    // later ids from add and add_pipe unique.
    const auto fresh = [&](std::int64_t id) { return id > 0 && id < *next_id && used.insert(id).second; };
    for (const Json& row : *facilities) {
        const std::optional<std::vector<std::int64_t>> v = whole_row(row, 4);
        if (!v || !fresh((*v)[0]) || (*v)[1] < 0 || (*v)[1] > 1) return nullptr;
        out->ids.push_back((*v)[0]);
        out->kind.push_back(static_cast<Kind>((*v)[1]));
        out->pos.emplace_back(CitySave::unfx((*v)[2]), CitySave::unfx((*v)[3]));
    }
    for (const Json& row : *pipe_rows) {
        const std::optional<std::vector<std::int64_t>> v = whole_row(row, 5);
        if (!v || !fresh((*v)[0])) return nullptr;
        out->pipe_ids.push_back((*v)[0]);
        out->pipes.emplace_back(CitySave::unfx((*v)[1]), CitySave::unfx((*v)[2]));
        out->pipes.emplace_back(CitySave::unfx((*v)[3]), CitySave::unfx((*v)[4]));
    }
    for (const Json& e : *dirty) {
        const std::optional<std::int64_t> id = engine::whole_number(e);
        if (!id || *id <= 0) return nullptr;
        out->dirty_.push_back(BuildingId{*id});
    }
    // drinks_dirty needs ascending order, which the list in the save need not have.
    std::sort(out->dirty_.begin(), out->dirty_.end());
    out->dirty_.erase(std::unique(out->dirty_.begin(), out->dirty_.end()), out->dirty_.end());
    return out;
}

void CityWater::take(const CityWater& other) {
    // Empties the results of the old city too and makes the next tick recompute. It would also
    // empty `other` if that were this object, so callers must not pass it.
    clear();
    ids = other.ids;
    kind = other.kind;
    pos = other.pos;
    next_id = other.next_id;
    pipe_ids = other.pipe_ids;
    pipes = other.pipes;
    dirty_ = other.dirty_;
}

void CityWater::load_from(const CityWater& other) {
    // Loading from itself keeps the lists and only forces a recompute, which is why the two lines
    // below are not left to take.
    if (&other != this) take(other);
    stale_ = true;
    last_tick_ = -1;
}

void CityWater::clear() {
    ids.clear();
    kind.clear();
    pos.clear();
    next_id = 1;
    pipe_ids.clear();
    pipes.clear();
    dirty_.clear();
    served_.clear();
    levels_.clear();
    joined_.clear();
    wet_.clear();
    stale_ = true;
    last_tick_ = -1;
}

}  // namespace quarrow
