/*
 * Turns milestone data into unlock and land rules and keeps the set of milestones a city has
 * reached. Data passes a format test and a milestone test, then set_data builds rows and an index
 * from unlock key to milestone row. The tick's check adds ids to the reached set and pays rewards;
 * unlock and land questions are worked out from that set when asked. Each change of data or
 * reached set takes a new revision before `changed` goes out, so a cached answer is looked up
 * again. Saving stores the reached ids, not the milestone data.
 */
#include "app/progression/city_progression.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "app/city/city.hpp"
#include "app/city/city_terrain.hpp"
#include "engine/core/data_file.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {
namespace {

using Json = CityProgression::Json;

// Land prices and milestone numbers as whole dollars or people: a real is cut
// toward zero, and a number beyond what any city holds is held at that bound.
constexpr double NUMBER_BOUND = 1.0e15;

std::int64_t whole_of(const Json* v) {
    if (v == nullptr) return 0;
    const auto r = engine::real_number(*v);
    if (!r) return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(*r, -NUMBER_BOUND, NUMBER_BOUND)));
}

// Unlike whole_of, a missing value fails here, so a required field that was left out is refused
// instead of being read as 0.
bool is_non_negative_number(const Json* v) {
    if (v == nullptr) return false;
    const auto r = engine::real_number(*v);
    return r && *r >= 0.0;
}

