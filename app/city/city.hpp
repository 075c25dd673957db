#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "app/city/city_access_nodes.hpp"
#include "app/city/city_building_status.hpp"
#include "app/city/city_buildings.hpp"
#include "app/city/city_households.hpp"
#include "app/city/city_move_ins.hpp"
#include "app/city/city_occupancy.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/city_part.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/city_snapshot.hpp"
#include "app/city/roads/city_road_index.hpp"
#include "app/city/city_terrain.hpp"
#include "app/city/city_zones.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/plan_rect.hpp"
#include "app/city/roads/road_plan.hpp"
#include "app/city/roads/road_profile.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "app/city/zone_map.hpp"
#include "app/city/roads/road_types.hpp"
#include "app/city/save/city_held_sections.hpp"
#include "app/economy/city_budget.hpp"
#include "app/economy/city_construction.hpp"
#include "app/fields/city_fields.hpp"
#include "app/junction/city_junction_controls.hpp"
#include "app/progression/city_progression.hpp"
#include "knotwork/city_junction.hpp"
#include "app/services/city_health.hpp"
#include "app/services/city_services.hpp"
#include "app/services/service_fire.hpp"
#include "app/stats/city_stats.hpp"
#include "app/transit/city_lines.hpp"
#include "app/utilities/city_decline.hpp"
#include "app/utilities/city_garbage.hpp"
#include "app/utilities/city_power.hpp"
#include "app/utilities/city_utilities.hpp"
#include "app/utilities/city_water.hpp"
#include "app/traffic/city_goods.hpp"
#include "app/traffic/city_parking.hpp"
#include "app/traffic/city_walk.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/city_network.hpp"

namespace knotwork {
class CityTraffic;
}

namespace quarrow {

// The aggregate root of a city's state. Every model of the city is one of its
// fields and every change to roads, land and money goes through its
// operations, whose definitions are split by domain: city_road_edits.cpp,
// city_zone_edits.cpp and city_building_edits.cpp; city.cpp keeps
// construction, the queries, the re-index runs, snapshots, restores and
// emptying the city.
//
// Beside the road graph, the terrain, the building table and its own plain
// fields (money, designs, counters), which the root itself snapshots,
// restores and empties, every model of the city is a part: it binds to the
// city once when the city is built and joins the re-index runs, the
// snapshots, the restores and emptying the city. The parts sit in one fixed
// list, and every one of those calls visits the list in order:
//
//   1. the outside connection, the milestones, the budget, the facility
//      stores (through the utilities: snapshot, restore, emptying and the
//      plots their footprints take) and the statistics: only the stores are
//      undone;
//   2. the road index: indexes the graph's changes and records what changed;
//   3. the access-node cache: forgets the nodes near the changed lines;
//   4. the junction controls: refresh the controls of the changed nodes;
//   5. the plot layout and its occupancy: new plots, the building checks;
//   6. the zone cells: snapshot, restore and emptying;
//   7. the environment fields: emptying;
//   8. the households: re-sync after road changes, capacity changes, emptying;
//   9. the construction sites: emptying;
//  10. the moving vans: forget their routes after road changes, emptying;
//  11. the bus lines: emptying (their stops are pruned on `changed`);
//  12. the walking distances: dropped on `changed`;
//  13. the goods deliveries: emptying, and emptied after a restore;
//  14. shop parking: marked on `changed` and `buildings_changed`, emptying.
//  15. the held save sections: emptying.
//  16. decline: emptying.
//  17. health: emptying.
//  18. fires: emptying.
//
// A new model is a field plus its place in that list (a facility store also
// joins the utilities' front, CityUtilities::add_store, when it binds; the
// models still to come go after the zones); it never edits the calls. A restore first asks every part whether it takes the snapshot, then
// loads the road graph, then hands the snapshot to the parts; the full
// re-index and the signals follow the last part. After a re-index run the
// graph's change record is emptied, so that edits the parts make to node
// controls do not come back as road changes.
//
// Plan metres with +y north; network points are (x, y, height); money is whole
// dollars. Main thread only.
class City {
public:
    using Zone = quarrow::Zone;
    using Density = quarrow::Density;
    static constexpr Zone NONE = Zone::NONE;
    static constexpr Zone RESIDENTIAL = Zone::RESIDENTIAL;
    static constexpr Zone COMMERCIAL = Zone::COMMERCIAL;
    static constexpr Zone INDUSTRIAL = Zone::INDUSTRIAL;
    static constexpr Density LOW = Density::LOW;
    static constexpr Density MEDIUM = Density::MEDIUM;
    static constexpr Density HIGH = Density::HIGH;

