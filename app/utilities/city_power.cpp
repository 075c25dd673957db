/*
 * Keeps a city's power plants and lines, works out which buildings their output reaches, and
 * paints the result on a field. Edits change parallel row columns and set dirty_. A later tick
 * then starts a Job that goes through four phases, spread over several ticks in a large city: join
 * roads, plants and lines into grids, put buildings on grids, share out the supply, draw. Queries
 * such as has_power answer from the last finished solve until the job publishes its results
 * together. Plant rows hold indices into types, which set_data builds from checked JSON, while
 * saves name the kinds by id.
 */
#include "app/utilities/city_power.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/roads/city_road_index.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/city/save/city_save.hpp"
#include "app/fields/city_fields.hpp"
#include "app/services/city_services.hpp"
#include "app/utilities/facility_data.hpp"
#include "app/utilities/union_find.hpp"
#include "engine/core/check.hpp"
#include "engine/core/data_file.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {
namespace {

using Json = CityPower::Json;
using engine::find_member;
using plan_boxes::dv;

constexpr double BOUND = CityPower::NUMBER_BOUND;

// A missing key and a value that is not a string both give the fallback, so callers need no check
// of their own.
std::string text_of(const Json& d, std::string_view key, std::string_view fallback = {}) {
    const Json* v = find_member(d, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

CityPower::Color color_of(const Json& d, CityPower::Color fallback) {
    const Json* v = find_member(d, "color");
    return v != nullptr ? CityServices::parse_color(*v).value_or(fallback) : fallback;
}

// The keys every plant has, in the order they are checked.
constexpr std::array<std::string_view, 7> PLANT_NUMBERS{"output", "cost", "upkeep", "air", "ground", "noise", "height"};

// Returns an empty string when the data can be used, else the reason it cannot. set_data
// dereferences "plants", "line", "size" and the plant numbers without testing them, so what is
// required here is what keeps those lookups valid.
std::string check_lists(const Json& d) {
    const Json* plants = find_member(d, "plants");
    const Json* line = find_member(d, "line");
    if (plants == nullptr || !plants->is_array() || line == nullptr || !line->is_object()) return "missing lists";
    std::set<std::string, std::less<>> seen;
    for (const Json& p : *plants) {
        if (!p.is_object() || !FacilityData::is_text(p, "id") || !FacilityData::is_text(p, "name")) return "bad plant";
        const std::string id = text_of(p, "id");
        for (const std::string_view key : PLANT_NUMBERS) {
            const Json* v = find_member(p, key);
            const std::optional<double> r = v != nullptr ? engine::real_number(*v) : std::nullopt;
            // Held far inside what the sums of a whole city can add up.
            if (!r || *r < 0.0 || *r > BOUND) return "bad " + std::string(key) + " in " + id;
        }
        // Unlike the numbers above, a side of zero is refused too: the size feeds the overlap
        // tests and the depth that spot sets a plant back by.
        const Json* size = find_member(p, "size");
        if (size == nullptr || !size->is_array() || size->size() != 2) return "bad size in " + id;
        for (const Json& e : *size) {
            const std::optional<double> r = engine::real_number(e);
            if (!r || *r <= 0.0 || *r > CityPower::NUMBER_BOUND) return "bad size in " + id;
        }
        // type_index returns the first kind with a matching id, so a second one with the same id
        // could not be reached.
        if (!seen.insert(id).second) return "duplicate id " + id;
    }
    // The demand a building wants is a whole number of kW however many homes
    // and jobs it has: the rates are held to what a sum of the city can take.
    if (const Json* demand = find_member(d, "demand"); demand != nullptr && demand->is_object()) {
        const Json* home = find_member(*demand, "per_home");
        // The two fallbacks make a value that is not a number fail: it reads as -1.0 in the first
        // test. A missing per_home passes, and set_data keeps its default.
        if (home != nullptr && !(engine::real_number(*home).value_or(-1.0) >= 0.0 &&
                                 engine::real_number(*home).value_or(0.0) <= 1000.0)) {
            return "bad per_home";
        }
        const Json* job = find_member(*demand, "per_job");
        // A list of another length is not an error. It is skipped here and again in set_data,
        // which then keeps the default rates.
        if (job != nullptr && job->is_array() && job->size() == 4) {
            for (const Json& e : *job) {
                const std::optional<double> r = engine::real_number(e);
                if (!r || *r < 0.0 || *r > 1000.0) return "bad per_job";
            }
        }
    }
    return {};
}

engine::DataFile::Rules data_rules() {
    engine::DataFile::Rules rules;
    rules.format = engine::DataFile::Format{CityPower::DATA_FORMAT, CityPower::VERSION};
    rules.check = check_lists;
    rules.defaults = CityPower::empty_data();
    return rules;
}

// Guards data_file: default_data fills it under this flag, and concurrent first callers wait until
// the read is done.
std::once_flag data_read;
Json data_file;

// Radius of the circle round a rectangle of this size, whichever way it is turned: 30 by 40 gives
// 25. It serves as a cheap first test for overlaps and as the radius of a plant's disc on the
// field.
double half_diagonal(glm::dvec2 size) { return glm::length(size) / 2.0; }

// A line row's or plant row's entries as whole numbers; nothing when one is not.
std::optional<std::vector<std::int64_t>> wholes(const Json& row, std::size_t from) {
    std::vector<std::int64_t> out;
    for (std::size_t i = from; i < row.size(); ++i) {
        const std::optional<std::int64_t> v = engine::whole_number(row[i]);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

// Saved fronts went through the save's number conversion, so their length need not be exactly 1
// when read back. One too short to give a direction becomes +y instead of being divided by almost
// zero.
glm::dvec2 unit_front(glm::dvec2 f) {
    const double len = glm::length(f);
    return len <= 0.01 ? glm::dvec2{0.0, 1.0} : f / len;
}

}  // namespace

// ---------------------------------------------------------------- the solve under way

struct CityPower::Job {
    // 0 joins the grids, 1 puts rows on grids, 2 shares out the supply, and 3 draws and publishes.
    // step moves it forward.
    int phase = 0;
    // The next row to handle in phases 1 and 3. step sets it back to 0 between them.
    std::size_t cursor = 0;
    // The building columns as they were when the solve started.
    std::vector<BuildingId> ids;
    // These columns are copies because a solve can span many ticks. Buildings may come and go
    // meanwhile, and row r has to mean the same building in every phase.
    std::vector<std::int32_t> homes;
    std::vector<std::int32_t> jobs;
    std::vector<Zone> zone;
    std::vector<glm::vec2> centre;
    // Filled by phase_rows and read by phase_serve when a grid is short of supply.
    std::vector<std::int64_t> demand;
    // 1 for a row that gets power. Rows start at 0, so those off the grids stay dark without
    // further work.
    std::vector<std::uint8_t> on;
    // The grid: a road node's grid, -1 for one no plant feeds.
    absl::flat_hash_map<knotwork::NodeId, std::int32_t> node_grid;
    // A grid being built: a connected set that holds at least one plant, since phase_grids creates
    // it when it meets the first.
    struct Work {
        std::int64_t supply = 0;
        std::vector<glm::dvec2> plants;
        std::int64_t demand = 0;
        // Row indices in ascending order, because phase_rows walks the rows upwards. sort_key
        // breaks ties by the position in this list.
        std::vector<std::uint32_t> rows;
    };
    std::vector<Work> grids;
    // Buildings that no grid with output reaches. phase_serve turns them into a summary of their
    // own.
    std::int64_t unconnected = 0;
    std::int64_t unconnected_demand = 0;
    // The rows by id.
    absl::flat_hash_map<std::int64_t, std::int32_t> rows;
    // One entry per grid, in the order of grids, then one for the unconnected buildings if there
    // are some.
    std::vector<Grid> summaries;
    // Stays negative when the city has no such field. The solve then still decides who has power
    // but draws nothing.
    int field = -1;
    // The plants' discs (centre, radius) drawn at the serve, and the
    // buildings' discs drawn so far, in row order.
    std::vector<std::pair<glm::dvec2, double>> plants;
    std::vector<glm::dvec2> points;
    std::vector<std::int32_t> values;
    // Whether the draw started from the last painting, with whether power
    // was required then and, by row, the discs that painting lacks.
    bool from_drawn = false;
    bool needed = false;
    std::vector<std::uint8_t> fresh;
};

// What the last finished draw left on the electricity field: its discs and
// the painting they made. A cell shows the largest value drawn on it,
// whatever the order, so a solve with the same plants whose buildings' discs
// hold all of these in the same order gets the same painting from this one
// and the discs it adds.
struct CityPower::Drawn {
    int field = -1;
    std::vector<std::pair<glm::dvec2, double>> plants;
    std::vector<glm::dvec2> points;
    std::vector<std::int32_t> values;
    CityFields::SourcesSnapshot painting;
};

// ---------------------------------------------------------------- data

CityPower::CityPower(const Json& data) { set_data(data.is_object() && !data.empty() ? data : default_data()); }

// Defined here because the owning pointers to Job and Drawn need the complete types to destroy
// them, and those are defined above.
CityPower::~CityPower() = default;

// The smallest data that passes check_data. It gives no plant kinds, and its empty "line" object
// means no line kind either, so set_data can fall back to it without special cases.
Json CityPower::empty_data() {
    return Json{{"format", DATA_FORMAT}, {"version", VERSION}, {"plants", Json::array()}, {"line", Json::object()}};
}

// Read on first use and then shared by reference, so data_file must not change after the
// call_once.
const Json& CityPower::default_data() {
    std::call_once(data_read, [] {
        data_file = engine::DataFile::load(engine::Resources::path(std::string(DATA_PATH)), data_rules()).value;
    });
    return data_file;
}

Json CityPower::parse_data(std::string_view text, std::string_view path) {
    engine::DataFile::Read read = engine::DataFile::parse(text, path, data_rules());
    read.report();
    return std::move(read.value);
}

// Checks the format and version before the lists, so data of another format is refused for that
// and not for some missing key.
std::string CityPower::check_data(const Json& d) {
    if (!d.is_object()) return std::string(engine::DataFile::NOT_JSON);
    std::string reason = engine::DataFile::check_format(d, {DATA_FORMAT, VERSION});
    return reason.empty() ? check_lists(d) : reason;
}

void CityPower::set_data(const Json& given) {
    // Data that fails its check never half-loads.
    const Json& d = check_data(given).empty() ? given : empty_data();
    // From here d has passed the check, either as given or as empty_data, which is why the
    // find_member results below are dereferenced directly.
    types.clear();
    for (const Json& p : *find_member(d, "plants")) {
        Type t;
        // Kind ids carry the store's prefix, as "PREFIX.id". read_rows builds the same form from a
        // saved id, and to_dict takes the prefix off again.
        t.id = std::string(PREFIX) + "." + text_of(p, "id");
        t.name = text_of(p, "name");
        t.short_name = text_of(p, "short", t.name);
        t.output = FacilityData::whole(find_member(p, "output"), BOUND);
        t.cost = FacilityData::whole(find_member(p, "cost"), BOUND);
        t.upkeep = FacilityData::real(find_member(p, "upkeep"), 0.0, BOUND);
        t.air = FacilityData::whole(find_member(p, "air"), BOUND);
        t.ground = FacilityData::whole(find_member(p, "ground"), BOUND);
        t.noise = FacilityData::whole(find_member(p, "noise"), BOUND);
        const Json& size = *find_member(p, "size");
        t.size = {FacilityData::real(&size[0], 10.0, BOUND), FacilityData::real(&size[1], 10.0, BOUND)};
        t.height = FacilityData::real(find_member(p, "height"), 0.0, BOUND);
        t.color = color_of(p, DEFAULT_COLOR);
        t.unlock = text_of(p, "unlock");
        types.push_back(std::move(t));
    }
    line_kind.reset();
    // An empty object means that no line can be built: kinds leaves it out, place_line refuses it,
    // and upkeep and footprints pass over lines already held.
    if (const Json& line = *find_member(d, "line"); !line.empty()) {
        LineKind k;
        k.name = text_of(line, "name", k.name);
        k.short_name = text_of(line, "short", k.short_name);
        k.cost_per_m = std::max(0.0, FacilityData::real(find_member(line, "cost_per_m"), 0.0, BOUND));
        k.upkeep_per_m = std::max(0.0, FacilityData::real(find_member(line, "upkeep_per_m"), 0.0, BOUND));
        k.color = color_of(line, LINE_COLOR);
        k.unlock = text_of(line, "unlock");
        line_kind = std::move(k);
    }
    // These defaults are set anew on each call, so data without a "demand" or "priority" entry
    // does not inherit values from the data before it. per_job and priority are indexed by zone
    // slot, and a higher priority is served first.
    per_home = 1.0;
    per_job = {0.0F, 0.0F, 1.0F, 2.0F};
    priority = {0, 2, 1, 0};
    if (const Json* demand = find_member(d, "demand"); demand != nullptr && demand->is_object()) {
        if (const Json* home = find_member(*demand, "per_home")) per_home = std::max(0.0, FacilityData::real(home, 1.0, BOUND));
        const Json* job = find_member(*demand, "per_job");
        if (job != nullptr && job->is_array() && job->size() == 4) {
            for (std::size_t z = 0; z < 4; ++z) per_job[z] = static_cast<float>(std::max(0.0, FacilityData::real(&(*job)[z], 0.0, BOUND)));
        }
    }
    const Json* order = find_member(d, "priority");
    if (order != nullptr && order->is_array() && order->size() == 4) {
        for (std::size_t z = 0; z < 4; ++z) {
            // The clamp keeps the value within 32 bits. sort_key narrows it further to 0 to 7, so
            // 9 and 7 rank alike.
            priority[z] = static_cast<std::int32_t>(std::clamp<std::int64_t>(FacilityData::whole(&(*order)[z], BOUND), -1000, 1000));
        }
    }
    dirty_ = true;
}

// Connects this store to a city. The check and the expense hook capture this, so the object must
// stay at its address for as long as the city may call them.
void CityPower::bind(City& city) {
    city.utilities.add_store(std::string(PREFIX), *this);
    city.utilities.register_check(Utility::POWER,
                                  [this](const City& c, BuildingId b) { return has_power(c, b); });
    (void)city.budget.set_expense_hook("power", [this](const City& c) { return upkeep(&c); });
    // Clearing first drops the connections of an earlier bind, so a change is not reported twice.
    connections_.clear();
    connections_.push_back(city.changed.connect_scoped([this] { mark_dirty(); }));
    connections_.push_back(city.buildings_changed.connect_scoped([this] { mark_dirty(); }));
    connections_.push_back(city.utilities.facilities_changed.connect_scoped([this] { mark_dirty(); }));
}

// ---------------------------------------------------------------- the facility store

std::vector<FacilityKind> CityPower::kinds() const {
    // The kinds come out in the order of types, with the line kind last. A plant has a fixed cost
    // and no cost per metre, a line the reverse.
    std::vector<FacilityKind> out;
    out.reserve(types.size() + 1);
    for (const Type& t : types) {
        out.push_back({.name = t.name,
                       .short_name = t.short_name,
                       .unlock = t.unlock,
                       .line = false,
                       .id = t.id,
                       .cost = t.cost,
                       .cost_per_m = 0.0,
                       .size = t.size,
                       .height = t.height,
                       .color = t.color});
    }
    if (line_kind) {
        out.push_back({.name = line_kind->name,
                       .short_name = line_kind->short_name,
                       .unlock = line_kind->unlock,
                       .line = true,
                       .id = std::string(LINE_KIND),
                       .cost = 0,
                       .cost_per_m = line_kind->cost_per_m,
                       .size = {0.0, 0.0},
                       .height = PYLON_HEIGHT,
                       .color = line_kind->color});
    }
    return out;
}

// A linear search for the full prefixed id. The result is an index into types and holds until
// set_data builds the list again. An unknown id, the line kind included, gives -1.
std::int32_t CityPower::type_index(std::string_view kind_id) const {
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i].id == kind_id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Snaps a wanted position to the nearest road: the plant ends up beside the road on the side where
// p lies, facing it. With no usable road it returns p itself with road false, which can_place
// reports as NO_ROAD.
CityPower::Spot CityPower::spot(const City& city, std::string_view kind_id, glm::dvec2 p) const {
    const std::int32_t t = type_index(kind_id);
    const glm::dvec2 size = t >= 0 ? types[static_cast<std::size_t>(t)].size : glm::dvec2{10.0, 10.0};
    const double depth = size.y;
    // The search goes wider than the distance accepted below by four lane widths. The segments
    // found are then measured to their own line.
    std::vector<knotwork::SegmentId> near = city.segments_near(p, PLANT_REACH + depth / 2.0 + 4.0 * City::LANE_WIDTH);
    // Sorting by id, with the strict comparison below, lets the lowest id win among equally near
    // roads, so the answer does not depend on the order of the search.
    std::sort(near.begin(), near.end());
    knotwork::SegmentId road;
    double best = std::numeric_limits<double>::infinity();
    for (const knotwork::SegmentId id : near) {
        const double d = RoadSnapper::distance_to_line(city.segment_line(id), p);
        if (d < best) {
            best = d;
            road = id;
        }
    }
    // A point within 0.01 of the road line is refused as well, since q - p would be too short to
    // give a direction to normalize.
    if (road == knotwork::SegmentId::none() || !(best < PLANT_REACH + depth / 2.0) || best <= 0.01) {
        return {p, {0.0, 1.0}, false};
    }
    const glm::dvec2 q = RoadSnapper::closest_on_line(city.segment_line(road), p);
    const glm::dvec2 front = glm::normalize(q - p);
    // Measured from the road line to the plant's centre. For a road 12 wide and a plant 30 deep it
    // is 6 + PAVE + PLANT_SETBACK + 15, so the front edge clears the pavement by the setback.
    const double back = city.segment_width(road) / 2.0 + CityPlots::PAVE + PLANT_SETBACK + depth / 2.0;
    return {q - front * back, front, true};
}

// Returns an empty string when the plant fits, else the reason shown for refusing it. It judges
// the spot the plant would snap to, not p itself. A line passes at once, because its checks need
// both ends and are made in place_line.
std::string CityPower::can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const {
    if (kind_id == LINE_KIND) return {};
    const std::int32_t t = type_index(kind_id);
    if (t < 0) return "unknown building";
    const glm::dvec2 size = types[static_cast<std::size_t>(t)].size;
    const Spot s = spot(city, kind_id, p);
    if (!s.road) return std::string(NO_ROAD);
    const CityPlots::Corners corners = CityPlots::corners(s.centre, s.front, size);
    const double half = city.map_half();
    for (const glm::dvec2 c : corners) {
        if (std::abs(c.x) > half || std::abs(c.y) > half) return "off the map";
    }
    // Flat terrain skips this test. Otherwise the four corners and the centre are sampled, and the
    // first reason found is returned.
    if (!city.terrain.flat()) {
        for (const glm::dvec2 c : corners) {
            if (std::string why = city.terrain.blocked_at(c); !why.empty()) return why;
        }
        if (std::string why = city.terrain.blocked_at(s.centre); !why.empty()) return why;
    }
    const double diagonal = half_diagonal(size);
    // The circle round the plant, widened by 20, narrows the list of roads before the exact
    // distance from the rectangle is taken. A road is in the way if it comes closer than half its
    // width plus the kerb.
    for (const knotwork::SegmentId id : city.segments_near(s.centre, diagonal + 20.0)) {
        if (CityPlots::line_distance(city.segment_line(id), s.centre, s.front, size) <
            city.segment_width(id) / 2.0 + City::KERB) {
            return "a road is in the way";
        }
    }
    const CityBuildings& b = city.buildings;
    for (std::size_t r = 0; r < b.count(); ++r) {
        const glm::dvec2 c = dv(b.centre[r]);
        // The distance test comes first because it is cheap and this loop visits every building.
        // The exact rectangle test runs just for those whose centre is near.
        if (glm::distance(c, s.centre) < diagonal + 40.0 &&
            CityPlots::overlap(s.centre, s.front, size, c, dv(b.front[r]), dv(b.size[r]))) {
            return "buildings are in the way";
        }
    }
    for (const Footprint& f : city.utilities.footprints()) {
        // Pylons and raised wires do not block a plant, so one can be built under a power line. A
        // footprint without a lift counts as standing on the ground.
        if (f.pylon || f.lift.value_or(0.0) > 0.0) continue;
        if (CityPlots::overlap(s.centre, s.front, size, f.centre, f.front, f.size)) {
            return "another service building is in the way";
        }
    }
    return {};
}

// The spot is worked out again after can_place, from the same input, so the plant stands exactly
// where it was checked. A refusal leaves the columns untouched.
FacilityStore::Placed CityPower::place(City& city, std::string_view kind_id, glm::dvec2 p) {
    if (kind_id == LINE_KIND) return Placed::refused("unknown building");
    if (std::string why = can_place(city, kind_id, p); !why.empty()) return Placed::refused(std::move(why));
    const Spot s = spot(city, kind_id, p);
    return {{true, "", 0, {}}, FacilityId{add_plant(type_index(kind_id), s.centre, s.front)}};
}

FacilityStore::Placed CityPower::place_line(City& city, std::string_view kind_id, glm::dvec2 a, glm::dvec2 b) {
    if (kind_id != LINE_KIND || !line_kind) return Placed::refused("unknown line");
    // A line needs a length of at least 1, so a placed line has a direction that footprints can
    // use.
    if (glm::distance(a, b) < 1.0) return Placed::refused("too short");
    if (!city.terrain.flat()) {
        const std::array<PlanPoint, 2> line{a, b};
        // On uneven terrain the points that check_points gives for the line must lie on active
        // land. Roads and buildings are not tested, so a line may cross them.
        for (const PlanPoint q : CityTerrain::check_points(line)) {
            if (!city.terrain.is_active(q.x, q.y)) return Placed::refused("outside the city's land");
        }
    }
    return {{true, "", 0, {}}, FacilityId{add_line(a, b)}};
}

// The four plant columns are parallel: row r of each describes the same plant, so they must grow
// and shrink together. type must be a valid index into types, because later reads do not check it.
std::int64_t CityPower::add_plant(std::int32_t type, glm::dvec2 centre, glm::dvec2 front) {
    const std::int64_t id = next_id++;
    plant_ids.push_back(id);
    plant_type.push_back(type);
    plant_centre.push_back(centre);
    plant_front.push_back(front);
    dirty_ = true;
    return id;
}

// Takes its id from the same counter as plants, so a plant and a line placed in turn do not share
// one.
std::int64_t CityPower::add_line(glm::dvec2 a, glm::dvec2 b) {
    const std::int64_t id = next_id++;
    line_ids.push_back(id);
    line_a.push_back(a);
    line_b.push_back(b);
    dirty_ = true;
    return id;
}

// Treats the pointer as a square with sides of length radius, aligned to the axes, and returns the
// first plant row that overlaps it. The row index holds until a plant is erased.
std::optional<std::size_t> CityPower::plant_at(glm::dvec2 p, double radius) const {
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        if (CityPlots::overlap(plant_centre[r], plant_front[r], types[static_cast<std::size_t>(plant_type[r])].size, p,
                               {0.0, 1.0}, {radius, radius})) {
            return r;
        }
    }
    return std::nullopt;
}

// Finds the nearest line within radius, measured to the piece between its ends.
std::optional<std::size_t> CityPower::line_at(glm::dvec2 p, double radius) const {
    std::optional<std::size_t> hit;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < line_ids.size(); ++r) {
        const std::array<glm::dvec2, 2> piece{line_a[r], line_b[r]};
        const double d = RoadSnapper::distance_to_line(piece, p);
        // Of equally near lines the later one.
        if (d <= radius && d <= best) {
            best = d;
            hit = r;
        }
    }
    return hit;
}

// Tries plants before lines, in the same order as remove_at, so for the same point and radius both
// mean the same thing. An empty Pick means nothing was hit.
FacilityStore::Pick CityPower::pick_at(const City& /*city*/, glm::dvec2 p, double radius) const {
    if (const std::optional<std::size_t> r = plant_at(p, radius)) {
        const CityPlots::Corners c =
            CityPlots::corners(plant_centre[*r], plant_front[*r], types[static_cast<std::size_t>(plant_type[*r])].size);
        return Pick{.quad = {c.begin(), c.end()}, .line = {}};
    }
    if (const std::optional<std::size_t> r = line_at(p, radius)) return Pick{.quad = {}, .line = {line_a[*r], line_b[*r]}};
    return {};
}

EditResult CityPower::remove_at(City& /*city*/, glm::dvec2 p, double radius) {
    if (const std::optional<std::size_t> r = plant_at(p, radius)) {
        erase_plant(*r);
    } else if (const std::optional<std::size_t> l = line_at(p, radius)) {
        erase_line(*l);
    } else {
        // Nothing within reach is a failure without a message.
        return EditResult{false, "", 0, {}};
    }
    return EditResult{true, "", 0, {}};
}

// Removes the same row from each plant column. Later rows move down by one, so row indices taken
// earlier are no longer valid.
void CityPower::erase_plant(std::size_t r) {
    const auto at = static_cast<std::ptrdiff_t>(r);
    plant_ids.erase(plant_ids.begin() + at);
    plant_type.erase(plant_type.begin() + at);
    plant_centre.erase(plant_centre.begin() + at);
    plant_front.erase(plant_front.begin() + at);
    dirty_ = true;
}

// As for plants, the three line columns must lose the same row.
void CityPower::erase_line(std::size_t r) {
    const auto at = static_cast<std::ptrdiff_t>(r);
    line_ids.erase(line_ids.begin() + at);
    line_a.erase(line_a.begin() + at);
    line_b.erase(line_b.begin() + at);
    dirty_ = true;
}

std::vector<glm::dvec2> CityPower::pylons(glm::dvec2 a, glm::dvec2 b) {
    const double length = glm::distance(a, b);
    const auto n = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(length / PYLON_STEP)));
    std::vector<glm::dvec2> out;
    out.reserve(static_cast<std::size_t>(n + 1));
    for (std::int64_t k = 0; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / static_cast<double>(n)));
    return out;
}

