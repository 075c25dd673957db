/*
 * Keeps the player's bus lines, edits them, and turns them to and from their save section. Edits
 * find a line by id and emit `changed` once the new state is in place. What depends on running
 * lines goes through runs(), which puts the depot question to the garage hook; ridership comes
 * from the last choice the transit hook holds, matched by line id because the lines may have been
 * edited since. After bind(), a change of the city prunes the stops. A loaded section is first
 * built as a separate object by from_dict(), and load_from() copies such an object into the live
 * one.
 */
#include "app/transit/city_lines.hpp"

#include <algorithm>

#include <absl/container/flat_hash_set.h>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/traffic/traffic_demand.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/city/hooks/city_transit_hook.hpp"
#include "app/city/hooks/hook.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"

namespace quarrow {
namespace {

using Transit = knotwork::CityTransit;

// The first `count` characters of UTF-8 text (a character being a lead byte
// and the continuation bytes after it).
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) fail the first test and so are not counted. The cut falls
        // on the lead byte of the first character too many, which never splits a character: with
        // count 2, "aéb" (4 bytes) is cut at byte 3 and gives "aé".
        if ((byte & 0xC0u) != 0x80u && seen++ == count) return text.substr(0, i);
    }
    return text;
}

// A whole member of a saved map, none when it is missing or not whole.
std::optional<std::int64_t> whole_member(const CityLines::Json& map, std::string_view key) {
    const CityLines::Json* value = engine::find_member(map, key);
    return value ? engine::whole_number(*value) : std::nullopt;
}

// Logs what is wrong with a saved section; the reader then refuses the save
// with DAMAGED.
std::unique_ptr<CityLines> damaged(const std::string& why) {
    engine::Log::warning("CityLines: %s (%s)", std::string(CityLines::DAMAGED).c_str(), why.c_str());
    return nullptr;
}

}  // namespace

// Both hooks start at their neutral objects, so they are never null and the methods below call
// them without a check.
CityLines::CityLines() : garages_(&CityGarageHook::neutral()), transit_(&CityTransitHook::neutral()) {}

void CityLines::set_garages(const CityGarageHook* garages) {
    // Only the address is kept, so the hook must outlive its use here.
    garages_ = &hook_or_neutral(garages);
}

void CityLines::set_transit(const CityTransitHook* transit) {
    transit_ = &hook_or_neutral(transit);
}

void CityLines::clear() {
    lines.clear();
    // Ids start over, so an id remembered from before a clear may later name another line. The
    // hooks stay as they are.
    next_id = 1;
    changed.emit();
}

int CityLines::index(std::int64_t id) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

CityLines::Line* CityLines::get_line(std::int64_t id) {
    const int i = index(id);
    // The pointer leads into the `lines` vector: adding or removing a line can leave it dangling,
    // so look the line up again after either.
    return i < 0 ? nullptr : &lines[static_cast<std::size_t>(i)];
}

const CityLines::Line* CityLines::get_line(std::int64_t id) const {
    const int i = index(id);
    return i < 0 ? nullptr : &lines[static_cast<std::size_t>(i)];
}

std::int64_t CityLines::add_line(const City& city, std::int64_t depot) {
    // Checked before an id is taken, so a refused depot uses none up.
    if (!is_garage(city, depot)) return 0;
    Line line;
    line.id = next_id++;
    line.name = "Line " + std::to_string(line.id);
    // Colours go round with the id: ids 1 to 8 take colours 0 to 7, and id 9 takes 0 again.
    line.color = static_cast<int>((line.id - 1) % static_cast<std::int64_t>(COLORS.size()));
    line.depot = depot;
    line.buses = Transit::MIN_BUSES;
    lines.push_back(std::move(line));
    changed.emit();
    return lines.back().id;
}

bool CityLines::remove_line(std::int64_t id) {
    const int i = index(id);
    if (i < 0) return false;
    // `next_id` is not lowered, so a removed line's id is not handed out again by the next
    // add_line().
    lines.erase(lines.begin() + i);
    changed.emit();
    return true;
}

std::string CityLines::stop_problem(const City& city, std::int64_t id, knotwork::NodeId node) const {
    const Line* line = get_line(id);
    if (line == nullptr) return std::string(NO_LINE);
    // Only the last stop is compared, so a line may come back to a node it served earlier: A, B, A
    // is accepted, A, A is not.
    if (!line->stops.empty() && line->stops.back() == node) return std::string(REPEAT);
    const knotwork::CityNetwork::StopCheck check =
        city.network.check_stop(node, knotwork::vehicle_bit(knotwork::CityNetwork::VEHICLE_BUS));
    return check.ok ? std::string() : check.reason;
}