    static constexpr double MAP_HALF = 1000.0;
    static constexpr double LANE_WIDTH = 3.5;
    static constexpr double CELL = 64.0;
    static constexpr double ROAD_Z_STEP = 20.0;
    // The road profile's steepest ramp, under the city's name too.
    static constexpr double MAX_GRADE = RoadProfile::MAX_GRADE;
    static constexpr double ZONE_CELL = 4.0;
    static constexpr double KERB = 0.25;
    static constexpr int DENSITY_STEP = 4;
    static constexpr int DENSITIES = 3;
    // A plot's occupant when a facility's footprint covers it rather than a building.
    static constexpr BuildingId FACILITY{-2};
    static constexpr std::int64_t START_MONEY = 70000;
    static constexpr std::int64_t BUILDING_PRICE_BASE = 1500;
    static constexpr std::int64_t BUILDING_PRICE_PER_SLOT = 250;

    using RoadType = RoadTypes::RoadType;
    using EditResult = knotwork::CityNetwork::EditResult;
    // Metres at grade, raised and in tunnel.
    using GradeLengths = std::array<double, 3>;

    // Reads the game's data files (the road types, the milestones), the
    // first time only: the game's start-up calls it before the first city.
    // A damaged file is reported and its defaults stand in.
    static void load_data_files();

    City();
    ~City();
    City(const City&) = delete;
    City& operator=(const City&) = delete;

    // ---- sub-models
    // The road graph: read it freely, edit it only through the City.
    knotwork::CityNetwork network;
    // The ground; a new city starts on a flat map. Replaced by set_terrain.
    CityTerrain terrain;
    CityOutside outside;
    // Milestones reached, unlocks and land prices; loaded in place.
    CityProgression progression;
    // Taxes, ledgers and loans; a load takes the saved ones in place
    // (CityBudget::load_from), keeping the expense hooks.
    CityBudget budget;
    // The utility register and the front of the facility stores.
    CityUtilities utilities;
    // The statistics history; loaded in place.
    CityStats stats;
    // The building plots of the current road layout: a new object at every
    // re-index, so plot indexes hold only until the next road change.
    std::unique_ptr<CityPlots> plots;
    // The building table; the save reader replaces it on load.
    CityBuildings buildings;
    // People, homes and jobs; loaded in place.
    CityHouseholds households;
    // The vans bringing households in from the outside; loaded in place.
    CityMoveIns move_ins;
    // The player's junction controls and lane arrows; loaded in place.
    CityJunctionControls junction_controls;
    // The environment grids, with the standard fields.
    CityFields fields{CityFields::standard()};
    // The open building sites.
    CityConstruction construction;
    // The player's bus lines; loaded in place, not undone.
    CityLines lines;
    // Walking distances between road nodes, dropped on every road or land
    // change, and the walkers and transit choice of the last trip table.
    CityWalk walk;
    // Goods deliveries, planned at every trip-table build; never saved.
    CityGoods goods;
    // Shop parking, recomputed lazily after changes; never saved.
    CityParking parking;
    // The save sections of models still to come, kept as loaded and
    // written back unchanged.
    CityHeldSections held_sections;
    // Pumps, outflows and pipes, and which buildings have water and sewage;
    // bound in the construction (its store, checks and budget lines).
    CityWater water;
    // The landfills and incinerators and the waste of the buildings; bound
    // in the construction (its facility store, check, budget line and
    // listener), before the services.
    CityGarbage garbage;
    // The power plants and lines, the grid solve and the electricity field;
    // bound in the construction (its store, the POWER check, its budget line).
    CityPower power;
    // The service facilities, their reach and coverage; bound in the
    // construction (its fields, budget lines and facility store).
    CityServices services;
    // How long buildings have lacked their utilities, and the shells of
    // those abandoned for it; stepped by the clock, emptied with the city.
    CityDecline decline;
    // Deaths, the dead kept at home and their collection by deathcare;
    // stepped by the clock, emptied with the city.
    CityHealth health;
    // Fires, ruins and scorch marks; stepped by the clock, emptied with the
    // city.
    ServiceFire fire;