std::vector<FacilityStore::Footprint> CityPower::footprints() const {
    std::vector<Footprint> out;
    out.reserve(plant_ids.size());
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        const Type& t = types[static_cast<std::size_t>(plant_type[r])];
        out.push_back({.centre = plant_centre[r], .front = plant_front[r], .size = t.size, .height = t.height,
                       .color = t.color});
    }
    // Without a line kind there is no color to draw with, so lines are left out here, though they
    // stay in the store and in saves.
    if (!line_kind) return out;
    for (std::size_t r = 0; r < line_ids.size(); ++r) {
        const glm::dvec2 d = line_b[r] - line_a[r];
        const double length = glm::length(d);
        // place_line refuses such short lines, but a saved row is not checked for length. Skipping
        // it avoids dividing by almost zero.
        if (length < 0.01) continue;
        // A footprint's first size runs across its front, so the front is turned at right angles
        // to the wire and the length goes first. A wire along (10, 0) has the front (0, -1).
        const glm::dvec2 across = glm::dvec2{d.y, -d.x} / length;
        out.push_back({.centre = (line_a[r] + line_b[r]) / 2.0,
                       .front = across,
                       .size = {length, 0.35},
                       .height = 0.25,
                       .color = line_kind->color,
                       .lift = PYLON_HEIGHT});
        for (const glm::dvec2 p : pylons(line_a[r], line_b[r])) {
            out.push_back({.centre = p,
                           .front = across,
                           .size = {0.8, 0.8},
                           .height = PYLON_HEIGHT + 0.3,
                           .color = line_kind->color,
                           .pylon = true});
        }
    }
    return out;
}

