#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/city/kinds/plan_rect.hpp"
#include "app/city/zone_map.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {

// The edited state of a city, as City::snapshot takes it and City::restore
// puts it back (undo, redo, loading a save, setting up a generated city).
// Buildings, households and everything simulated are not part of it.
struct CitySnapshot {
    // The road graph: its JSON text (what City::snapshot keeps), a map as
    // the graph's to_dict writes it, or a patch from the graph as it stands
    // (what undo keeps: only what the patch changes is indexed again).
    // Absent is refused.
    std::variant<std::monostate, std::string, nlohmann::ordered_json, std::shared_ptr<const knotwork::CityNetwork::Patch>>
        network;
    // The zone cells shared with the city (copied before the next paint), or
    // a list of (cell x, cell y, code) triples; absent means no zones.
    std::variant<std::monostate, std::shared_ptr<const ZoneMap::Cells>, std::vector<std::int32_t>> zones;
    // Whole dollars; a value that is not a whole number within the range of
    // money is refused. Absent keeps the money.
    std::optional<nlohmann::ordered_json> money;
    // Where its zones differ from those of the city it is restored over, when
    // that is known (undo keeps the area of a paint); empty: anywhere.
    PlanRect zones_area;
    // Junction editor layouts by node id; absent keeps the current ones.
    std::optional<std::map<std::string, nlohmann::ordered_json>> junction_designs;
    // The junction controls' save section; absent keeps the current
    // controls, damaged fails the restore.
    std::optional<nlohmann::ordered_json> junction_controls;
    // The facility stores' snapshots by store prefix (CityUtilities::Snapshot);
    // absent keeps the current facilities, a missing prefix empties its store.
    std::optional<std::map<std::string, std::any, std::less<>>> facilities;
    // Buildings an edit cleared to make room (a redesigned junction), which
    // restoring this snapshot brings back with their own ids and boxes
    // (City::building_rows), and the buildings it clears again (a redo).
    nlohmann::ordered_json bring_back = nlohmann::ordered_json::array();
    std::vector<std::int64_t> clear_again;
};

}  // namespace quarrow