std::string CityLines::add_stop(const City& city, std::int64_t id, knotwork::NodeId node) {
    std::string problem = stop_problem(city, id, node);
    if (problem.empty()) {
        // get_line() can't be null here, since stop_problem() answers NO_LINE for an unknown id.
        get_line(id)->stops.push_back(node);
        changed.emit();
    }
    return problem;
}

bool CityLines::remove_stop(std::int64_t id, int at) {
    Line* line = get_line(id);
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (line == nullptr || at < 0 || static_cast<std::size_t>(at) >= line->stops.size()) return false;
    line->stops.erase(line->stops.begin() + at);
    changed.emit();
    return true;
}

int CityLines::set_buses(std::int64_t id, int n) {
    Line* line = get_line(id);
    if (line == nullptr) return 0;
    // A number out of range is pulled to the nearer limit rather than refused, and listeners hear
    // of it only when the line's own number changes.
    const int buses = std::clamp(n, Transit::MIN_BUSES, Transit::MAX_BUSES);
    if (buses != line->buses) {
        line->buses = buses;
        changed.emit();
    }
    return buses;
}

bool CityLines::is_garage(const City& city, std::int64_t building) {
    // Id 0 stands for no building and is turned away before the hook is asked. The hook is that of
    // `city.lines`, whichever object the line in question belongs to.
    return building > 0 && city.lines.garages_->is_garage(city, building);
}

bool CityLines::runs(const City& city, const Line& line) {
    // Nothing is stored: the depot is asked about on each call, so a line stops running when its
    // garage goes, without an edit to the line.
    return line.stops.size() >= 2 && is_garage(city, line.depot);
}

std::vector<CityLines::Setup> CityLines::setups(const City& city) const {
    std::vector<Setup> out;
    for (const Line& line : lines) {
        if (runs(city, line)) out.push_back({line.id, line.stops, line.buses});
    }
    return out;
}

bool CityLines::prune(const City& city) {
    bool dropped = false;
    for (Line& line : lines) {
        std::vector<knotwork::NodeId> kept;
        kept.reserve(line.stops.size());
        for (const knotwork::NodeId stop : line.stops) {
            // Comparing with the last stop kept, not the last one read, also catches repeats that
            // a dropped node creates: A, B, A, C with B gone becomes A, C.
            if (!city.network.has_node(stop) || (!kept.empty() && kept.back() == stop)) continue;
            kept.push_back(stop);
        }
        // Stops are only ever left out, so an equal size means an unchanged list.
        if (kept.size() != line.stops.size()) {
            line.stops = std::move(kept);
            dropped = true;
        }
    }
    // One signal after the whole pass, so listeners see no half-pruned state. This is the lines'
    // own signal, not the city's that bind() listens to.
    if (dropped) changed.emit();
    return dropped;
}

std::map<std::int64_t, CityLines::Load> CityLines::loads(const City& city) const {
    std::map<std::int64_t, Load> out;
    const Transit::Choice* choice = transit_->last_choice(city);
    if (choice == nullptr) return out;
    for (const Setup& wanted : setups(city)) {
        const int at = choice->position(wanted.id);
        // A running line the last choice doesn't know is left out of the map, not entered with
        // zeros.
        if (at < 0) continue;
        const auto i = static_cast<std::size_t>(at);
        if (i >= choice->line_load.size() || i >= choice->line_capacity.size()) continue;
        out[wanted.id] = Load{choice->line_load[i], choice->line_capacity[i]};
    }
    return out;
}

const knotwork::CityTransit::LinePlan* CityLines::plan(const City& city, std::int64_t id) const {
    const Transit::Choice* choice = transit_->last_choice(city);
    if (choice == nullptr) return nullptr;
    const int at = choice->position(id);
    if (at < 0 || static_cast<std::size_t>(at) >= choice->plans.size()) return nullptr;
    // Points into the choice itself, so it is valid no longer than that choice is.
    return &choice->plans[static_cast<std::size_t>(at)];
}

double CityLines::riders(const City& city) {
    const Transit::Choice* choice = city.lines.transit_->last_choice(city);
    return choice ? choice->total : 0.0;
}

double CityLines::fares(const City& city) const {
    // The rider total belongs to the last choice and can outlast the lines it was made for;
    // without this test it would go on earning after the last line stopped.
    const bool running = std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return runs(city, l); });
    if (!running) return 0.0;
    // Riders are counted one way, and the return share adds half as much again: 100 riders give
    // 100 * 1.5 * 2.0 * 0.01 = 3 dollars a tick.
    return riders(city) * (1.0 + TrafficDemand::RETURN_SHARE) * FARE * TRIP_RATE;
}

double CityLines::upkeep(const City& city) const {
    std::int64_t buses = 0;
    for (const Line& line : lines) {
        // Buses assigned to a line that doesn't run cost nothing.
        if (runs(city, line)) buses += line.buses;
    }
    return static_cast<double>(buses) * BUS_UPKEEP;
}