// Adds what the plants give off to the three pollution and noise fields. A field the city lacks
// has a negative index and is skipped, as is an amount of zero.
void CityPower::field_sources(City& city) {
    const std::array<int, 3> fields{city.fields.index("air_pollution"), city.fields.index("ground_pollution"),
                                    city.fields.index("noise")};
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        const Type& t = types[static_cast<std::size_t>(plant_type[r])];
        const std::array<std::int64_t, 3> amounts{t.air, t.ground, t.noise};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] >= 0 && amounts[i] > 0) city.fields.add_source(fields[i], plant_centre[r], amounts[i]);
        }
    }
}

// The snapshot is the save form, so restore can read it with the same code that loads a save.
std::any CityPower::snapshot() const { return to_dict(); }

// Rows are read into a separate store first, because read_rows can fail halfway with some rows
// already added. If the snapshot holds another type or cannot be read, this store ends up empty.
void CityPower::restore(const std::any& snapshot) {
    const Json* v = std::any_cast<Json>(&snapshot);
    CityPower kept(empty_data());
    if (v == nullptr || !read_rows(*v, kept)) kept.clear();
    // kept has no kinds of its own. read_rows gave its rows indices into the types of this store,
    // hence *this as the source of the kinds.
    take_rows(kept, *this);
    dirty_ = true;
}