std::string text_at(const Json& d, std::string_view key) {
    const Json* v = engine::find_member(d, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Entries that are not strings are skipped and the rest keep their order; a missing or non-array
// member gives an empty list.
std::vector<std::string> texts_at(const Json& d, std::string_view key) {
    std::vector<std::string> out;
    const Json* v = engine::find_member(d, key);
    if (v == nullptr || !v->is_array()) return out;
    for (const Json& e : *v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
    }
    return out;
}

// What check_data tests after the format.
std::string check_milestones(const Json& d) {
    const Json* list = engine::find_member(d, "milestones");
    const Json* starts = engine::find_member(d, "start_unlocks");
    const Json* price = engine::find_member(d, "tile_price");
    if (list == nullptr || !list->is_array() || starts == nullptr || !starts->is_array() || price == nullptr ||
        !price->is_object()) {
        return "missing lists";
    }
    std::set<std::string, std::less<>> seen;
    // Starting at 0 with a strict comparison below means the first milestone needs a population of
    // at least 1.
    std::int64_t previous = 0;
    // The city adds up the rewards it is paid and the tiles it may buy: their
    // totals are held to the bound of one number, so no sum can overflow.
    std::int64_t rewards = 0;
    std::int64_t tiles = 0;
    for (const Json& m : *list) {
        const Json* id = engine::find_member(m, "id");
        const Json* name = engine::find_member(m, "name");
        const Json* unlocks = engine::find_member(m, "unlocks");
        if (!m.is_object() || id == nullptr || !id->is_string() || name == nullptr || !name->is_string() ||
            unlocks == nullptr || !unlocks->is_array()) {
            return "bad milestone";
        }
        const std::string key = id->get<std::string>();
        // The id is read before these tests so that each reason can name the milestone it is
        // about.
        for (const char* field : {"population", "reward", "tiles"}) {
            if (!is_non_negative_number(engine::find_member(m, field))) return "bad " + std::string(field) + " in " + key;
        }
        // The total is tested after each addition, so it is at most 2e15 when compared, far below
        // the int64 limit of about 9.2e18.
        rewards += whole_of(engine::find_member(m, "reward"));
        if (rewards > NUMBER_BOUND) return "bad reward in " + key;
        tiles += whole_of(engine::find_member(m, "tiles"));
        if (tiles > NUMBER_BOUND) return "bad tiles in " + key;
        // Reached milestones are remembered by id, so two rows with one id would share a single
        // mark and the second could not pay its reward.
        if (!seen.insert(key).second) return "duplicate id " + key;
        const std::int64_t population = whole_of(engine::find_member(m, "population"));
        // Populations are compared after the cut to whole people: 100.2 followed by 100.9 is
        // refused, as both are 100. check() stops at the first milestone above the population and
        // relies on this order.
        if (population <= previous) return "populations must rise (" + key + ")";
        previous = population;
    }
    // A land price below zero would pay the city for its land.
    for (const char* field : {"base", "step"}) {
        // Both prices may be left out, and set_data then reads them as 0; a value that is present
        // must be a number of at least 0.
        const Json* v = engine::find_member(*price, field);
        if (v != nullptr && !is_non_negative_number(v)) return "bad " + std::string(field) + " in tile_price";
    }
    return {};
}

// Carries the lists and the price object that check_milestones requires, so the fallback passes
// the same test as the file. With no unlock keys in it, is_unlocked answers true for everything.
Json fallback() {
    Json d = Json::object();
    d["format"] = CityProgression::FORMAT;
    d["version"] = CityProgression::VERSION;
    d["start_unlocks"] = Json::array();
    d["milestones"] = Json::array();
    d["tile_price"] = Json{{"base", 0}, {"step", 0}};
    return d;
}

}  // namespace

// Display texts for unlock keys, searched by label(). The table plays no part in unlocking: a key
// without a row still works and is shown as itself. The row count is part of the type here and in
// the class, so adding a row means raising both numbers.
const std::array<std::pair<std::string_view, std::string_view>, 39> CityProgression::LABELS{{
    {"tool.road", "Road tool"},
    {"tool.curve", "Curve tool"},
    {"tool.zone", "Zone tool"},
    {"tool.bulldoze", "Bulldoze tool"},
    {"tool.junction", "Junction tool"},
    {"zone.low", "Low density zones"},
    {"zone.medium", "Medium density zones"},
    {"zone.high", "High density zones"},
    {"road.two_lane", "Two-lane roads"},
    {"road.one_way", "One-way roads"},
    {"road.four_lane", "Four-lane roads"},
    {"road.six_lane", "Six-lane roads"},
    {"road.upgrade", "Road upgrade"},
    {"road.highway", "Highways and ramps"},
    {"road.grade", "Bridges and tunnels"},
    {"utility.water", "Water pumps and pipes"},
    {"utility.sewage", "Sewage outflows"},
    {"garbage.landfill", "Landfills"},
    {"garbage.incinerator", "Incinerators"},
    {"utility.power", "Electricity (buildings need power to work)"},
    {"power.coal", "Coal power plant"},
    {"power.gas", "Gas power plant"},
    {"power.wind", "Wind turbine"},
    {"power.solar", "Solar farm"},
    {"power.line", "Power lines"},
    {"health.clinic", "Clinics"},
    {"health.hospital", "Hospitals"},
    {"transport.bus", "Buses"},
    {"deathcare.cemetery", "Cemeteries"},
    {"deathcare.crematorium", "Crematoria"},
    {"police.station", "Police stations (crime starts)"},
    {"police.hq", "Police headquarters"},
    {"fire.station", "Fire stations"},
    {"education.primary", "Primary schools"},
    {"education.secondary", "Secondary schools"},
    {"education.university", "Universities"},
    {"parks.garden", "Pocket gardens"},
    {"parks.green", "Town greens"},
    {"parks.plaza", "Paved plazas"},
}};

// Anything but a non-empty object selects the shared default data, which may trigger the file read
// here. Data passed in is used without a check.
CityProgression::CityProgression(const Json& data) {
    set_data(data.is_object() && !data.empty() ? data : default_data());
}

// ---------------------------------------------------------------- data

namespace {

// The milestone data the start-up read, shared by every object.
std::once_flag data_read;
// Written once inside call_once and read afterwards, so the reference load_data hands out stays
// good for later callers.
Json data_file;

// The file and the text given to parse_data go through these same rules, so both are judged alike
// and fall back to the same value.
engine::DataFile::Rules data_rules() {
    engine::DataFile::Rules rules;
    rules.format = engine::DataFile::Format{CityProgression::FORMAT, CityProgression::VERSION};
    rules.check = check_milestones;
    rules.defaults = fallback();
    return rules;
}

}  // namespace

const Json& CityProgression::load_data() {
    // If loading throws, call_once leaves the flag unset and the next call tries again.
    std::call_once(data_read, [] {
        data_file = engine::DataFile::load(engine::Resources::path(std::string(PATH)), data_rules()).value;
    });
    return data_file;
}

const Json& CityProgression::default_data() { return load_data(); }

// Leaves the shared data untouched; the result belongs to the caller. The report is made before
// the value is moved out of the read result.
Json CityProgression::parse_data(std::string_view text, std::string_view path) {
    engine::DataFile::Read read = engine::DataFile::parse(text, path, data_rules());
    read.report();
    return std::move(read.value);
}

// The format is tested first, so the milestone reasons appear just for data whose format and
// version already match.
std::string CityProgression::check_data(const Json& d) {
    std::string reason = engine::DataFile::check_format(d, {FORMAT, VERSION});
    return reason.empty() ? check_milestones(d) : reason;
}

void CityProgression::set_data(const Json& d) {
    // Clearing the rows ends the life of every pointer that next_milestone or unlocked_by gave
    // out, so callers must not keep one across a data change.
    milestones.clear();
    unlock_index_.clear();
    start_unlocks = texts_at(d, "start_unlocks");
    // Start unlocks go in first with -1, meaning open from the start. emplace keeps an existing
    // entry, so a start key that a milestone also lists stays open.
    for (const std::string& key : start_unlocks) unlock_index_.emplace(key, -1);
    const Json* price = engine::find_member(d, "tile_price");
    tile_base = price != nullptr ? whole_of(engine::find_member(*price, "base")) : 0;
    tile_step = price != nullptr ? whole_of(engine::find_member(*price, "step")) : 0;
    if (const Json* list = engine::find_member(d, "milestones"); list != nullptr && list->is_array()) {
        for (const Json& m : *list) {
            Milestone row;
            row.id = text_at(m, "id");
            row.name = text_at(m, "name");
            row.population = whole_of(engine::find_member(m, "population"));
            row.reward = whole_of(engine::find_member(m, "reward"));
            row.tiles = whole_of(engine::find_member(m, "tiles"));
            row.unlocks = texts_at(m, "unlocks");
            const auto index = static_cast<std::int32_t>(milestones.size());
            // A key listed by several milestones belongs to the first of them, the one with the
            // lowest population. The index was taken before push_back and so equals the row's
            // final position.
            for (const std::string& key : row.unlocks) unlock_index_.emplace(key, index);
            milestones.push_back(std::move(row));
        }
    }
    // The revision changes before the signal, so a listener that asks through a Memo gets an
    // answer from the new data.
    revision_ = fresh_revision();
    changed.emit();
}

// ---------------------------------------------------------------- milestones

std::vector<std::int32_t> CityProgression::check(City& city) {
    const std::int64_t population = city.population();
    std::vector<std::int32_t> noted;
    for (std::size_t i = 0; i < milestones.size(); ++i) {
        const Milestone& m = milestones[i];
        // Rows rise in population, so nothing after this one can be reached either. With
        // milestones at 500, 1000 and 2000 and a population of 1200, the first two are noted and
        // the third ends the loop.
        if (m.population > population) break;
        // insert answers false for an id already in the set, so a reward is paid once even if the
        // population falls and climbs past the milestone again.
        if (!reached_.insert(m.id).second) continue;
        noted.push_back(static_cast<std::int32_t>(i));
        city.add_money(m.reward);
    }
    if (!noted.empty()) {
        revision_ = fresh_revision();
        changed.emit();
        // Signals go out after the loop, when all marks are set and all rewards paid, so a
        // listener sees the finished state and not half of a double step.
        for (std::int32_t index : noted) milestone_reached.emit(index);
    }
    return noted;
}

bool CityProgression::is_reached(std::string_view id) const { return reached_.contains(lookup_key(id)); }

// Walks the milestones instead of the hashed set, which gives a steady order and leaves out ids
// that the current data no longer names; set_data can leave such ids in the set.
std::vector<std::string> CityProgression::reached_ids() const {
    std::vector<std::string> out;
    for (const Milestone& m : milestones) {
        if (is_reached(m.id)) out.push_back(m.id);
    }
    return out;
}

std::size_t CityProgression::reached_count() const { return reached_ids().size(); }

// Marks without paying the reward and without emitting milestone_reached. An unknown id is
// refused; one already reached still answers true, takes a new revision and emits `changed`.
bool CityProgression::mark_reached(std::string_view id) {
    if (index_of(id) < 0) return false;
    reached_.emplace(id);
    revision_ = fresh_revision();
    changed.emit();
    return true;
}

std::int32_t CityProgression::index_of(std::string_view id) const {
    for (std::size_t i = 0; i < milestones.size(); ++i) {
        if (milestones[i].id == id) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Goes by list order: if mark_reached marked a later milestone, an earlier unreached one is still
// the answer. The pointer is into `milestones`.
const CityProgression::Milestone* CityProgression::next_milestone() const {
    for (const Milestone& m : milestones) {
        if (!is_reached(m.id)) return &m;
    }
    return nullptr;
}

// ---------------------------------------------------------------- unlocks

bool CityProgression::is_unlocked(std::string_view key) const {
    const auto it = unlock_index_.find(lookup_key(key));
    // Both a key that is not in the index and a start unlock (-1) are open; past this line the
    // index is a real row number.
    if (it == unlock_index_.end() || it->second < 0) return true;
    return is_reached(milestones[static_cast<std::size_t>(it->second)].id);
}

const CityProgression::Milestone* CityProgression::unlocked_by(std::string_view key) const {
    const auto it = unlock_index_.find(lookup_key(key));
    if (it == unlock_index_.end() || it->second < 0) return nullptr;
    return &milestones[static_cast<std::size_t>(it->second)];
}

std::string CityProgression::label(std::string_view key) {
    for (const auto& [k, text] : LABELS) {
        if (k == key) return std::string(text);
    }
    return std::string(key);
}

// Forgets what was reached but keeps milestones, unlock index and prices. The new revision makes
// each Memo look its key up again.
void CityProgression::clear() {
    reached_.clear();
    revision_ = fresh_revision();
    changed.emit();
}

// ---------------------------------------------------------------- land

std::int64_t CityProgression::tiles_allowed() const {
    std::int64_t sum = 0;
    for (const Milestone& m : milestones) {
        if (is_reached(m.id)) sum += m.tiles;
    }
    return sum;
}

// One owned tile is not counted as bought: 4 owned tiles give 3 bought. The max keeps a map with
// no owned tile at 0 instead of -1.
std::int64_t CityProgression::tiles_bought(const CityTerrain& t) {
    const auto& active = t.active();
    const auto owned = std::count(active.begin(), active.end(), std::uint8_t{1});
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(owned) - 1);
}

// The price climbs by one step per tile bought: base 1000, step 500 and 3 bought tiles give 2500.
std::int64_t CityProgression::tile_price(const CityTerrain& t) const { return tile_base + tile_step * tiles_bought(t); }

std::vector<CityProgression::Tile> CityProgression::tiles_for_sale(const CityTerrain& t) {
    std::vector<Tile> out;
    if (t.flat()) return out;
    constexpr int N = CityTerrain::TILES;
    // The range test comes first, so a neighbour beyond the edge counts as not owned and is not
    // looked up in the terrain.
    const auto owned = [&t](int tx, int ty) { return tx >= 0 && ty >= 0 && tx < N && ty < N && t.is_tile_active(tx, ty); };
    for (int ty = 0; ty < N; ++ty) {
        for (int tx = 0; tx < N; ++tx) {
            if (owned(tx, ty)) continue;
            // Land must share an edge with owned land; a diagonal touch is not enough. A map with
            // no owned tile therefore offers nothing.
            if (owned(tx + 1, ty) || owned(tx - 1, ty) || owned(tx, ty + 1) || owned(tx, ty - 1)) out.emplace_back(tx, ty);
        }
    }
    return out;
}

// Asks whether the allowance and the map leave a tile to buy, whatever money the city has;
// tile_check adds the price test.
bool CityProgression::tile_available(const CityTerrain& t) const {
    return tiles_bought(t) < tiles_allowed() && !tiles_for_sale(t).empty();
}

CityProgression::TileCheck CityProgression::tile_check(const CityTerrain& t, std::int64_t money, Tile tile) const {
    // The price is filled in before any test, so a refusal carries it too.
    TileCheck c{false, "", tile_price(t)};
    const auto [tx, ty] = tile;
    constexpr int N = CityTerrain::TILES;
    // The first test that fails gives the reason, so the order matters: the range test must
    // precede is_tile_active, and the allowance is named before a lack of money.
    if (t.flat()) {
        c.reason = "This map has no land to buy";
    } else if (tx < 0 || ty < 0 || tx >= N || ty >= N) {
        c.reason = "That is off the map";
    } else if (t.is_tile_active(tx, ty)) {
        c.reason = "The city owns this land";
    } else if (const auto sale = tiles_for_sale(t); std::find(sale.begin(), sale.end(), tile) == sale.end()) {
        c.reason = "Buy the land next to the city first";
    } else if (tiles_bought(t) >= tiles_allowed()) {
        // Milestones that grant no tiles are passed over, since reaching one would not help. The
        // message then reads like "Reach Town (pop 1000) to buy more land".
        const auto next = std::find_if(milestones.begin(), milestones.end(),
                                       [this](const Milestone& m) { return !is_reached(m.id) && m.tiles > 0; });
        c.reason = next == milestones.end()
                       ? "The city can buy no more land"
                       : "Reach " + next->name + " (pop " + std::to_string(next->population) + ") to buy more land";
    } else if (money < c.price) {
        c.reason = "Not enough money";
    } else {
        c.ok = true;
    }
    return c;
}

// ---------------------------------------------------------------- save

Json CityProgression::to_dict() const {
    Json d = Json::object();
    d["layout"] = LAYOUT;
    Json ids = Json::array();
    // Ids are written in milestone order, so equal states give equal saves whatever the order of
    // the hashed set.
    for (const std::string& id : reached_ids()) ids.push_back(id);
    d["reached"] = std::move(ids);
    return d;
}

std::unique_ptr<CityProgression> CityProgression::from_dict(const Json& d) {
    const Json* layout = engine::find_member(d, "layout");
    if (layout == nullptr || engine::whole_number(*layout) != LAYOUT) return nullptr;
    const Json* reached = engine::find_member(d, "reached");
    if (reached == nullptr || !reached->is_array()) return nullptr;
    // A single entry that is not a string refuses the whole section, while a string that names no
    // milestone is just dropped below.
    if (!std::all_of(reached->begin(), reached->end(), [](const Json& e) { return e.is_string(); })) return nullptr;
    // Built on the default data, so that is the list the saved ids are tested against.
    auto out = std::make_unique<CityProgression>();
    for (const Json& e : *reached) {
        const std::string id = e.get<std::string>();
        if (out->index_of(id) >= 0) out->reached_.insert(id);
    }
    // The constructor's revision stood for a state with nothing reached, so the filled set needs
    // one of its own.
    out->revision_ = fresh_revision();
    return out;
}

// Takes over the reached set alone; milestones and prices stay this object's own. The revision is
// fresh, not copied, because the same reached ids can unlock other keys under other data.
void CityProgression::load_from(const CityProgression& other) {
    reached_ = other.reached_;
    revision_ = fresh_revision();
    changed.emit();
}

// Relaxed order is enough because just the uniqueness of the number matters, not the order of
// other memory. Counting starts at 1, so a new Memo, which holds 0, looks its key up on first use.
std::uint64_t CityProgression::fresh_revision() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quarrow