    // ---- other state
    std::int64_t growth_seed = 1;
    std::int64_t tick_count = 0;
    std::int64_t money = START_MONEY;
    // The last adopted traffic assignment, absent until the traffic scheduler
    // adopts one; readers test it and its is_assigned(). Emptying the city
    // drops it (its flows belong to roads that are gone), and so must every
    // operation that replaces the roads wholesale.
    std::shared_ptr<knotwork::CityTraffic> traffic;
    // Junction editor layouts by node id written as decimal text.
    std::map<std::string, nlohmann::ordered_json> junction_designs;
    // Where zones changed last; empty means everywhere.
    PlanRect zones_area;

    // ---- signals (no arguments; listeners only mark themselves dirty)
    engine::Signal<> changed;            // roads or land
    engine::Signal<> zones_changed;
    engine::Signal<> buildings_changed;
    engine::Signal<> economy_changed;    // money
    engine::Signal<> terrain_changed;
    engine::Signal<> controls_changed;   // junction controls or lane arrows

    // ---- road and position queries (ids the index does not hold answer defaults)
    const std::vector<knotwork::SegmentId>& segment_ids() const { return roads_.segment_ids(); }
    const std::vector<knotwork::NodeId>& node_ids() const { return roads_.node_ids(); }
    std::size_t segment_count() const { return roads_.segment_ids().size(); }
    std::size_t node_count() const { return roads_.node_ids().size(); }
    const std::vector<glm::dvec2>& segment_line(knotwork::SegmentId id) const;
    const std::vector<glm::dvec3>& segment_points(knotwork::SegmentId id) const;
    double segment_width(knotwork::SegmentId id) const;
    std::pair<int, int> segment_lanes(knotwork::SegmentId id) const;
    const RoadType& segment_type(knotwork::SegmentId id) const;
    std::vector<knotwork::NodeId> segment_ends(knotwork::SegmentId id) const;
    GradeLengths segment_grade(knotwork::SegmentId id) const;
    glm::dvec2 node_position(knotwork::NodeId id) const;
    double node_height(knotwork::NodeId id) const;
    const std::vector<knotwork::SegmentId>& node_segments(knotwork::NodeId id) const;
    double node_width(knotwork::NodeId id) const;
    std::vector<double> node_headings(knotwork::NodeId id) const;
    // Candidates only: the segments filed in the cells under p +- radius, ascending.
    std::vector<knotwork::SegmentId> segments_near(glm::dvec2 p, double radius) const;
    // End nodes of nearby segments within radius of p, nearest first (then by id).
    std::vector<knotwork::NodeId> nodes_near(glm::dvec2 p, double radius) const;
    // Changes whenever a segment line changes or a segment comes or goes.
    std::int64_t roads_hash() const { return static_cast<std::int64_t>(roads_.roads_hash()); }
    static glm::dvec2 clamp_to_map(glm::dvec2 p, double half = MAP_HALF);
    double map_half() const;
    double owned_half() const;

    // Plan length of all segments, and their upkeep in dollars a tick.
    double road_length() const { return roads_.road_length(); }
    double road_upkeep() const { return roads_.road_upkeep(); }
    // Grade lengths of a profile: each piece goes to raised when both its ends
    // stand more than GRADE_CLEAR above the ground, to tunnel when both stand
    // more than that below it, else to at grade.
    GradeLengths grade_lengths(std::span<const glm::dvec3> points) const;
    // The line draped on the ground: on a hilly map densified every ROAD_Z_STEP.
    std::vector<glm::dvec3> lift(std::span<const glm::dvec2> points) const;

    // ---- people (the households re-sync first)
    std::int64_t population() { return households.population(); }
    double unemployment() { return households.unemployment(); }

    // ---- money and land
    void add_money(std::int64_t amount);
    // False, with nothing changed, when amount is more than the money.
    bool spend(std::int64_t amount);
    // Buys a land tile when progression.tile_check allows it: pays the price,
    // owns the tile and re-indexes; answers the check (not undoable).
    CityProgression::TileCheck buy_tile(CityProgression::Tile tile);