// ---------------------------------------------------------------- utility, demand and budget

bool CityPower::required(const City& city) { return city.progression.is_unlocked(REQUIRED_KEY); }

// Until power is required, every building counts as having it. After that the answer comes from
// the last finished solve, so a building added since then has none until the next one.
bool CityPower::has_power(const City& city, BuildingId building) const {
    if (!required_.get(city.progression, REQUIRED_KEY)) return true;
    const std::int32_t r = checked_.find(solved_ids_, building, [this](BuildingId b) {
        // The lookup for checked_, by id in the map of the last solve. -1 stands for a building
        // that solve did not know.
        const auto it = solved_rows_.find(b.value());
        return it == solved_rows_.end() ? -1 : it->second;
    });
    return r >= 0 && solved_on_[static_cast<std::size_t>(r)] != 0;
}

// The plain result of the last solve, whether or not power is required yet. A building unknown to
// it counts as unpowered.
bool CityPower::powered(BuildingId building) const {
    const auto it = solved_rows_.find(building.value());
    return it != solved_rows_.end() && solved_on_[static_cast<std::size_t>(it->second)] != 0;
}

// Adds up the plants standing now, while totals gives the figures as they were at the last solve.
std::int64_t CityPower::supply() const {
    std::int64_t sum = 0;
    for (const std::int32_t t : plant_type) sum += types[static_cast<std::size_t>(t)].output;
    return sum;
}

