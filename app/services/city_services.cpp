/*
 * Turns a data list of services and facility kinds, and the facilities standing in the city, into
 * a coverage level of 0 to 255 per service and road node. Edits and road changes set stale flags;
 * refresh then works from facility reaches to serving lists per node, to levels, to the painted
 * coverage fields. step_load sums the homes and jobs a facility serves, and commit_loads turns
 * overload into a lower strength that the next refresh carries into the levels. bind gives the
 * services loaded at that time their fields and budget lines, so the data has to be set before it.
 */
#include "app/services/city_services.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <mutex>
#include <limits>
#include <set>
#include <span>

#include <glm/common.hpp>

#include "app/city/city.hpp"
#include "app/city/kinds/plan_boxes.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/economy/city_budget.hpp"
#include "app/fields/city_fields.hpp"
#include "app/utilities/facility_data.hpp"
#include "app/utilities/facility_site.hpp"
#include "engine/core/check.hpp"
#include "engine/core/data_file.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"
#include "engine/core/rng.hpp"

namespace quarrow {
namespace {

using Json = CityServices::Json;
using engine::find_member;

std::string text_of(const Json& d, std::string_view key) { return FacilityData::text(d, key); }
bool is_text(const Json& d, std::string_view key) { return FacilityData::is_text(d, key); }
constexpr double NUMBER_BOUND = FacilityData::NUMBER_BOUND;

// The names a service must not take: its id names its coverage field and its
// budget line, so an id that is a standard field's (the field would be taken
// over and painted with coverage) or another budget line's is refused.
const std::set<std::string, std::less<>>& taken_names() {
    // Built on the first call and shared after that: a static local is initialised once, even with
    // several threads calling. The lists may repeat one another's names, and the set keeps a
    // single copy.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        const CityFields standard = CityFields::standard();
        for (int i = 0; i < standard.count(); ++i) out.insert(standard.def(i).name);
        for (const std::string_view line : CityBudget::INCOME) out.emplace(line);
        for (const std::string_view line : CityBudget::EXPENSES) out.emplace(line);
        for (const auto& [line, label] : CityBudget::LINE_NAMES) out.emplace(line);
        // The water works' own lines (the water and sewage store).
        out.emplace("water");
        out.emplace("sewage");
        return out;
    }();
    return names;
}

bool is_number_at_least(const Json* v, double least) { return FacilityData::at_least(v, least); }

// Returns an empty string for a good service, otherwise the reason. The id goes into seen, which
// refuses a second service of that id and later tells check_kind which services a kind may name.
// An empty id would clash with add_problem, which reads an empty service id as no service at all.
std::string check_service(const Json& s, std::set<std::string, std::less<>>& seen) {
    if (!s.is_object() || !is_text(s, "id") || !is_text(s, "name")) return "bad service";
    const std::string id = text_of(s, "id");
    if (id.empty() || id.find('.') != std::string::npos || taken_names().contains(id)) return "bad service";
    if (!seen.insert(id).second) return "bad service";
    const Json* colors = find_member(s, "colors");
    if (colors == nullptr || !colors->is_array() || colors->size() != 3) return "bad service";
    for (const Json& c : *colors) {
        if (!CityServices::parse_color(c)) return "bad service";
    }
    // The id is known to be good by now, so the reasons from here on can name it. happy has to be
    // present and within 0 to 255, while land may be left out.
    const Json* happy = find_member(s, "happy");
    const std::optional<double> h = happy != nullptr ? engine::real_number(*happy) : std::nullopt;
    if (!h || *h < 0.0 || *h > 255.0) return "bad happy in " + id;
    const Json* land = find_member(s, "land");
    if (land != nullptr && !is_number_at_least(land, 0.0)) return "bad land in " + id;
    return {};
}

// Needs the ids of the whole service list, since a kind naming a service outside it is refused.
// That refusal lets set_data store the result of service_index without testing for -1. An unlisted
// vehicle word is refused too; vehicle_class would otherwise quietly turn it into SERVICE.
std::string check_kind(const Json& k, std::set<std::string, std::less<>>& seen,
                       const std::set<std::string, std::less<>>& services) {
    if (!k.is_object() || !is_text(k, "id") || !is_text(k, "name")) return "bad kind";
    const std::string id = text_of(k, "id");
    if (!seen.insert(id).second) return "bad kind";
    if (!is_text(k, "service") || !services.contains(text_of(k, "service"))) return "bad kind";
    const std::string vehicle = text_of(k, "vehicle");
    if (std::find(CityServices::VEHICLES.begin(), CityServices::VEHICLES.end(), vehicle) ==
        CityServices::VEHICLES.end()) {
        return "bad kind";
    }
    // A lot is a box with a frontage and a depth, both more than nothing.
    const Json* size = find_member(k, "size");
    if (size == nullptr || !size->is_array() || size->size() != 2) return "bad kind";
    for (const Json& e : *size) {
        const std::optional<double> r = engine::real_number(e);
        if (!r || *r <= 0.0 || *r > NUMBER_BOUND) return "bad kind";
    }
    const Json* color = find_member(k, "color");
    if (color != nullptr && !CityServices::parse_color(*color)) return "bad kind";
    for (const char* key : {"cost", "upkeep", "capacity", "range", "height"}) {
        if (!is_number_at_least(find_member(k, key), 0.0)) return std::string("bad ") + key + " in " + id;
    }
    // Zero passes the test for at least 0 above but is refused here: level_of divides the distance
    // by the range, and a range of 0 would leave it no usable level.
    if (!(FacilityData::real(find_member(k, "range")) > 0.0)) return "bad range in " + id;
    const Json* noise = find_member(k, "noise");
    if (noise != nullptr && !engine::real_number(*noise)) return "bad noise in " + id;
    const Json* trees = find_member(k, "trees");
    // tree_spots makes one spot per tree when the footprints are asked for, so the bound also
    // limits that work.
    if (trees != nullptr && (!is_number_at_least(trees, 0.0) || FacilityData::real(trees) > CityServices::MAX_TREES)) {
        return "bad trees in " + id;
    }
    for (const char* key : {"store", "burn", "collect"}) {
        const Json* v = find_member(k, key);
        if (v != nullptr && !is_number_at_least(v, 0.0)) return std::string("bad ") + key + " in " + id;
    }
    return {};
}

// Services are checked before kinds, because the ids gathered from the first list decide which
// kinds are good. The number of kinds is bounded, as a facility row keeps its kind's number in one
// byte. The first fault ends the check, and its text is what the caller gets.
std::string check_lists(const Json& d) {
    const Json* services = find_member(d, "services");
    const Json* kinds = find_member(d, "kinds");
    if (services == nullptr || !services->is_array() || kinds == nullptr || !kinds->is_array() ||
        kinds->size() > static_cast<std::size_t>(CityServices::MAX_KINDS)) {
        return "bad services or kinds";
    }
    std::set<std::string, std::less<>> service_ids;
    for (const Json& s : *services) {
        if (std::string why = check_service(s, service_ids); !why.empty()) return why;
    }
    std::set<std::string, std::less<>> kind_ids;
    for (const Json& k : *kinds) {
        if (std::string why = check_kind(k, kind_ids, service_ids); !why.empty()) return why;
    }
    return {};
}

// One set of rules serves loading, parsing and checking, so data handed in by a caller meets the
// same tests as the default file.
engine::DataFile::Rules data_rules() {
    engine::DataFile::Rules rules;
    rules.format = engine::DataFile::Format{CityServices::FORMAT, CityServices::VERSION};
    rules.check = check_lists;
    rules.defaults = CityServices::empty_data();
    return rules;
}

// Guards data_file, which is written once inside default_data and only read after that.
std::once_flag data_read;
Json data_file;

// The axis along a facility's frontage.
glm::dvec2 frontage_axis(glm::dvec2 front) { return {-front.y, front.x}; }

}  // namespace