    // ---- road edits
    // They charge nothing: callers test the price first and spend it after a
    // success. A refusal changes nothing and emits nothing; a success
    // re-indexes and emits `changed`.
    //
    // A road of the given type (the default type for an empty id) at a level
    // (-1 tunnel .. 2 high) along the plan points: build_road of plan_road.
    EditResult add_road(std::span<const glm::dvec2> points, std::string_view type_id = "", RoadLevel level = RoadLevel::GROUND);
    // Builds a plan of plan_road exactly as it stands (its points, at its
    // price): its refusal reason, else the road graph's result. A plan holds
    // until the next road change.
    EditResult build_road(const RoadPlan& plan);
    // A cubic Bezier curve from a to b with control points c0 and c1 in steps
    // pieces: the graph's own curve on a flat map at ground level, else a road
    // along the sampled curve.
    struct Curve {
        glm::dvec2 a{0.0};
        glm::dvec2 c0{0.0};
        glm::dvec2 c1{0.0};
        glm::dvec2 b{0.0};
        int steps = 16;
        std::string_view type_id{};  // empty for the default road
        RoadLevel level = RoadLevel::GROUND;
    };
    EditResult add_curve(const Curve& curve);
    struct [[nodiscard]] UpgradeResult : quarrow::EditResult {
        knotwork::SegmentId segment;
        bool reversed = false;
    };
    // Changes a segment's type in place; choosing its own one-way type turns
    // the one-way street round.
    UpgradeResult upgrade_segment(knotwork::SegmentId id, std::string_view type_id);
    // Whole dollars the upgrade costs: the dearer metres over the priced
    // length; nothing for a reversal, a downgrade or an unknown type or road.
    std::int64_t upgrade_cost(knotwork::SegmentId id, std::string_view type_id) const;
    // Removing is free and refunds nothing. The stub to the outside stays.
    EditResult remove_segment(knotwork::SegmentId id);
    // A new ground for a new city: not undoable.
    void set_terrain(CityTerrain t);

    // ---- junction edits (they charge their own cost)
    // Chooses a node's control kind (CityJunctionControls::Kind) and pays its
    // price: refused with the controls' reason, "unknown control", an empty
    // error when the kind is already the choice, or "not enough money" with
    // the cost. Emits `controls_changed` (and `economy_changed` when paid).
    quarrow::EditResult set_junction_control(knotwork::NodeId node, CityJunctionControls::Kind kind);
    // Sets the arrows of the lanes of one arm entering a node (an empty list
    // clears them). Free; emits `controls_changed`.
    quarrow::EditResult set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment, std::span<const std::string> arrows);
    struct [[nodiscard]] JunctionResult : quarrow::EditResult {
        bool changed = false;
        std::vector<BuildingId> demolished;
    };
    // Builds a junction designer's layout for the bundle it was opened
    // with: the package imports it into the road graph and prices it; a
    // price above the money is refused ("not enough money", reason "money")
    // with the graph as it was. On success it pays, keeps the layout under
    // the node in junction_designs and hands the junction controls the
    // design's control and rule (when anything changed or was paid), clears
    // the buildings the design demolishes, re-indexes what changed (the arms
    // and the node) and emits `changed` and `economy_changed`. The cleared
    // buildings go with the undo step.
    JunctionResult apply_junction(knotwork::CityJunction& junction, const nlohmann::ordered_json& bundle,
                                  const nlohmann::ordered_json& layout);
    // The buildings apply_junction (or a restore's clear_again) cleared
    // since the last call, as a snapshot's bring_back holds them: the undo
    // history takes them after each edit and each step.
    nlohmann::ordered_json take_cleared_buildings();

    // ---- profiles, checks and prices (see RoadProfile)
    // The road add_road would build: profile, joins, check and price in one
    // value, which the road tool's preview shows and build_road builds.
    RoadPlan plan_road(std::span<const glm::dvec2> points, std::string_view type_id = "", RoadLevel level = RoadLevel::GROUND) const;
    std::vector<glm::dvec3> profile(std::span<const glm::dvec2> points, RoadLevel level = RoadLevel::GROUND) const;
    // The height above the ground of what a road end at p would join, or want.
    double end_height(glm::dvec2 p, double want) const;
    // "" when the profile fits the land at this full width, else the reason.
    std::string check_road(std::span<const glm::dvec3> p3, double width) const;
    // One byte a piece: 1 where that piece fails check_road.
    std::vector<std::uint8_t> bad_pieces(std::span<const glm::dvec3> p3, double width) const;
    // The type's full width; 11 m when the type does not exist.
    static double road_width(std::string_view type_id = "");
    // False for a type that does not exist or is not buildable; else whether
    // its unlock key is empty or open.
    bool is_road_type_unlocked(std::string_view type_id) const;
    // Plan length times the type's cost per metre, without grades.
    static double road_cost(std::span<const glm::dvec2> points, std::string_view type_id = "");
    // Price in dollars of the road as add_road would build it; callers charge its ceiling.
    double road_price(std::span<const glm::dvec2> points, std::string_view type_id = "", RoadLevel level = RoadLevel::GROUND) const;
    // A segment's metres priced as ground metres (raised and tunnel metres weighed).
    double priced_length(knotwork::SegmentId id) const;
    // True when the segment runs raised or in tunnel somewhere: no plots along it.
    bool segment_separated(knotwork::SegmentId id) const;
    // Plan length of the segments of each road type, by type id.
    std::map<std::string, double> road_length_by_type() const;