std::int64_t CityPower::demand_of(std::int32_t homes, std::int32_t jobs, Zone zone) const {
    // Zones past the fourth slot use the rate of the fourth, which keeps the index inside per_job.
    const std::size_t z = std::min<std::size_t>(slot(zone), 3);
    return static_cast<std::int64_t>(
        std::ceil(static_cast<double>(homes) * per_home + static_cast<double>(jobs) * static_cast<double>(per_job[z])));
}

std::int64_t CityPower::building_demand(const CityBuildings& buildings, std::int32_t row) const {
    const auto r = static_cast<std::size_t>(row);
    return demand_of(buildings.homes[r], buildings.jobs[r], buildings.zone[r]);
}

double CityPower::upkeep(const City* /*city*/) const {
    double sum = 0.0;
    for (const std::int32_t t : plant_type) sum += types[static_cast<std::size_t>(t)].upkeep;
    // Lines cost by their straight length between the ends, however many pylons they have.
    if (line_kind) {
        double length = 0.0;
        for (std::size_t r = 0; r < line_ids.size(); ++r) length += glm::distance(line_a[r], line_b[r]);
        sum += length * line_kind->upkeep_per_m;
    }
    return sum;
}

// Includes the summary of unconnected buildings, so demand can exceed what the plants were asked
// for even when no grid is short.
CityPower::Totals CityPower::totals() const {
    Totals t;
    for (const Grid& g : grids_) {
        t.supply += g.supply;
        t.demand += g.demand;
        t.served += g.served;
        t.buildings += g.buildings;
        t.unpowered += g.unpowered;
    }
    return t;
}

// ---------------------------------------------------------------- the solve

std::int64_t CityPower::interval(const City& city) {
    return SOLVE_EVERY + static_cast<std::int64_t>(city.buildings.count()) / SOLVE_SLICE;
}

// Does at most one step of work and returns whether it did. A running job goes first. A new one
// needs a change, and must wait for a tick that is a multiple of the interval, except for the very
// first solve, which starts at once.
bool CityPower::tick(City& city) {
    if (job_) {
        step(city, false);
        return true;
    }
    if (solved_once_ && !dirty_) return false;
    if (solved_once_ && city.tick_count % interval(city) != 0) return false;
    start(city);
    step(city, false);
    return true;
}

// Solves to the end before returning. start replaces a job still under way, so the result rests on
// the city as it is now.
void CityPower::solve(City& city) {
    start(city);
    step(city, true);
}

void CityPower::start(City& city) {
    // Cleared at the start and not at the end: an edit made while the job runs sets it again and
    // so leads to another solve.
    dirty_ = false;
    solved_once_ = true;
    ++solves_;
    job_ = std::make_unique<Job>();
    const CityBuildings& b = city.buildings;
    job_->ids = b.ids;
    job_->homes = b.homes;
    job_->jobs = b.jobs;
    job_->zone = b.zone;
    job_->centre = b.centre;
    job_->demand.assign(b.count(), 0);
    job_->on.assign(b.count(), 0);
    job_->field = city.fields.index(FIELD);
}

void CityPower::step(City& city, bool whole) {
    // A city that fits in one row slice is solved in a single call. Larger ones do one slice or
    // phase per call: with 2.5 slices of rows, the grids take one call, the rows three, the serve
    // one, and the draw follows.
    whole = whole || job_->ids.size() <= ROW_SLICE;
    const std::size_t n = job_->ids.size();
    do {
        Job& j = *job_;
        switch (j.phase) {
            case 0:
                phase_grids(city);
                j.phase = 1;
                break;
            case 1:
                phase_rows(city, whole ? n : std::min(n, j.cursor + ROW_SLICE));
                // An empty city passes this test at once, since cursor and n are both 0.
                if (j.cursor >= n) {
                    j.phase = 2;
                    j.cursor = 0;
                }
                break;
            case 2:
                phase_serve(city);
                j.phase = 3;
                break;
            default:
                phase_draw(city, whole ? n : std::min(n, j.cursor + DRAW_SLICE));
                if (j.cursor >= n) {
                    // The index is tested again at the end because the job kept it over several
                    // ticks. The discs are moved out of the job, which is about to go, and stay
                    // next to the painting they made.
                    if (j.field >= 0 && j.field < city.fields.count()) {
                        city.fields.sync_coverage(j.field);
                        drawn_ = std::make_unique<Drawn>(Drawn{.field = j.field,
                                                              .plants = std::move(j.plants),
                                                              .points = std::move(j.points),
                                                              .values = std::move(j.values),
                                                              .painting = city.fields.sources_snapshot(j.field)});
                    } else {
                        drawn_.reset();
                    }
                    // The results replace the old ones together, so ids, rows and on flags come
                    // from the same solve. solved_rows_ indexes into solved_on_, so neither may
                    // change alone.
                    solved_rows_ = std::move(j.rows);
                    solved_ids_ = std::move(j.ids);
                    solved_on_ = std::move(j.on);
                    grids_ = std::move(j.summaries);
                    // The job is gone before the signal goes out, so a listener that starts a new
                    // solve does not collide with this one. j dangles from here on, hence the
                    // return.
                    job_.reset();
                    solved.emit();
                    return;
                }
                break;
        }
    } while (whole);
}