// ---------------------------------------------------------------- data

CityServices::CityServices(const Json& data) { set_data(data.is_object() && !data.empty() ? data : default_data()); }

CityServices::~CityServices() = default;

// Passes check_lists as it stands, because both lists are present, though empty. set_data depends
// on this when it falls back here, since it dereferences the two lists without testing them.
Json CityServices::empty_data() {
    return Json{{"format", FORMAT}, {"version", VERSION}, {"services", Json::array()}, {"kinds", Json::array()}};
}

// The first call reads the file; a second thread arriving meanwhile waits in call_once until
// data_file is filled. Later calls hand out the same object, so a file edited while the program
// runs is not read again.
const Json& CityServices::default_data() {
    std::call_once(data_read, [] { data_file = FacilityData::load(PATH, data_rules()); });
    return data_file;
}

Json CityServices::parse_data(std::string_view text, std::string_view path) {
    return FacilityData::parse(text, path, data_rules());
}

std::string CityServices::check_data(const Json& d) { return FacilityData::check(d, data_rules()); }

// A word other than car or lorry falls through to SERVICE. For loaded data check_kind has already
// limited the words to VEHICLES.
knotwork::VehicleClass CityServices::vehicle_class(std::string_view word) {
    if (word == "car") return knotwork::VehicleClass::CAR;
    if (word == "lorry") return knotwork::VehicleClass::LORRY;
    return knotwork::VehicleClass::SERVICE;
}

std::optional<CityServices::Color> CityServices::parse_color(const Json& v) { return FacilityData::color(v); }

std::string CityServices::color_text(Color c) { return FacilityData::color_text(c); }

// Replaces services and kinds as a whole and marks what is derived from them stale. Facility rows
// stay, with their kind numbers now indexing the new defs. The choice below mixes a named object
// with a temporary, so d is a copy in both cases, kept alive by the const reference to the end of
// the method.
void CityServices::set_data(const Json& given) {
    // Data that fails its check never half-loads: nothing stands in for it.
    const Json& d = check_data(given).empty() ? given : empty_data();
    // The registrations outlive the data: a school service of the same id
    // keeps its pupil test and every problem finds its service again.
    std::vector<std::pair<std::string, std::pair<PupilTest, PupilRows>>> pupil_tests;
    // The tests are moved out before services is cleared, and they go by name because a service's
    // number may differ in the new data.
    for (Service& s : services) {
        if (s.pupils) pupil_tests.emplace_back(s.name, std::pair{std::move(s.pupils), std::move(s.pupil_rows)});
    }
    services.clear();
    defs.clear();
    // The list pointers and the service colours are dereferenced untested: either check_data has
    // found them present and well formed, or d is the empty data and there is nothing to loop
    // over.
    for (const Json& s : *find_member(d, "services")) {
        Service row;
        row.name = text_of(s, "id");
        row.label = text_of(s, "name");
        const Json& colors = *find_member(s, "colors");
        for (std::size_t i = 0; i < 3; ++i) row.colors[i] = *parse_color(colors[i]);
        row.happy = FacilityData::whole(find_member(s, "happy"));
        row.land = FacilityData::whole(find_member(s, "land"));
        services.push_back(std::move(row));
    }
    for (const Json& k : *find_member(d, "kinds")) {
        Kind row;
        row.name = text_of(k, "id");
        // The services are in place by now, so the number found is a real index. service_of and
        // commit_loads rely on that and index services with it directly.
        row.service = service_index(text_of(k, "service"));
        row.label = text_of(k, "name");
        row.short_label = is_text(k, "short") ? text_of(k, "short") : row.label;
        row.unlock = text_of(k, "unlock");
        row.cost = FacilityData::whole(find_member(k, "cost"));
        row.upkeep = FacilityData::real(find_member(k, "upkeep"));
        row.capacity = FacilityData::whole(find_member(k, "capacity"));
        row.range = FacilityData::real(find_member(k, "range"), 1.0);
        row.vehicle = vehicle_class(text_of(k, "vehicle"));
        const Json& size = *find_member(k, "size");
        row.size = {FacilityData::real(&size[0], 1.0), FacilityData::real(&size[1], 1.0)};
        row.height = FacilityData::real(find_member(k, "height"));
        if (const Json* c = find_member(k, "color")) row.color = parse_color(*c).value_or(DEFAULT_COLOR);
        row.noise = FacilityData::whole(find_member(k, "noise"));
        row.trees = FacilityData::whole(find_member(k, "trees"));
        row.store = FacilityData::whole(find_member(k, "store"));
        row.burn = FacilityData::whole(find_member(k, "burn"));
        row.collect = FacilityData::whole(find_member(k, "collect"));
        defs.push_back(std::move(row));
    }
    // A test whose service is missing from the new data is dropped; the others go back under the
    // service's new number.
    for (auto& [id, forms] : pupil_tests) {
        const std::int32_t s = service_index(id);
        if (s < 0) continue;
        services[static_cast<std::size_t>(s)].pupils = std::move(forms.first);
        services[static_cast<std::size_t>(s)].pupil_rows = std::move(forms.second);
    }
    // A problem holds both the id and the number of its service. The id survives new data and the
    // number is looked up from it again; -1 stands for no service as well as for one the data
    // lacks.
    for (Problem& p : problems_) p.service = p.service_id.empty() ? -1 : service_index(p.service_id);
    // Both tables get one empty map per service, so that a service's number indexes them. rework_
    // below makes the next refresh list the reaches and paint the fields from nothing, since an
    // old service number may now mean another service.
    serving_.assign(services.size(), {});
    levels_.assign(services.size(), {});
    node_levels_stale_ = true;
    column_names_.clear();
    serving_stale_ = true;
    levels_stale_ = true;
    rework_ = true;
}

// Ties the object to a city through coverage fields, an expense hook per service, the facility
// store and the road signal. The hooks and the signal capture this, so the object must stay alive
// and at its address while the city can call them. A hook holds a service number, not a name, and
// so charges whichever service has that number when it runs.
void CityServices::bind(City& city) {
    city_ = &city;
    add_fields(city.fields);
    for (std::size_t i = 0; i < services.size(); ++i) {
        const auto s = static_cast<std::int32_t>(i);
        (void)city.budget.set_expense_hook(services[i].name,
                                           [this, s](const City& c) { return upkeep_of(c, s); });
        CityBudget::line_names()[services[i].name] = services[i].label;
    }
    city.utilities.add_store(std::string(PREFIX), *this);
    // The handler sets a flag and nothing else, so a burst of road edits costs one new listing at
    // the next refresh.
    on_changed_ = city.changed.connect_scoped([this] { mark_roads_changed(); });
}