    // ---- zones
    // Paints the zone cells of the given plots; {ok false, "no change"} when no
    // cell changed. Removes the buildings that no longer match their zone.
    quarrow::EditResult paint_zone(std::span<const std::int32_t> plot_ids, Zone zone, Density density = LOW);
    Zone zone_at(glm::dvec2 p) const;
    Density density_at(glm::dvec2 p) const;
    // At the plot's centre; NONE and LOW for an index outside the layout.
    Zone plot_zone(std::int32_t plot) const;
    Density plot_density(std::int32_t plot) const;
    // zone + 4 x density (density clamped to 0..2); 0 for NONE.
    static int zone_code(int zone, int density);
    static bool valid_zone_code(std::int64_t code) { return ZoneMap::valid_code(code); }
    // The saved zone cells: triples (cell x, cell y, code) by x, then y.
    const std::vector<std::int32_t>& zones_array() const { return zones_.map.array(); }
    // Changes whenever a zone cell changes.
    std::uint64_t zones_stamp() const { return zones_.map.stamp(); }
    // The zone cells as they stand, shared (copied before the next paint):
    // what a save hands to its worker.
    std::shared_ptr<const ZoneMap::Cells> zone_cells() const { return zones_.map.share(); }

    // ---- buildings (an id without a row answers false, 0 or empty)
    struct BuildingOrder {
        glm::dvec2 size{10.0, 10.0};  // frontage, depth
        double height = 6.0;
        int style = 0;
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
        double yard = 1.5;  // from the plot's front edge to the building's
    };
    // A building on a zoned plot, of the zone and density there; 0, with
    // nothing added, for a plot outside the layout or without a zone.
    BuildingId add_building(std::int32_t plot, const BuildingOrder& wanted);
    // An empty building (no homes, no jobs) and its construction site for
    // the wanted building's homes and jobs, built in the given ticks; 0 as
    // add_building.
    BuildingId add_site(std::int32_t plot, const BuildingOrder& wanted, int ticks);
    // Gives a finished construction site its capacity.
    bool finish_site(BuildingId id, std::int32_t homes, std::int32_t jobs);
    // One level up; false when gone or at the top level.
    bool level_up(BuildingId id);
    // A new row (new id) with the same box and look and the given capacity.
    BuildingId replace_building(BuildingId id, std::int32_t homes, std::int32_t jobs);
    // Several replace_building at once, with one plot update and one
    // `buildings_changed` for all of them; the new ids in order (0 for an id
    // without a row).
    struct Refit {
        BuildingId id;
        std::int32_t homes = 0;
        std::int32_t jobs = 0;
    };
    std::vector<BuildingId> replace_buildings(std::span<const Refit> refits);
    bool remove_building(BuildingId id);
    void remove_buildings(std::span<const BuildingId> ids);
    const std::vector<BuildingId>& building_ids() const { return buildings.ids; }
    std::size_t building_count() const { return buildings.count(); }
    std::int32_t homes(BuildingId id) const;
    std::int32_t jobs(BuildingId id) const;
    Zone building_zone(BuildingId id) const;
    // The box's corners (in the order of CityPlots::corners), empty when gone.
    std::vector<glm::dvec2> building_footprint(BuildingId id) const;
    std::int64_t total_homes() const { return buildings.total_homes(); }
    std::int64_t total_jobs() const { return buildings.total_jobs(); }
    // One record per building for the junction editor ("id", "name", "kind",
    // "x", "y", "w", "d", "h", "price", "protected").
    nlohmann::ordered_json building_footprints() const;
    // What each building is going through (a site and its progress, fires,
    // decline), as the card and the building layer ask it.
    const BuildingStatusHook& building_status() const { return status_; }

    // ---- plots
    // A building id, FACILITY, or 0 (also for an index outside the layout).
    BuildingId plot_building(std::int32_t plot) const;
    // Ascending free plots with a zone at their centre.
    std::vector<std::int32_t> vacant_plots() const;