// Finds the node through which something at p joins the road network, or an empty id when no road
// lies within reach. After the sort, the test with <= gives a tie to the highest id.
knotwork::NodeId CityPower::road_node(const City& city, glm::dvec2 p, double reach) {
    std::vector<knotwork::SegmentId> near = city.segments_near(p, reach);
    std::sort(near.begin(), near.end());
    knotwork::SegmentId road;
    double best = std::numeric_limits<double>::infinity();
    for (const knotwork::SegmentId id : near) {
        const double d = RoadSnapper::distance_to_line(city.segment_line(id), p);
        if (d <= reach && d <= best) {
            best = d;
            road = id;
        }
    }
    if (road == knotwork::SegmentId::none()) return {};
    const std::vector<knotwork::NodeId> ends = city.segment_ends(road);
    // Either end would do, because phase_grids joins the two ends of a segment.
    return ends.empty() ? knotwork::NodeId{} : ends.front();
}

// Builds the connected sets with a union-find over road nodes, plants and line ends. Roads carry
// power as well as lines do, so a plant feeds whatever its road network reaches. All joins come
// before the first find, because a join can change the root of a set.
void CityPower::phase_grids(City& city) {
    Job& j = *job_;
    UnionFind sets;
    const std::vector<knotwork::NodeId>& nodes = city.node_ids();
    sets.reserve(nodes.size() + plant_ids.size() + 2 * line_ids.size());
    absl::flat_hash_map<knotwork::NodeId, std::uint32_t> element;
    element.reserve(nodes.size());
    for (const knotwork::NodeId node : nodes) element.emplace(node, sets.add());
    const auto node_element = [&element](knotwork::NodeId node) -> std::optional<std::uint32_t> {
        const auto it = element.find(node);
        return it == element.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    };
    for (const knotwork::SegmentId s : city.segment_ids()) {
        const CityRoadIndex::Segment* ends = city.roads().segment(s);
        if (ends == nullptr) continue;
        const std::optional<std::uint32_t> a = node_element(ends->a);
        const std::optional<std::uint32_t> b = node_element(ends->b);
        if (a && b) (void)sets.join(*a, *b);
    }
    std::vector<std::uint32_t> plant_element(plant_ids.size());
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        // A plant gets an element even with no road near, so it can still feed the network through
        // a line.
        plant_element[r] = sets.add();
        const Type& t = types[static_cast<std::size_t>(plant_type[r])];
        if (const std::optional<std::uint32_t> e = node_element(road_node(city, plant_centre[r], t.size.y / 2.0 + PLANT_REACH))) {
            (void)sets.join(plant_element[r], *e);
        }
    }
    // Line ends chain to ends recorded before them.
    std::vector<std::pair<glm::dvec2, std::uint32_t>> ends;
    // Gives the element for a line end, reusing the first recorded end within LINE_REACH. A reused
    // end is not recorded itself, so closeness does not add up: of ends at 0, 0.9 and 1.8 times
    // the reach, the third is too far from the first and gets its own element. Lines that cross
    // between their ends are not joined.
    const auto end_at = [&](glm::dvec2 p) {
        std::optional<std::uint32_t> e;
        for (const auto& [q, qe] : ends) {
            if (glm::distance(p, q) <= LINE_REACH) {
                e = qe;
                break;
            }
        }
        if (!e) {
            e = sets.add();
            ends.emplace_back(p, *e);
        }
        for (std::size_t r = 0; r < plant_ids.size(); ++r) {
            const glm::dvec2 size = types[static_cast<std::size_t>(plant_type[r])].size;
            // The plant is grown by LINE_REACH on each side, so a line may end just beside it. The
            // loop does not stop at a hit: an end near two plants links them.
            if (CityPlots::overlap(plant_centre[r], plant_front[r], size + 2.0 * LINE_REACH, p, {0.0, 1.0}, {0.1, 0.1})) {
                (void)sets.join(*e, plant_element[r]);
            }
        }
        if (const std::optional<std::uint32_t> n = node_element(road_node(city, p, LINE_REACH))) (void)sets.join(*e, *n);
        return *e;
    };
    for (std::size_t r = 0; r < line_ids.size(); ++r) {
        const std::uint32_t a = end_at(line_a[r]);
        const std::uint32_t b = end_at(line_b[r]);
        (void)sets.join(a, b);
    }
    // Numbers the sets that hold a plant, in the order of their first plant row. Sets without a
    // plant get no number.
    absl::flat_hash_map<std::uint32_t, std::int32_t> root_grid;
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        const std::uint32_t root = sets.find(plant_element[r]);
        // The candidate index is the size of grids before the append below, so it is right exactly
        // when the entry is new.
        auto [it, fresh] = root_grid.try_emplace(root, static_cast<std::int32_t>(j.grids.size()));
        if (fresh) j.grids.emplace_back();
        Job::Work& g = j.grids[static_cast<std::size_t>(it->second)];
        g.supply += types[static_cast<std::size_t>(plant_type[r])].output;
        g.plants.push_back(plant_centre[r]);
    }
    j.node_grid.reserve(nodes.size());
    for (const knotwork::NodeId node : nodes) {
        const auto it = root_grid.find(sets.find(element.at(node)));
        j.node_grid.emplace(node, it == root_grid.end() ? -1 : it->second);
    }
}

// Works out the demand of the rows from cursor up to end and puts each on the grid of its road
// node.
void CityPower::phase_rows(City& city, std::size_t end) {
    Job& j = *job_;
    // A row the table still holds under the same id reads the kept column.
    const std::vector<knotwork::NodeId>& nodes = city.building_nodes();
    const std::vector<BuildingId>& now = city.buildings.ids;
    for (std::size_t r = j.cursor; r < end; ++r) {
        const std::int64_t want = demand_of(j.homes[r], j.jobs[r], j.zone[r]);
        j.demand[r] = want;
        // Rows can shift while the job runs. If the id no longer matches, the node column
        // describes another building, so the node is looked up by id.
        const knotwork::NodeId node = r < now.size() && now[r] == j.ids[r] ? nodes[r] : city.building_node(j.ids[r]);
        const auto it = node == knotwork::NodeId{} ? j.node_grid.end() : j.node_grid.find(node);
        // A grid whose plants give no output counts as no grid: its buildings go to the
        // unconnected, and its own demand stays 0.
        if (it == j.node_grid.end() || it->second < 0 || j.grids[static_cast<std::size_t>(it->second)].supply <= 0) {
            ++j.unconnected;
            j.unconnected_demand += want;
            continue;
        }
        Job::Work& g = j.grids[static_cast<std::size_t>(it->second)];
        g.demand += want;
        g.rows.push_back(static_cast<std::uint32_t>(r));
    }
    j.cursor = end;
}