// A field that already goes by the service's name is reused as it is, so a second call on the same
// fields adds no duplicates. 255 * FIELD_PER_LEVEL equals the strength redraw_field gives a cone
// at the top level. If no field can be had, the index stays negative and redraw_field skips the
// service.
void CityServices::add_fields(CityFields& fields) {
    for (Service& s : services) {
        s.field = fields.index(s.name);
        if (s.field >= 0) continue;
        s.field = fields.add_field(s.name, s.label, CityFields::COVERAGE, 0, 0, {}, 255 * FIELD_PER_LEVEL, s.colors);
        if (s.field >= 0) fields.set_floor(s.field, 0.05);
    }
}

// ---------------------------------------------------------------- lookups

std::int32_t CityServices::service_index(std::string_view id) const {
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (services[i].name == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t CityServices::kind_index(std::string_view id) const {
    id = FacilityData::local_id(id, PREFIX);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// An id without a row gives a negative number, and the test before the && keeps that from being
// used as an index.
bool CityServices::is_kind(std::int64_t id, std::string_view kind_name) const {
    const std::int32_t r = row(id);
    return r >= 0 && defs[kind[static_cast<std::size_t>(r)]].name == kind_name;
}

bool CityServices::is_garage(const City& /*city*/, std::int64_t building) const {
    return is_kind(building, CityLines::GARAGE);
}

std::string CityServices::service_of(std::string_view id) const {
    // The length is tested before the character, since an id equal to PREFIX alone has none at
    // that place. An id of another store gives an empty string, even where its last part matches a
    // kind here.
    if (!id.starts_with(PREFIX) || id.size() <= PREFIX.size() || id[PREFIX.size()] != '.') return {};
    const std::int32_t k = kind_index(id);
    return k < 0 ? std::string() : services[static_cast<std::size_t>(defs[static_cast<std::size_t>(k)].service)].name;
}

// The ids come grouped by service in data order, and by row within a service, because the rows are
// walked once per service. A facility appears once, as its kind has one service.
std::vector<std::int64_t> CityServices::service_ids() const {
    std::vector<std::int64_t> out;
    out.reserve(ids.size());
    for (std::size_t s = 0; s < services.size(); ++s) {
        for (std::size_t r = 0; r < ids.size(); ++r) {
            if (static_cast<std::size_t>(defs[kind[r]].service) == s) out.push_back(ids[r]);
        }
    }
    return out;
}

// ---------------------------------------------------------------- coverage

std::int32_t CityServices::node_coverage(std::int32_t service, NodeId node) const {
    // Reads the levels as the last refresh left them; coverage is the form that refreshes first. A
    // node missing from the map has level 0, since refresh and relevel_touched store nothing but
    // levels above 0.
    if (service < 0 || static_cast<std::size_t>(service) >= levels_.size()) return 0;
    const auto& levels = levels_[static_cast<std::size_t>(service)];
    const auto it = levels.find(node);
    return it == levels.end() ? 0 : it->second;
}

std::int32_t CityServices::coverage(City& city, std::string_view service_id, std::int64_t building) {
    const std::int32_t s = service_index(service_id);
    // An unknown service or a building without a row gives 0 before anything is refreshed or a
    // node is looked up.
    if (s < 0 || city.buildings.row(BuildingId{building}) < 0) return 0;
    refresh(city);
    return node_coverage(s, city.building_node(BuildingId{building}));
}

// Packs the levels into one byte table and returns the node's run of services.size() bytes,
// indexed by service number. node_level_at_ holds byte offsets, not row numbers: with 3 services
// the first two nodes found start at 3 and 6, so service 1 at the second node is byte 7. Nothing
// is refreshed here, and the pointer lasts until the next rebuild, which raises
// node_levels_serial_.
const std::uint8_t* CityServices::node_levels(NodeId node) {
    const std::size_t width = services.size();
    if (node_levels_stale_) {
        node_level_at_.clear();
        node_level_rows_.assign(width, 0);  // the first row: a node no service reaches
        for (std::size_t s = 0; s < levels_.size() && s < width; ++s) {
            for (const auto& [at, level] : levels_[s]) {
                // The offset is the table's size before it grows, so the resize that follows lays
                // the new row exactly there. A node already met under an earlier service keeps its
                // row and gets one more byte filled.
                const auto [it, added] = node_level_at_.try_emplace(at, static_cast<std::uint32_t>(node_level_rows_.size()));
                if (added) node_level_rows_.resize(node_level_rows_.size() + width, 0);
                node_level_rows_[it->second + s] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
            }
        }
        node_levels_stale_ = false;
        ++node_levels_serial_;
    }
    const auto it = node_level_at_.find(node);
    return node_level_rows_.data() + (it == node_level_at_.end() ? 0 : it->second);
}

// The list runs from the nearest facility to the farthest, equal distances by id, as list() keeps
// it. It is returned by value, so a later refresh cannot change it under the caller.
CityServices::Serving CityServices::serving(City& city, std::int32_t service, NodeId node) {
    if (service < 0 || static_cast<std::size_t>(service) >= serving_.size()) return {};
    refresh(city);
    const auto& lists = serving_[static_cast<std::size_t>(service)];
    const auto it = lists.find(node);
    return it == lists.end() ? Serving{} : it->second;
}

// Strengths below 1 are the ones stored; commit_loads erases an entry that returns to 1, so a
// missing id means full strength.
double CityServices::strength(std::int64_t id) const {
    const auto it = strengths_.find(id);
    return it == strengths_.end() ? 1.0 : it->second;
}

const FacilityReach::Reach& CityServices::reach_of(City& city, std::size_t r) {
    const Kind& k = defs[kind[r]];
    return reach_.of(city, ids[r], {centre[r], front[r], k.size, k.range, k.vehicle});
}

// True for a city without facilities too, as all_of is on an empty range.
bool CityServices::reach_kept() const {
    return std::all_of(ids.begin(), ids.end(), [this](std::int64_t id) { return reach_.kept(id); });
}

// Brings serving lists, levels and painted fields up to date in that order, as each is made from
// the one before. rework_ and serving_stale_ have to be read into the locals first, because
// list_reaches clears both.
void CityServices::refresh(City& city) {
    // A rework draws every field whole; moved reaches and strengths redraw
    // the fields of the services whose levels, or their nodes' places, moved,
    // where they moved.
    const bool everywhere = rework_;
    const bool roads = serving_stale_ || rework_;
    std::optional<std::vector<PlanRect>> moved_lines;
    if (roads) {
        moved_lines = city.road_changes_since(roads_seen_);
        list_reaches(city);
    }
    // On a rework list_reaches raises levels_stale_, so the flag has to be read after that call.
    if (!levels_stale_ && !any_strength_moved_ && !roads) return;
    const bool all = levels_stale_;
    levels_stale_ = false;
    any_strength_moved_ = false;
    bool land = false;
    strength_moved_.resize(services.size(), 0);
    for (std::size_t s = 0; s < services.size(); ++s) {
        const bool touched = strength_moved_[s] != 0;
        strength_moved_[s] = 0;
        relevelled_.clear();
        // A moved strength can change the level of a node whose serving list stayed the same, so
        // such a service is levelled afresh at all its nodes. Otherwise the nodes noted by list
        // and unlist are enough, and relevel_touched handles them.
        if (all || touched) {
            absl::flat_hash_map<NodeId, std::int32_t> levels;
            for (const auto& [node, list] : serving_[s]) {
                const std::int32_t best = level_of(list);
                if (best > 0) levels.emplace(node, best);
            }
            touched_[s].clear();
            // The maps are compared both ways: the first loop finds nodes with a new or changed
            // level, the second those that lost theirs. With old levels A 90 and B 40 and new
            // levels A 90 and C 70, relevelled_ receives C, then B. When everywhere is set the
            // list is not needed, as the field is painted whole.
            if (!everywhere) {
                for (const auto& [node, level] : levels) {
                    const auto it = levels_[s].find(node);
                    if (it == levels_[s].end() || it->second != level) relevelled_.push_back(node);
                }
                for (const auto& [node, level] : levels_[s]) {
                    if (!levels.contains(node)) relevelled_.push_back(node);
                }
            }
            if (everywhere || !relevelled_.empty()) levels_[s] = std::move(levels);
        } else {
            relevel_touched(s);
        }
        const bool moved = everywhere || !relevelled_.empty();
        if (moved) node_levels_stale_ = true;
        // Changed roads call for a redraw even when no level moved, because a node may stand
        // elsewhere now and its cone has to follow.
        if (moved || roads) redraw_field(city, s, everywhere, roads ? &moved_lines : nullptr);
        // field_sources adds land value from these levels, so a moved level matters there when the
        // service's land is above 0.
        if (moved) land = land || services[s].land > 0;
    }
    if (land) sources_dirty = true;
}

// Takes the best level over the whole list, because a near but overloaded facility can be weaker
// than a farther one. At distance 0 with strength 0.5 the level is round(127.5) = 128; one at full
// strength whose falloff takes a quarter gives round(191.25) = 191 and wins. The listed ids must
// have rows, which holds once list_reaches has taken out the facilities that are gone.
std::int32_t CityServices::level_of(const Serving& list) const {
    std::int32_t best = 0;
    for (const auto& [d, id] : list) {
        const Kind& k = defs[kind[static_cast<std::size_t>(rows_.at(id))]];
        const double level = std::round(255.0 * strength(id) * (1.0 - FALLOFF * d / k.range));
        best = std::max(best, static_cast<std::int32_t>(std::clamp(level, 0.0, 255.0)));
    }
    return best;
}

// Works out the level again at the nodes whose serving list changed. A node may have been noted
// several times, by the removal and the addition of one facility for example, so repeats are
// dropped first. A level that falls to 0 is erased rather than stored, and a level that comes out
// the same is not reported to relevelled_.
void CityServices::relevel_touched(std::size_t s) {
    std::vector<NodeId>& nodes = touched_[s];
    if (nodes.empty()) return;
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    auto& levels = levels_[s];
    const auto& lists = serving_[s];
    for (const NodeId node : nodes) {
        const auto list = lists.find(node);
        const std::int32_t best = list == lists.end() ? 0 : level_of(list->second);
        const auto it = levels.find(node);
        if (best > 0) {
            if (it != levels.end() && it->second == best) continue;
            levels.insert_or_assign(node, best);
        } else {
            if (it == levels.end()) continue;
            levels.erase(it);
        }
        relevelled_.push_back(node);
    }
    nodes.clear();
}

// Keeps a node's list sorted by distance, then id, so that the front is the facility that takes
// the node's load. With (40, 7) listed, (25, 9) goes in front and the node is noted for loaded_,
// while (60, 3) goes behind and the loads stay as they were. The first entry of an empty list
// counts as the front too.
void CityServices::list(std::int32_t service, NodeId node, double d, std::int64_t id) {
    const auto s = static_cast<std::size_t>(service);
    Serving& list = serving_[s][node];
    const std::pair<double, std::int64_t> entry{d, id};
    const auto at = std::lower_bound(list.begin(), list.end(), entry);
    // This test has to come before the insert, which invalidates at. Services with a pupil test
    // are passed over because loaded_ does not hold them.
    if (at == list.begin() && !services[s].pupils) loaded_touched_.push_back(node);
    list.insert(at, entry);
    touched_[s].push_back(node);
}

// The entry is found by exact comparison, so d must be the very distance it was listed with; for
// another value the call does nothing. A list that becomes empty is erased with its node, so a
// node in the map is served by at least one facility.
void CityServices::unlist(std::int32_t service, NodeId node, double d, std::int64_t id) {
    const auto s = static_cast<std::size_t>(service);
    auto& lists = serving_[s];
    const auto it = lists.find(node);
    if (it == lists.end()) return;
    Serving& list = it->second;
    const std::pair<double, std::int64_t> entry{d, id};
    const auto at = std::lower_bound(list.begin(), list.end(), entry);
    if (at == list.end() || *at != entry) return;
    if (at == list.begin() && !services[s].pupils) loaded_touched_.push_back(node);
    list.erase(at);
    if (list.empty()) lists.erase(it);
    touched_[s].push_back(node);
}

// Brings the serving lists in line with the facilities now standing. listed_ remembers what a
// facility put in, so one that changed or went can be taken out entry by entry; the lists are
// cleared as a whole on a rework alone.
void CityServices::list_reaches(City& city) {
    if (rework_) {
        for (auto& lists : serving_) lists.clear();
        listed_.clear();
        levels_stale_ = true;
        loaded_stale_ = true;
    }
    touched_.resize(services.size());
    ++listing_;
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const Kind& k = defs[kind[r]];
        const FacilityReach::Reach& reach = reach_of(city, r);
        const std::int64_t id = ids[r];
        // A new id gets a fresh record here. An id can also come back with a kind of another
        // service, as after restore_record; its entries then leave the old service's lists before
        // l.service is overwritten, because the callback reads the old number from l.
        Listed& l = listed_[id];
        l.seen = listing_;
        if (l.service != k.service) {
            l.reach.drop([&](NodeId node, double d) { unlist(l.service, node, d, id); });
            l.service = k.service;
        }
        (void)l.reach.take(
            reach, k.range, by_node_scratch_, [&](NodeId node, double d) { unlist(k.service, node, d, id); },
            [&](NodeId node, double d) { list(k.service, node, d, id); });
    }
    // The facilities gone since.
    for (auto it = listed_.begin(); it != listed_.end();) {
        // listing_ went up at the start and was written into the record of each standing facility,
        // so a record with another number belongs to one that is gone.
        if (it->second.seen == listing_) {
            ++it;
            continue;
        }
        const std::int32_t service = it->second.service;
        const std::int64_t id = it->first;
        it->second.reach.drop([&](NodeId node, double d) { unlist(service, node, d, id); });
        // The iterator moves on before the erase, since one that points to an erased entry cannot
        // be stepped.
        listed_.erase(it++);
    }
    // loaded_ names facilities by row number. After a change in ids those numbers may mean other
    // facilities, so patching single nodes is not enough and step_load has to rebuild the map.
    if (loaded_ids_ != ids) loaded_stale_ = true;
    update_loaded();
    serving_stale_ = false;
    rework_ = false;
}

// Patches loaded_ at the nodes whose nearest facility changed. With loaded_stale_ set the notes
// are thrown away, because step_load then builds the whole map from serving_.
void CityServices::update_loaded() {
    if (loaded_stale_) {
        loaded_touched_.clear();
        return;
    }
    std::sort(loaded_touched_.begin(), loaded_touched_.end());
    loaded_touched_.erase(std::unique(loaded_touched_.begin(), loaded_touched_.end()), loaded_touched_.end());
    // Set when an entry is added or erased, as that can move or destroy lists that load_rows_
    // points to. Overwriting a list in place keeps its address, so that branch leaves the flag
    // alone.
    bool rehashed = false;
    std::vector<std::int32_t> slots;
    for (const NodeId node : loaded_touched_) {
        slots.clear();
        // The services are walked in number order, as in the full build in step_load, so both ways
        // give a node the same list.
        for (std::size_t s = 0; s < services.size(); ++s) {
            if (services[s].pupils) continue;
            const auto it = serving_[s].find(node);
            if (it != serving_[s].end() && !it->second.empty()) slots.push_back(row(it->second.front().second));
        }
        const auto it = loaded_.find(node);
        if (slots.empty()) {
            if (it == loaded_.end()) continue;
            loaded_.erase(it);
            rehashed = true;
        } else if (it == loaded_.end()) {
            loaded_.emplace(node, slots);
            rehashed = true;
        } else {
            it->second = slots;
        }
    }
    loaded_touched_.clear();
    // The rows' kept lists point into loaded_.
    if (rehashed) load_rows_.clear();
}

// drawn_ keeps the cones last painted for a service, so that changes can be found by comparison
// and repainted locally. moved has three states: a null pointer when the roads did not change, an
// empty optional that makes the place of every cone be checked, and a list that limits the check
// to cones in its boxes. relevelled_ must hold the nodes of this same service.
void CityServices::redraw_field(City& city, std::size_t s, bool whole,
                                const std::optional<std::vector<PlanRect>>* moved) {
    drawn_.resize(services.size());
    Drawn& drawn = drawn_[s];
    const int f = services[s].field;
    if (f < 0 || f >= city.fields.count()) {
        // Without a field the record of cones is dropped, so a field that turns up later starts
        // with a whole painting.
        drawn = Drawn{};
        return;
    }
    const auto& levels = levels_[s];
    whole = whole || drawn.cones.empty();
    if (whole) {
        drawn.cones.clear();
        drawn.index.clear();
        for (const auto& [node, level] : levels) {
            drawn.index.emplace(node, static_cast<std::uint32_t>(drawn.cones.size()));
            drawn.cones.push_back(Cone{node, city.node_position(node), level * FIELD_PER_LEVEL});
        }
    } else {
        cone_moved_.clear();
        // A cone whose place or strength moves clears where it was and
        // paints where it is.
        const auto set = [&](Cone& cone, glm::dvec2 at, std::int32_t strength) {
            if (cone.at == at && cone.strength == strength) return;
            cone_moved_.push_back(cone.at);
            if (at != cone.at) cone_moved_.push_back(at);
            cone.at = at;
            cone.strength = strength;
        };
        for (const NodeId node : relevelled_) {
            const auto level = levels.find(node);
            const auto index = drawn.index.find(node);
            if (level == levels.end()) {
                if (index == drawn.index.end()) continue;
                // The number is copied before the erase invalidates index. The last cone then
                // fills the gap: removing A from [A, B, C] leaves [C, B], and C's index becomes 0.
                // For the last cone itself this step is skipped, as writing its index would bring
                // the erased node back.
                const std::uint32_t k = index->second;
                cone_moved_.push_back(drawn.cones[k].at);
                drawn.index.erase(index);
                if (k + 1 != drawn.cones.size()) {
                    drawn.cones[k] = drawn.cones.back();
                    drawn.index[drawn.cones[k].node] = k;
                }
                drawn.cones.pop_back();
            } else if (index == drawn.index.end()) {
                drawn.index.emplace(node, static_cast<std::uint32_t>(drawn.cones.size()));
                drawn.cones.push_back(Cone{node, city.node_position(node), level->second * FIELD_PER_LEVEL});
                cone_moved_.push_back(drawn.cones.back().at);
            } else {
                Cone& cone = drawn.cones[index->second];
                set(cone, city.node_position(node), level->second * FIELD_PER_LEVEL);
            }
        }
        // A node that moved (or a number taken back by an undo and given to
        // a node elsewhere) was an end of a line that changed: the lines'
        // old and new bounds hold where its cone stands.
        if (moved != nullptr) {
            const std::optional<std::vector<PlanRect>>& lines = *moved;
            for (Cone& cone : drawn.cones) {
                if (lines && std::none_of(lines->begin(), lines->end(), [&](const PlanRect& box) {
                        return plan_boxes::holds(plan_boxes::grown(box, 1.0), cone.at);
                    })) {
                    continue;
                }
                set(cone, city.node_position(cone.node), cone.strength);
            }
        }
        if (cone_moved_.empty()) return;
        // Past a quarter of the cones a whole painting costs less.
        whole = cone_moved_.size() * 4 > drawn.cones.size();
    }
    cone_points_.clear();
    cone_strengths_.clear();
    // cone_moved_ counts points, not cones, and a cone that changes place adds two. Among 100
    // cones, 13 that change place give 26 points and a whole painting, while 12 give 24 points and
    // a local one.
    if (whole) {
        for (const Cone& cone : drawn.cones) {
            cone_points_.push_back(cone.at);
            cone_strengths_.push_back(cone.strength);
        }
        city.fields.clear_sources(f, false);
        city.fields.add_coverages(f, cone_points_, cone_strengths_, FIELD_RADIUS);
        city.fields.sync_coverage(f);
        return;
    }
    // The cells the moved cones painted or paint, in boxes joined where they
    // meet, and the cones that may reach into any of them.
    using Box = std::pair<CityFields::Cell, CityFields::Cell>;
    // Boxes that overlap or lie side by side are joined, so that those left do not meet one
    // another. The last cell belongs to the box, hence the + 1 in meet: x 0 to 3 and 4 to 7 meet,
    // 0 to 3 and 5 to 8 do not.
    std::vector<Box> boxes;
    const auto meet = [](const Box& a, const Box& b) {
        return a.first.x <= b.second.x + 1 && b.first.x <= a.second.x + 1 && a.first.y <= b.second.y + 1 &&
               b.first.y <= a.second.y + 1;
    };
    for (const glm::dvec2 p : cone_moved_) {
        Box box = CityFields::cone_cells(p, FIELD_RADIUS);
        // A box whose first cell lies past its last holds no cells, so there is nothing to repaint
        // for this point.
        if (box.first.x > box.second.x || box.first.y > box.second.y) continue;
        for (std::size_t k = 0; k < boxes.size();) {
            if (!meet(boxes[k], box)) {
                ++k;
                continue;
            }
            box = {glm::min(box.first, boxes[k].first), glm::max(box.second, boxes[k].second)};
            boxes[k] = boxes.back();
            boxes.pop_back();
            // The joined box is larger and may now meet one that was passed over, so the search
            // begins again. It ends because each join takes a box off the list.
            k = 0;
        }
        boxes.push_back(box);
    }
    // A cone paints cells within FIELD_RADIUS of its point: a box's cells
    // widened by that (and a metre) hold every point whose cone meets it.
    std::vector<PlanRect> near;
    // The second cell is the last one inside the box, so its far edge lies one cell further on,
    // before the margin is added.
    for (const Box& b : boxes) {
        const double margin = FIELD_RADIUS + 1.0;
        near.push_back(PlanRect{{CityFields::ORIGIN + b.first.x * CityFields::CELL - margin,
                                 CityFields::ORIGIN + b.first.y * CityFields::CELL - margin},
                                {CityFields::ORIGIN + (b.second.x + 1) * CityFields::CELL + margin,
                                 CityFields::ORIGIN + (b.second.y + 1) * CityFields::CELL + margin}});
    }
    // Unmoved cones count as well, because they may overlap the cells to be repainted. any_of
    // stops at the first box that fits, so a cone near two boxes is passed once.
    for (const Cone& cone : drawn.cones) {
        if (std::any_of(near.begin(), near.end(), [&](const PlanRect& r) { return plan_boxes::holds(r, cone.at); })) {
            cone_points_.push_back(cone.at);
            cone_strengths_.push_back(cone.strength);
        }
    }
    city.fields.repaint_coverages(f, boxes, cone_points_, cone_strengths_, FIELD_RADIUS);
}

// ---------------------------------------------------------------- registry

void CityServices::add_problem(std::string_view name, std::string_view service_id, Rate rate, std::int64_t weight,
                               Rows rows) {
    // An empty service id gives -1 for a problem tied to no service, and so does an id the data
    // lacks; the id is kept for set_data to look up again. A problem of the same name is replaced
    // where it stands, so the order of problems does not change.
    Problem p{std::string(name), std::string(service_id), service_id.empty() ? -1 : service_index(service_id),
              std::move(rate), weight, std::move(rows)};
    column_names_.clear();
    for (Problem& old : problems_) {
        if (old.name == name) {
            old = std::move(p);
            return;
        }
    }
    problems_.push_back(std::move(p));
}

void CityServices::add_happiness_term(std::string_view name, Term term, TermRows rows) {
    // Registering a name a second time swaps the functions and keeps the position, as add_part and
    // add_cohort_step do too.
    for (auto& [old, entry] : terms_) {
        if (old == name) {
            entry = {std::move(term), std::move(rows)};
            return;
        }
    }
    terms_.emplace_back(std::string(name), std::pair{std::move(term), std::move(rows)});
}

// Parts step in the order in which their names were first added, since step_parts walks parts_
// from the front. Ownership is shared, so a caller may keep its own hold on the part.
void CityServices::add_part(std::string_view name, std::shared_ptr<Part> part) {
    for (auto& [old, entry] : parts_) {
        if (old == name) {
            entry = std::move(part);
            return;
        }
    }
    parts_.emplace_back(std::string(name), std::move(part));
}

// The pointer is borrowed: parts_ keeps its share, and replacing the part of that name may end the
// object. Null means that no such part was added or that the entry itself is null.
CityServices::Part* CityServices::part(std::string_view name) const {
    for (const auto& [old, entry] : parts_) {
        if (old == name) return entry.get();
    }
    return nullptr;
}

void CityServices::set_pupils(std::string_view service_id, PupilTest test, PupilRows rows) {
    // A pupil test moves a service out of the ordinary loads: update_loaded and step_load pass
    // over it, and commit_loads takes its counts from pupils_ instead of loads_. loaded_ has to be
    // rebuilt at the end because it may still hold the service from before.
    const std::int32_t s = service_index(service_id);
    if (s < 0) {
        // A registration naming a service the data lacks is a fault of the caller.
        engine::Log::error("unknown service %.*s", static_cast<int>(service_id.size()), service_id.data());
        // A string literal is not null, so its negation is false and the check fails whenever it
        // is reached. Should execution go on, the return leaves the services untouched.
        QUARROW_CHECK(!"unknown service");
        return;
    }
    services[static_cast<std::size_t>(s)].pupils = std::move(test);
    services[static_cast<std::size_t>(s)].pupil_rows = std::move(rows);
    loaded_stale_ = true;
}

void CityServices::add_cohort_step(std::string_view name, CohortStep step) {
    for (auto& [old, entry] : steps_) {
        if (old == name) {
            entry = std::move(step);
            return;
        }
    }
    steps_.emplace_back(std::string(name), std::move(step));
}

// The weakest part decides: levels of 0.9 and 0.6 give 0.6. Without a part that levels, the result
// is 1.
double CityServices::level_service(City& city, std::int32_t building_row) const {
    double level = 1.0;
    for (const auto& [name, p] : parts_) {
        if (p && p->levels()) level = std::min(level, p->level(city, building_row));
    }
    return level;
}

// ---------------------------------------------------------------- the facility store

std::vector<FacilityKind> CityServices::kinds() const {
    std::vector<FacilityKind> out;
    out.reserve(defs.size());
    for (const Kind& k : defs) out.push_back(FacilityData::listed(PREFIX, k));
    return out;
}

// An empty string means that the spot will do; otherwise it is the reason.
std::string CityServices::can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const {
    const std::int32_t k = kind_index(kind_id);
    if (k < 0) return "unknown building";
    return FacilitySite::fit(city, defs[static_cast<std::size_t>(k)].size, p).why;
}

// Fits the spot again instead of relying on an earlier can_place, and builds at the centre and
// front the fit gives, not at p itself. A refusal adds no facility and returns a default id with
// the reason.
FacilityStore::Placed CityServices::place(City& city, std::string_view kind_id, glm::dvec2 p) {
    const std::int32_t k = kind_index(kind_id);
    if (k < 0) return {EditResult{false, "unknown building", 0, {}}, {}};
    const FacilitySite::Fit fit = FacilitySite::fit(city, defs[static_cast<std::size_t>(k)].size, p);
    if (!fit.why.empty()) return {EditResult{false, fit.why, 0, {}}, {}};
    return {EditResult{true, "", 0, {}}, FacilityId{add(k, fit.centre, fit.front)}};
}

// Tests neither the kind number nor the spot; place does both before calling. Setting
// serving_stale_ without rework_ lets the next refresh work by difference instead of listing
// everything afresh.
std::int64_t CityServices::add(std::int32_t kind_number, glm::dvec2 c, glm::dvec2 f) {
    const std::int64_t id = append(kind_number, c, f);
    serving_stale_ = true;
    return id;
}

// An unknown id changes nothing and gives false. The facility's entries in the serving lists
// outlive its row until the next refresh, when list_reaches takes them out.
bool CityServices::remove(std::int64_t id) {
    const std::int32_t r = row(id);
    if (r < 0) return false;
    erase_row(r);
    drop_caches(id);
    serving_stale_ = true;
    return true;
}

// listed_ is not among the caches dropped here, because list_reaches still needs the record to
// take a removed facility out of the serving lists.
void CityServices::drop_caches(std::int64_t id) {
    reach_.forget(id);
    strengths_.erase(id);
    loads_.erase(id);
    pupils_.erase(id);
}

FacilityStore::Pick CityServices::pick_at(const City& /*city*/, glm::dvec2 p, double radius) const {
    const std::int32_t r = row_at(p, radius, [this](std::uint8_t k) { return defs[k].size; });
    return r < 0 ? Pick{} : pick_row(r, defs[kind[static_cast<std::size_t>(r)]].size);
}

EditResult CityServices::remove_at(City& /*city*/, glm::dvec2 p, double radius) {
    const std::int32_t r = row_at(p, radius, [this](std::uint8_t k) { return defs[k].size; });
    // Failure with an empty reason tells the caller that no facility was found at the point.
    if (r < 0) return EditResult{false, "", 0, {}};
    (void)remove(ids[static_cast<std::size_t>(r)]);
    return EditResult{true, "", 0, {}};
}

std::vector<FacilityStore::Footprint> CityServices::footprints() const {
    std::vector<Footprint> out;
    out.reserve(ids.size());
    for (std::size_t r = 0; r < ids.size(); ++r) {
        const Kind& k = defs[kind[r]];
        Footprint f = footprint(static_cast<std::int32_t>(r), k.size, k.height, k.color);
        if (k.trees > 0) f.trees = tree_spots(ids[r], centre[r], front[r], k.size, k.trees);
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<glm::dvec2> CityServices::tree_spots(std::int64_t id, glm::dvec2 c, glm::dvec2 f, glm::dvec2 size,
                                                 std::int64_t n) {
    // Spreads n trees over a grid on the lot, 2 in from each edge, with columns chosen so that the
    // cells come out nearly square. A lot of 24 by 14 with 8 trees leaves 20 by 10: sqrt(8 * 20 /
    // 10) = 4 columns, (8 + 3) / 4 = 2 rows, cells of 5 by 5. Tree 5 falls in column 1, row 1, at
    // u = -2.5 and v = 2.5 before the shifts.
    std::vector<glm::dvec2> out;
    if (n <= 0) return out;
    const double iw = std::max(size.x - 4.0, 1.0);
    const double id_ = std::max(size.y - 4.0, 1.0);
    const auto cols = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(std::sqrt(n * iw / id_))));
    const std::int64_t rows = (n + cols - 1) / cols;
    const glm::dvec2 cell{iw / static_cast<double>(cols), id_ / static_cast<double>(rows)};
    // The seed comes from the facility's id, so the trees stand in the same places each time the
    // footprints are asked for.
    engine::Rng rng = engine::Rng::from_values({id, "trees"});
    const glm::dvec2 axis = frontage_axis(f);
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        // The two draws are separate statements to fix their order, which decides the layout. A
        // shift of up to 0.3 of a cell keeps a tree between 0.2 and 0.8 of its cell, so trees in
        // neighbouring cells do not touch.
        const double a = rng.real(-0.3, 0.3);
        const double b = rng.real(-0.3, 0.3);
        const double u = -iw / 2.0 + (static_cast<double>(i % cols) + 0.5 + a) * cell.x;
        const double v = -id_ / 2.0 + (static_cast<double>(i / cols) + 0.5 + b) * cell.y;
        out.push_back(c + axis * u + f * v);
    }
    return out;
}

void CityServices::field_sources(City& city) {
    // A field left out of a partial rebuild takes nothing: skip its work.
    const int noise = city.fields.index("noise");
    if (noise >= 0 && city.fields.takes_sources(noise)) {
        // The lot is cut into tiles of about 16 a side, with one source at the middle of each. A
        // lot of 40 by 24 rounds to 3 by 2 tiles, with u at about -13.3, 0 and 13.3 and v at -6
        // and 6. Each source carries the kind's full noise, so a larger lot adds more in total.
        for (std::size_t r = 0; r < ids.size(); ++r) {
            const Kind& k = defs[kind[r]];
            if (k.noise == 0) continue;
            const double w = k.size.x;
            const double d = k.size.y;
            const auto nu = std::max<std::int64_t>(1, std::llround(w / 16.0));
            const auto nv = std::max<std::int64_t>(1, std::llround(d / 16.0));
            const glm::dvec2 axis = frontage_axis(front[r]);
            for (std::int64_t i = 0; i < nu; ++i) {
                for (std::int64_t j = 0; j < nv; ++j) {
                    const double u = w * ((static_cast<double>(i) + 0.5) / static_cast<double>(nu) - 0.5);
                    const double v = d * ((static_cast<double>(j) + 0.5) / static_cast<double>(nv) - 0.5);
                    city.fields.add_source(noise, centre[r] + axis * u + front[r] * v, k.noise);
                }
            }
        }
    }
    const int land = city.fields.index("land_value");
    if (land >= 0 && city.fields.takes_sources(land)) {
        for (std::size_t s = 0; s < services.size(); ++s) {
            if (services[s].land <= 0) continue;
            // In node order, so the sums clamp the same way every time.
            std::vector<std::pair<NodeId, std::int32_t>> nodes(levels_[s].begin(), levels_[s].end());
            std::sort(nodes.begin(), nodes.end());
            for (const auto& [node, level] : nodes) {
                // The level scales the service's land: 255 gives all of it and 51 a fifth, so a
                // land of 10 adds 2 at level 51. The levels are those of the last refresh, as
                // nothing is refreshed here.
                city.fields.add_source(land, city.node_position(node), services[s].land * level / 255);
            }
        }
    }
    sources_dirty = false;
}

// Kinds are written by name, so restore_record can look up their numbers in the data loaded at
// that time.
Json CityServices::snapshot_record() const {
    return snapshot_rows([this](std::uint8_t k) -> const std::string& { return name_of(k); });
}

void CityServices::restore_record(const Json& v) {
    // The old rows are copied before restore_rows replaces them, since the loop below compares old
    // and new by id. A facility that is gone, or has another kind or centre, loses its reach,
    // strength and counts.
    const std::vector<std::int64_t> old_ids = ids;
    const std::vector<std::uint8_t> old_kind = kind;
    const std::vector<glm::dvec2> old_centre = centre;
    if (!restore_rows(v, [this](std::string_view name) { return kind_index(name); })) next_id = 1;
    // A facility that stands as it stood keeps its reach; no cache keeps one that is gone.
    for (std::size_t r = 0; r < old_ids.size(); ++r) {
        const std::int32_t now = row(old_ids[r]);
        if (now < 0 || kind[static_cast<std::size_t>(now)] != old_kind[r] ||
            centre[static_cast<std::size_t>(now)] != old_centre[r]) {
            drop_caches(old_ids[r]);
        }
    }
    serving_stale_ = true;
}

std::any CityServices::snapshot() const { return snapshot_record(); }

void CityServices::restore(const std::any& snapshot) {
    // The pointer form of any_cast gives null for another type instead of throwing, and a null
    // Json is then restored.
    const Json* v = std::any_cast<Json>(&snapshot);
    restore_record(v != nullptr ? *v : Json());
}

// ---------------------------------------------------------------- simulation

void CityServices::step_load(City& city) {
    // Credits one slice of the buildings to the facilities nearest to them, so a full count takes
    // a whole cycle of ticks. The refresh comes first because loaded_ is built from serving_ and
    // must match the rows now standing.
    refresh(city);
    if (ids.empty()) return;
    const auto n = static_cast<std::int64_t>(city.buildings.count());
    // Rounds up, so the last slice may be short: 250 rows in slices of 100 give 3 ticks, the third
    // taking 50 rows. No buildings still give a cycle of 1. The double remainder below keeps the
    // start from going negative, as tick -1 in a cycle of 3 becomes 2.
    const std::int64_t cycle = std::max<std::int64_t>(1, (n + SLICE - 1) / SLICE);
    const std::int64_t start = ((city.tick_count % cycle + cycle) % cycle) * SLICE;
    // A new walk begins, so the counts of the one just finished are turned into strengths and
    // cleared before the first slice is added.
    if (start == 0) commit_loads(false);
    const std::int64_t end = std::min(n, start + SLICE);
    // For each node loaded_ holds the rows of the nearest facility of each service without a pupil
    // test. loaded_ids_ is the list of ids those row numbers belong to, and load_rows_ is emptied
    // because it points into the old map.
    if (loaded_stale_) {
        loaded_.clear();
        loaded_ids_ = ids;
        for (std::size_t s = 0; s < services.size(); ++s) {
            if (services[s].pupils) continue;
            for (const auto& [at, list] : serving_[s]) {
                if (!list.empty()) loaded_[at].push_back(row(list.front().second));
            }
        }
        loaded_stale_ = false;
        load_rows_.clear();
    }
    // Each building row keeps its node's list of loaded_ (null: none) for as
    // long as the row keeps its node and loaded_ stands; neighbouring rows
    // with one list are credited at once.
    load_rows_.resize(static_cast<std::size_t>(n), {NodeId::none(), nullptr});
    // Loads are summed by row number during the tick and moved to loads_ by id at the end, because
    // rows may shift before the cycle is over.
    tick_loads_.assign(loaded_ids_.size(), 0);
    const std::vector<std::int32_t>* list = nullptr;
    std::int64_t run = 0;
    const auto credit = [&] {
        // A run is the sum over neighbouring rows that share a list. Rows serving 4 and 6 under
        // one list and 5 under the next add 10 to each facility of the first list and 5 to each of
        // the second.
        if (run == 0 || list == nullptr) return;
        for (const std::int32_t slot : *list) tick_loads_[static_cast<std::size_t>(slot)] += run;
        run = 0;
    };
    for (std::int64_t r = start; r < end; ++r) {
        const auto row = static_cast<std::size_t>(r);
        const std::int64_t served = std::int64_t{city.buildings.homes[row]} + city.buildings.jobs[row];
        // Homes and jobs count alike, one each, and a building with neither asks for no service.
        if (served <= 0) continue;
        const NodeId at = city.building_node_at(row);
        auto& [kept_node, kept_list] = load_rows_[row];
        // A fresh entry holds no node and a null list, so a building without a node matches it and
        // is credited to nobody. For the others the map is searched when the node differs from the
        // one kept.
        if (kept_node != at) {
            kept_node = at;
            const auto it = loaded_.find(at);
            kept_list = it == loaded_.end() ? nullptr : &it->second;
        }
        if (kept_list != list) {
            credit();
            list = kept_list;
            run = 0;
        }
        run += served;
    }
    // The loop credits a run when the list changes, so the last one is still open here.
    credit();
    for (std::size_t slot = 0; slot < tick_loads_.size(); ++slot) {
        if (tick_loads_[slot] != 0) loads_[loaded_ids_[slot]] += tick_loads_[slot];
    }
}

// Turns a finished count into strengths, for services with a pupil test when schools is set and
// for the others when it is not. The two kinds have separate counts, so committing one leaves the
// other's running count alone.
void CityServices::commit_loads(bool schools) {
    auto& counts = schools ? pupils_ : loads_;
    for (const std::int64_t id : ids) {
        const Kind& k = defs[kind[static_cast<std::size_t>(rows_.at(id))]];
        if (static_cast<bool>(services[static_cast<std::size_t>(k.service)].pupils) != schools) continue;
        const auto it = counts.find(id);
        const std::int64_t load = it == counts.end() ? 0 : it->second;
        // Strength is the share of the load that the capacity can carry: 300 for a load of 400
        // gives 0.75. A load within the capacity, 0 for a capacity of 0 included, gives 1, which
        // also keeps the division from meeting a load of 0.
        const double now = load <= k.capacity ? 1.0 : static_cast<double>(k.capacity) / static_cast<double>(load);
        const double stored = strength(id);
        // Moves smaller than 1/64 are ignored to spare a new levelling: from 0.75, a load of 402
        // against 300 gives about 0.746 and changes nothing. A return to exactly 1 is taken
        // however small the step, so a facility that is no longer overloaded gets its full
        // strength back.
        if (std::abs(now - stored) >= 1.0 / 64.0 || (now == 1.0 && stored != 1.0)) {
            if (now == 1.0) {
                strengths_.erase(id);
            } else {
                strengths_[id] = now;
            }
            strength_moved_.resize(services.size(), 0);
            // The levels are not touched here; the next refresh reads these flags and levels the
            // marked services again.
            strength_moved_[static_cast<std::size_t>(k.service)] = 1;
            any_strength_moved_ = true;
        }
    }
    counts.clear();
}

void CityServices::step_parts(City& city) {
    for (const auto& [name, p] : parts_) {
        if (p && p->steps()) p->step(city);
    }
}

void CityServices::step(City& city) {
    // step_load begins with a refresh, so the serving lists and levels are brought up to date
    // before the cohorts and the parts take their turn.
    step_load(city);
    step_cohorts(city);
    step_parts(city);
}

void CityServices::mark_roads_changed() {
    // Each facility's reach follows the road changes on its next use.
    serving_stale_ = true;
}

// kind has one entry per standing facility, so two of the same kind count twice. The sum is made
// afresh on each call, and a new or removed facility shows at once in the budget hook set by bind.
double CityServices::upkeep_of(const City& /*city*/, std::int32_t service) const {
    double sum = 0.0;
    for (const std::uint8_t k : kind) {
        if (defs[k].service == service) sum += defs[k].upkeep;
    }
    return sum;
}

// ---------------------------------------------------------------- save

Json CityServices::to_dict() const {
    // Kinds go into the save by name, because their numbers depend on the order of the data;
    // from_dict turns the names back into numbers.
    return pack_rows(LAYOUT, [this](std::uint8_t k) -> const std::string& { return name_of(k); }, save_order());
}

// Reads the rows into a new object and gives null when the section cannot be unpacked, so a bad
// save leaves the present city as it is. Kind names are looked up in the new object's own data.
// The result is not bound to a city; load_from can copy its rows into an object that is.
std::unique_ptr<CityServices> CityServices::from_dict(const Json& d) {
    auto out = std::make_unique<CityServices>();
    const std::optional<Section> section =
        unpack_rows(d, LAYOUT, [&out](std::string_view name) { return out->kind_index(name); });
    if (!section) return nullptr;
    for (const Saved& s : section->rows) {
        if (s.kind >= 0) out->take(s);  // a kind the data no longer holds is left out
    }
    // Taken from the section and not worked out from the rows, so rows left out above do not lower
    // it.
    out->next_id = section->next_id;
    return out;
}

// Copies the rows and drops what was derived from the old ones, parts included; the registered
// problems, terms and tests stay. Kind numbers are copied as they are, so both objects must hold
// the same kinds in the same order. index_rows has to follow the copies, since it is what makes
// lookups by id fit the new rows.
void CityServices::load_from(const CityServices& other) {
    ids = other.ids;
    kind = other.kind;
    centre = other.centre;
    front = other.front;
    next_id = other.next_id;
    index_rows();
    reach_.clear();
    strengths_.clear();
    loads_.clear();
    pupils_.clear();
    forget_cohorts();
    for (const auto& [name, p] : parts_) {
        if (p) p->clear();
    }
    serving_stale_ = true;
    levels_stale_ = true;
    rework_ = true;
}

void CityServices::clear() {
    ids.clear();
    kind.clear();
    centre.clear();
    front.clear();
    next_id = 1;
    // With the rows already empty, copying the object onto itself changes no data; the call serves
    // to index the rows again, clear the caches and parts and set the stale flags.
    load_from(*this);
}

}  // namespace quarrow