    // ---- access nodes
    // The road node a building's trips start from (none if it has none); for
    // OUTSIDE_BUILDING the outside node. Cached until a line near it changes.
    knotwork::NodeId building_node(BuildingId id);
    // building_node of every building row, in row order; valid until the
    // next change of buildings or roads.
    const std::vector<knotwork::NodeId>& building_nodes() { return access_.row_nodes(*this); }
    // building_node of the building in a row, kept with that column.
    knotwork::NodeId building_node_at(std::size_t row) { return access_.row_node(*this, row); }
    // None when every access node must be taken as moved; else the buildings
    // whose node was forgotten since the last call, with the node each had.
    std::optional<std::map<BuildingId, knotwork::NodeId>> take_moved_building_nodes();
    // The road changes since a caller's mark, for caches of road searches
    // (see CityAccessNodes::changes_since); the count moves with every
    // re-index run.
    std::uint64_t road_runs() const { return access_.runs(); }
    std::optional<std::vector<PlanRect>> road_changes_since(std::uint64_t& mark) const {
        return access_.changes_since(mark);
    }
    static constexpr BuildingId OUTSIDE_BUILDING{-1};

    // ---- snapshots (undo, redo and loading)
    CitySnapshot snapshot();
    // The same without the road graph, which undo keeps as patches.
    CitySnapshot snapshot_without_roads();
    // False, with nothing changed, when the road graph refuses the network or
    // the money is not a whole number; restore_error() then says why. A
    // text or a map re-indexes the whole city; a patch only what it changes
    // (and the buildings' fit where the zones change: within the snapshot's
    // zones_area when it has one, else everywhere); a patch that leaves the
    // zones as they were does not signal zones_changed.
    [[nodiscard]] bool restore(const CitySnapshot& s);
    const std::string& restore_error() const { return restore_error_; }
    // Grows by one each time the road graph is replaced wholesale (a
    // restore: undo, redo or a load; emptying the city). An edit hands out
    // fresh ids, but a replaced graph takes its ids back, so an id read
    // before may name another road now: work begun on the roads compares
    // this before its result is used.
    std::uint64_t road_generation() const { return road_generation_; }

    // ---- lifecycle
    // Empties the city for a new game; the terrain and the growth seed stay.
    void clear();
    // Builds the highway stub to the outside at the map edge.
    EditResult add_outside_connection();
    // The outside connection's node while it is in the index, else none.
    knotwork::NodeId outside_node() const;

    // ---- parts
    // The road index, for the parts that read its records.
    const CityRoadIndex& roads() const { return roads_; }
    // Every part, in the order each call visits them (see above).
    const std::vector<CityPart*>& parts() const { return parts_; }

private:
    // The node of the stub's segments within 1 m of its outer end, nearest first; 0 for none.
    knotwork::NodeId stub_outer_node(const std::vector<knotwork::SegmentId>& stub, glm::dvec2 outer) const;
    // Takes the graph's change record and runs every part's step: a full run
    // when asked or when the record says everything changed.
    void reindex(bool full);

    CityRoadIndex roads_;
    CityAccessNodes access_;
    CityOccupancy occupancy_;
    CityZones zones_;
    CityBuildingStatus status_{*this};
    // The parts in their fixed order; a new part takes its place here.
    const std::vector<CityPart*> parts_{&outside,    &progression,  &budget,   &utilities, &stats,
                                        &roads_,     &access_,      &junction_controls,    &occupancy_,
                                        &zones_,     &fields,       &households, &construction,
                                        &move_ins,   &lines,        &walk,     &goods,     &parking,
                                        &held_sections, &decline,  &health,   &fire};
    std::string restore_error_;
    // The rows apply_junction cleared, until the undo history takes them.
    nlohmann::ordered_json cleared_ = nlohmann::ordered_json::array();
    // Removes the buildings one by one, keeping each row in cleared_ with
    // the row index it left; and puts such rows back, last first.
    bool clear_buildings(std::span<const BuildingId> ids);
    bool put_back_buildings(const nlohmann::ordered_json& rows);
    std::uint64_t road_generation_ = 0;
    // The facility boxes the plots were last worked out for; past this many
    // boxes come or gone at once every plot is worked out again.
    std::vector<CityUtilities::PlotBox> facility_boxes_;
    static constexpr std::size_t FACILITY_REWORK_LIMIT = 16;
    void facilities_moved();
};

}  // namespace quarrow