// Packs the order of service into one number, smallest first: priority on top, then distance in
// whole metres, then place. Priority 2 at 12.7 metres has rank 5 and 12 metres. It comes before
// priority 1 at 3 metres, which has rank 6.
std::optional<std::uint64_t> CityPower::sort_key(std::int32_t priority, double distance, std::uint64_t place) {
    // A grid of more buildings than the key's row field holds cannot be
    // ordered: the caller refuses it.
    QUARROW_CHECK(place < KEY_ROWS);
    if (place >= KEY_ROWS) return std::nullopt;
    const auto rank = static_cast<std::uint64_t>(7 - std::clamp(priority, 0, 7));
    // The fraction is dropped, so buildings within the same metre fall back to their place. The
    // cap keeps distance in its own bits: KEY_FAR must fit between KEY_ROW_BITS and bit 52, or it
    // would spill into the rank.
    const std::uint64_t metres =
        distance >= static_cast<double>(KEY_FAR) ? KEY_FAR : static_cast<std::uint64_t>(std::max(0.0, distance));
    return (rank << 52) | (metres << KEY_ROW_BITS) | place;
}

// Shares out each grid's supply. A grid with enough lights all its buildings without sorting. A
// short one serves them by sort_key until the next in line does not fit.
void CityPower::phase_serve(City& city) {
    Job& j = *job_;
    std::vector<std::uint64_t> keys;
    for (const Job::Work& g : j.grids) {
        Grid out{.supply = g.supply,
                 .demand = g.demand,
                 .served = 0,
                 .buildings = static_cast<std::int64_t>(g.rows.size()),
                 .unpowered = 0,
                 .plants = static_cast<std::int64_t>(g.plants.size())};
        if (g.demand <= g.supply) {
            for (const std::uint32_t r : g.rows) j.on[r] = 1;
            out.served = g.demand;
        } else if (g.rows.size() > KEY_ROWS) {
            QUARROW_CHECK(g.rows.size() <= KEY_ROWS);
            engine::Log::error("Power: a grid of %zu buildings is more than the solve can order; it stays dark",
                               g.rows.size());
            out.unpowered = out.buildings;
        } else {
            keys.clear();
            keys.reserve(g.rows.size());
            for (std::size_t k = 0; k < g.rows.size(); ++k) {
                const std::uint32_t r = g.rows[k];
                const glm::dvec2 c = dv(j.centre[r]);
                // Distance is straight to the closest plant of the same grid, not along the roads.
                // A grid has at least one plant, so this does not stay infinite.
                double nearest = std::numeric_limits<double>::infinity();
                for (const glm::dvec2 p : g.plants) nearest = std::min(nearest, glm::distance(c, p));
                // The dereference relies on the size test above: k is below the row count, which
                // is at most KEY_ROWS here.
                keys.push_back(*sort_key(priority[std::min<std::size_t>(slot(j.zone[r]), 3)], nearest, k));
            }
            std::sort(keys.begin(), keys.end());
            std::int64_t left = g.supply;
            std::size_t k = 0;
            for (; k < keys.size(); ++k) {
                // The low bits of the key hold the place in g.rows, not the row itself. The mask
                // works because KEY_ROWS is a power of two.
                const std::uint32_t r = g.rows[static_cast<std::size_t>(keys[k] & (KEY_ROWS - 1))];
                // Stops at the first building that does not fit and does not look for smaller ones
                // behind it. With supply 10 and demands 4, 5, 3, 1 in order, the first two are
                // served, 1 is left over, and the last two stay dark.
                if (j.demand[r] > left) break;
                left -= j.demand[r];
                j.on[r] = 1;
            }
            out.served = g.supply - left;
            out.unpowered = static_cast<std::int64_t>(keys.size() - k);
        }
        j.summaries.push_back(out);
    }
    if (j.unconnected > 0) {
        j.summaries.push_back({.supply = 0,
                               .demand = j.unconnected_demand,
                               .served = 0,
                               .buildings = j.unconnected,
                               .unpowered = j.unconnected,
                               .plants = 0});
    }
    // The order matters: start_from_drawn compares j.plants with the last ones and reads j.on and
    // j.needed, so these must be ready first. Plants are drawn here only if the old painting could
    // not be reused.
    if (j.field >= 0 && j.field < city.fields.count()) {
        j.plants.reserve(plant_ids.size());
        for (std::size_t r = 0; r < plant_ids.size(); ++r) {
            j.plants.emplace_back(plant_centre[r], half_diagonal(types[static_cast<std::size_t>(plant_type[r])].size));
        }
        j.needed = required(city);
        j.from_drawn = start_from_drawn(city);
        if (!j.from_drawn) draw_plants(city);
    }
}

// Tries to reuse the last painting, which works if this solve just adds discs. It returns false,
// with the field untouched, if a plant changed or an old disc is missing or has another value.
bool CityPower::start_from_drawn(City& city) {
    Job& j = *job_;
    if (!drawn_ || drawn_->field != j.field || drawn_->plants != j.plants) return false;
    const Drawn& d = *drawn_;
    // The last discs must come in the same order among this solve's.
    const std::size_t n = j.ids.size();
    j.fresh.assign(n, 0);
    std::size_t m = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const std::int32_t v = j.on[r] != 0 ? FIELD_ON : j.needed ? FIELD_OFF : 0;
        if (v == 0) continue;
        const glm::dvec2 c = dv(j.centre[r]);
        // Walks the old discs in step with the new rows. If A and B were drawn and now A, X, B are
        // due, A and B match and X is marked fresh. If B has gone from on to off, m stops at 1 and
        // the reuse is refused.
        if (m < d.points.size() && d.points[m] == c && d.values[m] == v) {
            ++m;
        } else {
            j.fresh[r] = 1;
        }
    }
    if (m != d.points.size()) return false;
    city.fields.set_sources(j.field, d.painting);
    return true;
}

// Starts the field afresh with the plants' own discs. It must run before the buildings are
// stamped, since it clears what is there.
void CityPower::draw_plants(City& city) {
    Job& j = *job_;
    city.fields.clear_sources(j.field, false);
    for (const auto& [centre, radius] : j.plants) city.fields.stamp(j.field, centre, radius, FIELD_ON);
}