void CityLines::load_from(const CityLines& other) {
    // Loading from itself changes no data but still emits. The hooks and the listeners of
    // `changed` are not copied.
    if (&other != this) {
        lines = other.lines;
        next_id = other.next_id;
    }
    changed.emit();
}

CityLines::Json CityLines::to_dict() const {
    Json rows = Json::array();
    for (const Line& line : lines) {
        // Made as an array from the start, because a default Json is null: a line without stops
        // would then be saved as null, which from_dict() refuses as no list.
        Json stops = Json::array();
        for (const knotwork::NodeId stop : line.stops) stops.push_back(stop.value());
        rows.push_back(Json{{"id", line.id},     {"name", line.name},     {"color", line.color},
                            {"depot", line.depot}, {"stops", std::move(stops)}, {"buses", line.buses}});
    }
    return Json{{"layout", LAYOUT}, {"next_id", next_id}, {"lines", std::move(rows)}};
}

std::unique_ptr<CityLines> CityLines::from_dict(const Json& d) {
    if (!d.is_object()) return damaged("the section is not a map");
    const std::optional<std::int64_t> layout = whole_member(d, "layout");
    if (!layout || *layout != LAYOUT) return damaged("\"layout\" is not " + std::to_string(LAYOUT));
    const std::optional<std::int64_t> next = whole_member(d, "next_id");
    // Ids start at 1, so the next id is never below it.
    if (!next || *next < 1) return damaged("\"next_id\" is not a whole number above 0");
    const Json* rows = engine::find_member(d, "lines");
    if (rows == nullptr || !rows->is_array()) return damaged("\"lines\" is not a list");
    auto out = std::make_unique<CityLines>();
    out->next_id = *next;
    out->lines.reserve(rows->size());
    absl::flat_hash_set<std::int64_t> ids;
    ids.reserve(rows->size());
    for (const Json& row : *rows) {
        // Accepted rows are appended at the end of the loop, so the size plus one is the number,
        // from 1, of the row being read.
        const std::string where = "line " + std::to_string(out->lines.size() + 1) + ": ";
        if (!row.is_object()) return damaged(where + "not a map");
        const std::optional<std::int64_t> id = whole_member(row, "id");
        const std::optional<std::int64_t> depot = whole_member(row, "depot");
        const std::optional<std::int64_t> color = whole_member(row, "color");
        const std::optional<std::int64_t> buses = whole_member(row, "buses");
        const Json* name = engine::find_member(row, "name");
        const Json* stops = engine::find_member(row, "stops");
        // Keeping ids below `next_id` means add_line() can't give out one already in use: with
        // "next_id" 4, only 1 to 3 pass.
        if (!id || *id <= 0 || *id >= *next) return damaged(where + "\"id\" is not a whole number from 1 below \"next_id\"");
        if (!ids.insert(*id).second) return damaged(where + "\"id\" " + std::to_string(*id) + " repeats");
        // 0 is no building: such a line never runs.
        if (!depot || *depot < 0) return damaged(where + "\"depot\" is not a building id");
        if (!color || *color < 0 || *color >= static_cast<std::int64_t>(COLORS.size())) {
            return damaged(where + "\"color\" is not a whole number from 0 to 7");
        }
        if (!buses || *buses < Transit::MIN_BUSES || *buses > Transit::MAX_BUSES) {
            return damaged(where + "\"buses\" is outside the buses a line can have");
        }
        if (name == nullptr || !name->is_string()) return damaged(where + "\"name\" is not a text");
        if (stops == nullptr || !stops->is_array()) return damaged(where + "\"stops\" is not a list");
        Line line;
        line.id = *id;
        line.depot = *depot;
        // The range checks above ensure that narrowing the colour and the buses to int loses
        // nothing.
        line.color = static_cast<int>(*color);
        line.buses = static_cast<int>(*buses);
        // A name that is too long is shortened, not treated as damage.
        line.name = first_characters(name->get_ref<const std::string&>(), NAME_LENGTH);
        line.stops.reserve(stops->size());
        for (const Json& stop : *stops) {
            const std::optional<std::int64_t> node = engine::whole_number(stop);
            // Only the form of the id is checked, as there is no city here to ask; stops whose
            // node doesn't exist go at the next prune().
            if (!node || *node <= 0) return damaged(where + "a stop is not a node id");
            line.stops.emplace_back(*node);
        }
        out->lines.push_back(std::move(line));
    }
    return out;
}

void CityLines::bind(City& city) {
    // A line keeps only the stops whose roads are still there.
    city.changed.connect([this, &city] { prune(city); });
}

void CityLines::clear(City&) { clear(); }

}  // namespace quarrow