void CityPower::phase_draw(City& city, std::size_t end) {
    Job& j = *job_;
    // Read again for each slice, because the unlock can change between ticks while the draw is
    // under way.
    const bool needed = required(city);
    const bool field = j.field >= 0 && j.field < city.fields.count();
    if (j.from_drawn && needed != j.needed) {
        // Power came to be required, or stopped being, during the draw: the
        // painting is drawn again as the slices before this one drew it.
        j.from_drawn = false;
        if (field) {
            draw_plants(city);
            // j.points holds just the discs of earlier slices at this point. The rows of this
            // slice are added below, so none is missed.
            city.fields.stamps(j.field, j.points, j.values, FIELD_RADIUS);
        }
    }
    std::vector<glm::dvec2> points;
    std::vector<std::int32_t> values;
    if (j.cursor == 0) {
        j.rows.reserve(j.ids.size());
        j.points.reserve(j.ids.size());
        j.values.reserve(j.ids.size());
    }
    for (std::size_t r = j.cursor; r < end; ++r) {
        j.rows.emplace(j.ids[r].value(), static_cast<std::int32_t>(r));
        // A dark building is marked only when power is required. Before that it gets the value 0
        // and no disc.
        const std::int32_t v = j.on[r] != 0 ? FIELD_ON : needed ? FIELD_OFF : 0;
        if (v == 0) continue;
        const glm::dvec2 c = dv(j.centre[r]);
        j.points.push_back(c);
        j.values.push_back(v);
        // The disc is already in the reused painting, so it is recorded but not stamped. j.points
        // still needs the full list, because it becomes the drawn_ that the next solve compares
        // against.
        if (j.from_drawn && j.fresh[r] == 0) continue;
        points.push_back(c);
        values.push_back(v);
    }
    if (field) city.fields.stamps(j.field, points, values, FIELD_RADIUS);
    j.cursor = end;
}

// ---------------------------------------------------------------- save

Json CityPower::to_dict() const {
    Json plants = Json::array();
    for (std::size_t r = 0; r < plant_ids.size(); ++r) {
        const std::string& id = types[static_cast<std::size_t>(plant_type[r])].id;
        // Drops the prefix and its dot, which read_rows puts back.
        std::string data_id = id.substr(PREFIX.size() + 1);
        data_id = data_id.substr(0, data_id.find('.'));
        plants.push_back(Json::array({plant_ids[r], std::move(data_id), CitySave::fx(plant_centre[r].x),
                                      CitySave::fx(plant_centre[r].y), CitySave::fx(plant_front[r].x),
                                      CitySave::fx(plant_front[r].y)}));
    }
    Json lines = Json::array();
    for (std::size_t r = 0; r < line_ids.size(); ++r) {
        lines.push_back(Json::array({line_ids[r], CitySave::fx(line_a[r].x), CitySave::fx(line_a[r].y),
                                     CitySave::fx(line_b[r].x), CitySave::fx(line_b[r].y)}));
    }
    return Json{{"layout", LAYOUT}, {"next_id", next_id}, {"plants", std::move(plants)}, {"lines", std::move(lines)}};
}

// Adds the saved rows to into, with kinds looked up in the types of this store. False means the
// save cannot be used, and into may then be partly filled, so the caller must drop or clear it.
bool CityPower::read_rows(const Json& d, CityPower& into) const {
    if (!d.is_object()) return false;
    const Json* layout = find_member(d, "layout");
    // A missing layout reads as 0, while one that is not a whole number matches nothing and is
    // refused.
    if ((layout != nullptr ? engine::whole_number(*layout) : std::optional<std::int64_t>(0)) != LAYOUT) return false;
    const Json* next = find_member(d, "next_id");
    const std::optional<std::int64_t> saved_next = next != nullptr ? engine::whole_number(*next) : std::nullopt;
    if (!saved_next) return false;
    static const Json NONE = Json::array();
    const Json* plants = find_member(d, "plants");
    const Json* lines = find_member(d, "lines");
    // A missing list counts as empty, but one that is present and not an array is an error.
    if (plants == nullptr) plants = &NONE;
    if (lines == nullptr) lines = &NONE;
    if (!plants->is_array() || !lines->is_array()) return false;
    std::int64_t last = 0;
    for (const Json& row : *plants) {
        if (!row.is_array() || row.size() != 6 || !row[1].is_string()) return false;
        const std::optional<std::int64_t> id = engine::whole_number(row[0]);
        const std::optional<std::vector<std::int64_t>> pos = wholes(row, 2);
        if (!id || !pos || *id < 1) return false;
        // Counted before the kind is looked up, so the id of a plant that is left out is not given
        // to something new.
        last = std::max(last, *id);
        const std::string kind = std::string(PREFIX) + "." + row[1].get<std::string>();
        const std::int32_t t = type_index(kind);
        if (t < 0) {
            // A kind the data no longer has: the rest of the city still loads.
            engine::Log::warning("Power: a saved plant of the unknown kind %s is left out", kind.c_str());
            continue;
        }
        into.plant_ids.push_back(*id);
        into.plant_type.push_back(t);
        into.plant_centre.emplace_back(CitySave::unfx((*pos)[0]), CitySave::unfx((*pos)[1]));
        into.plant_front.push_back(unit_front({CitySave::unfx((*pos)[2]), CitySave::unfx((*pos)[3])}));
    }
    for (const Json& row : *lines) {
        if (!row.is_array() || row.size() != 5) return false;
        const std::optional<std::vector<std::int64_t>> v = wholes(row, 0);
        if (!v || (*v)[0] < 1) return false;
        last = std::max(last, (*v)[0]);
        into.line_ids.push_back((*v)[0]);
        into.line_a.emplace_back(CitySave::unfx((*v)[1]), CitySave::unfx((*v)[2]));
        into.line_b.emplace_back(CitySave::unfx((*v)[3]), CitySave::unfx((*v)[4]));
    }
    // Guards against a saved counter that lags behind the rows: with next_id 5 and a highest id of
    // 9, the next one is 10.
    into.next_id = std::max(*saved_next, last + 1);
    return true;
}

// Returns null when the data cannot be read. The new store both looks up the kinds and receives
// the rows.
std::unique_ptr<CityPower> CityPower::from_dict(const Json& d) {
    auto out = std::make_unique<CityPower>();
    if (!out->read_rows(d, *out)) return nullptr;
    return out;
}

// Replaces the rows with those of another store. from.plant_type must index into the types of
// kinds_of, which is from itself in load_from but this store in restore. A plant whose kind is
// unknown here is dropped. dirty_ is left to the caller.
void CityPower::take_rows(const CityPower& from, const CityPower& kinds_of) {
    plant_ids.clear();
    plant_type.clear();
    plant_centre.clear();
    plant_front.clear();
    for (std::size_t r = 0; r < from.plant_ids.size(); ++r) {
        // The kinds are matched by id: the other store may read other data.
        const std::int32_t t = type_index(kinds_of.types[static_cast<std::size_t>(from.plant_type[r])].id);
        if (t < 0) continue;
        plant_ids.push_back(from.plant_ids[r]);
        plant_type.push_back(t);
        plant_centre.push_back(from.plant_centre[r]);
        plant_front.push_back(from.plant_front[r]);
    }
    line_ids = from.line_ids;
    line_a = from.line_a;
    line_b = from.line_b;
    next_id = from.next_id;
}

void CityPower::load_from(const CityPower& other) {
    take_rows(other, other);
    dirty_ = true;
}

// Removes the placed rows and starts ids from 1 again, but keeps the kinds, the rates and the
// results of the last solve. Dropping drawn_ makes the next solve paint its field from scratch.
void CityPower::clear() {
    plant_ids.clear();
    plant_type.clear();
    plant_centre.clear();
    plant_front.clear();
    line_ids.clear();
    line_a.clear();
    line_b.clear();
    next_id = 1;
    dirty_ = true;
    drawn_.reset();
}

}  // namespace quarrow
