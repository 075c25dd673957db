#pragma once
#include <any>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "app/city/building_node_sums.hpp"
#include "app/city/kinds/building_id.hpp"
#include "app/fields/coverage_draw.hpp"
#include "app/progression/city_progression.hpp"
#include "app/utilities/facility_reach.hpp"
#include "app/utilities/facility_rows.hpp"
#include "app/utilities/facility_store.hpp"
#include "app/utilities/listed_reach.hpp"
#include "app/utilities/row_guess.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/city_traffic.hpp"
#include "knotwork/id.hpp"

namespace quarrow {

class City;

// The city's waste service: the landfills and incinerators the player places
// (the facility store "garbage" behind the utility registry), the waste every
// building makes and holds until it is collected, the collection by the
// sites that reach the building's road node, the GARBAGE utility check, the
// "garbage" field that shows where waste piles up, the garbage trucks' trips
// and the sites' upkeep. The kinds and the waste rules come from
// data/garbage.json.
//
// The service runs only once LANDFILL_KEY is unlocked: before that no waste
// is held, every building passes the check and no truck drives.
//
// Waste is counted in whole units: a building makes `per_home` units a tick
// for each home and `per_job` for each job; it lacks collection once it holds
// `full_ticks` ticks of its output, and never holds more than `cap_ticks`.
// A site takes at most its kind's "collect" a tick, holds at most its
// "capacity" and destroys its "burn" every tick.
//
// The cover (which sites serve a road node, nearest by road first) is rebuilt
// lazily after a facility or road change, from each site's road search kept
// until a road change may have moved it; it is never saved. Main thread only.
class CityGarbage final : public FacilityStore, public FacilityRows {
public:
    using Json = nlohmann::ordered_json;
    using NodeId = knotwork::NodeId;
    using TripRow = knotwork::CityTraffic::TripRow;
    using Color = std::uint32_t;  // 0xRRGGBB

    static constexpr std::string_view DATA_PATH = "data/garbage.json";
    static constexpr std::string_view DATA_FORMAT = "tollmere.quarrow.garbage";
    static constexpr std::int64_t VERSION = 1;
    static constexpr int LAYOUT = 1;
    static constexpr std::string_view PREFIX = "garbage";
    static constexpr std::string_view LANDFILL_KEY = "garbage.landfill";
    static constexpr int SLICE = 256;
    static constexpr std::int64_t FIELD_EVERY = 16;
    static constexpr int DRAW_SLICE = 640;
    static constexpr double FIELD_RADIUS = 24.0;
    static constexpr std::int32_t FIELD_FULL = 1500;
    static constexpr double TRUCKS_PER_UNIT = 0.01;
    static constexpr int MAX_KINDS = 255;
    static constexpr Color DEFAULT_COLOR = 0x808080;
    // The most units a site or a building holds: the save keeps both in
    // 32-bit columns, so the data's capacities stay within it and a
    // building's waste stops there.
    static constexpr std::int64_t MAX_UNITS = std::numeric_limits<std::int32_t>::max();
    static constexpr std::string_view DAMAGED = "The save's garbage is damaged.";

    // Defaults of the waste rules (also what a damaged data file leaves).
    static constexpr std::int64_t PER_HOME = 10;
    static constexpr std::int64_t PER_JOB = 8;
    static constexpr std::int64_t FULL_TICKS = 240;
    static constexpr std::int64_t CAP_TICKS = 720;

    struct Kind {
        std::string name;  // the data id (the kind id without "garbage.")
        std::string label;
        std::string short_label;
        std::string unlock;
        std::int64_t cost = 0;
        double upkeep = 0.0;
        double range = 0.0;
        std::int64_t collect = 0;
        std::int64_t capacity = 0;
        std::int64_t burn = 0;
        std::int64_t air = 0;
        std::int64_t ground = 0;
        std::int64_t noise = 0;
        glm::dvec2 size{10.0, 10.0};  // frontage, depth
        double height = 0.0;
        Color color = DEFAULT_COLOR;
    };

    // With an empty record the data file stands in.
    explicit CityGarbage(const Json& data = Json());
    ~CityGarbage() override;
    CityGarbage(const CityGarbage&) = delete;
    CityGarbage& operator=(const CityGarbage&) = delete;

    // ---- data
    // The waste rules and kinds; the facilities stay. Data that fails its
    // check gives the defaults and no kinds.
    void set_data(const Json& d);
    // The data file, read and checked once a run; a damaged one is reported
    // and the defaults stand in.
    static const Json& default_data();
    static Json empty_data();
    // Reads the data from text as default_data reads the file (reports it).
    static Json parse_data(std::string_view text, std::string_view path);
    // "" for good data, else the first reason met.
    static std::string check_data(const Json& d);

    // The "garbage" store and the GARBAGE check with the utilities, the
    // budget line "garbage" and the listener on City::changed.
    void bind(City& city);

    // ---- the facility store (the registry emits facilities_changed)
    std::vector<FacilityKind> kinds() const override;
    // With or without the prefix "garbage."; -1 for none.
    std::int32_t kind_index(std::string_view id) const;
    std::string can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const override;
    Placed place(City& city, std::string_view kind_id, glm::dvec2 p) override;
    // No check and no signal.
    std::int64_t add(std::int32_t kind_number, glm::dvec2 centre, glm::dvec2 front, std::int64_t units = 0);
    bool remove(std::int64_t id);
    Pick pick_at(const City& city, glm::dvec2 p, double radius) const override;
    EditResult remove_at(City& city, glm::dvec2 p, double radius) override;
    std::vector<Footprint> footprints() const override;
    // The record {"next_id", "rows": [[id, data id, centre x, centre y, front x, front y], ...]}.
    Json snapshot_record() const;
    // Rebuilds the sites from a record; each keeps what it held under its id.
    void restore_record(const Json& v);
    std::any snapshot() const override;
    void restore(const std::any& snapshot) override;

    // ---- the service
    bool active(const City& city) const;
    // Units a tick made by building row r.
    std::int64_t output(const City& city, std::int32_t r) const;
    // The GARBAGE check (true for an id the table does not hold).
    bool has(City& city, BuildingId id);
    // Some site that serves the building's road node is not full.
    bool covered(City& city, BuildingId id);
    bool is_full(std::int32_t r) const;
    double fill(std::int32_t r) const;
    // The building's waste against its full mark, 0..1.
    double level(const City& city, BuildingId id) const;
    std::int64_t waste_of(BuildingId id) const;
    std::int64_t uncollected() const;
    // The site ids that serve a road node, nearest by road first.
    std::vector<std::int64_t> serving(City& city, NodeId node);
    // Dollars a tick: every site's upkeep.
    double upkeep(const City& city) const;
    double upkeep() const;

    // ---- simulation
    // The tick's phase 3: burning, waste and collection of one slice of
    // buildings, then the field drawing.
    void step(City& city);
    // Stops a drawing under way and draws the whole field at once.
    void redraw_field(City& city);
    // Whether a drawing of the field is under way.
    bool drawing() const { return draw_.busy(); }
    // The trucks' rows for the trip table: from the nearest site of each
    // served road node to it and back.
    std::vector<TripRow> trips(City& city);
    void mark_roads_changed() { cover_stale_ = true; }
    // Builds the cover when it is stale (what the first step or trip table
    // after a load or a road change would build): a new or loaded city does
    // it before its first frame.
    void prepare(City& city) { rebuild_cover(city); }
    // Whether the cover waits for its next rebuild.
    bool cover_stale() const { return cover_stale_; }
    // The road searches from sites made so far.
    std::uint64_t cover_searches() const { return reach_.searches(); }

    // ---- the save section "garbage"
    Json to_dict() const;
    // Nothing when the section is damaged; sites of kinds the data no
    // longer has are left out.
    static std::unique_ptr<CityGarbage> from_dict(const Json& d);
    // Takes the other's sites (by kind name), counter and waste.
    void load_from(const CityGarbage& other);
    void clear();

    // ---- members others read (with the rows' ids, kind, centre and front)
    // Units held, a site a row.
    std::vector<std::int64_t> stored;
    std::vector<Kind> defs;
    std::int64_t per_home = PER_HOME;
    std::int64_t per_job = PER_JOB;
    std::int64_t full_ticks = FULL_TICKS;
    std::int64_t cap_ticks = CAP_TICKS;
    // Uncollected units by building (only entries above 0).
    std::map<BuildingId, std::int64_t> waste;
    // Units taken by every site in the last step.
    std::int64_t collected = 0;
    // Raised on every change of the sites; the clock clears it and marks the
    // field sources stale.
    bool sources_dirty = false;

private:
    const std::string& name_of(std::uint8_t k) const { return defs[k].name; }
    // Brings the cover up to date: afresh when the sites changed, else
    // only at the nodes where a site's reach moved.
    void rebuild_cover(City& city);
    // The cover's runs of cover_rows_ packed again from reached_.
    void pack_cover();
    // The run of a node whose reached_ list changed.
    void repack(NodeId node);
    // The rows of the sites that serve a road node, nearest first (empty for
    // none); valid until the next change of the sites or the cover.
    std::span<const std::int32_t> cover_of(NodeId node) const;
    // cover_of the road node of a building row, kept by row while the row's
    // node and the cover stay (the row must be below row_cover_'s size).
    std::span<const std::int32_t> row_cover(City& city, std::size_t row);
    void dirty_sites();
    std::int64_t full_mark(std::int64_t out) const { return out * full_ticks; }
    int band(std::int64_t units, std::int64_t out) const;
    std::int32_t cone(std::int64_t units, std::int64_t out) const;
    void run_field(City& city);
    // Drops the waste of buildings the table no longer holds.
    void drop_gone_waste(const City& city);
    void draw_slice(City& city, std::size_t end);

    City* city_ = nullptr;
    // Road node -> where its serving sites' rows, nearest first, stand in
    // cover_rows_ (every node's rows in one run); each site's road node.
    struct Span {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
    };
    absl::flat_hash_map<NodeId, Span> cover_;
    std::vector<std::int32_t> cover_rows_;
    std::vector<NodeId> site_nodes_;
    // Each building row's road node and its span in cover_rows_, as the
    // cover numbered `cover` had them.
    struct RowCover {
        NodeId node = NodeId::none();
        std::uint64_t cover = 0;
        Span span;
    };
    std::vector<RowCover> row_cover_;
    // By node, the sites that reach it: (road distance, site id, site row),
    // nearest first; cover_rows_ holds the same runs, with the room that
    // runs moved or shortened left behind counted in cover_slack_.
    using Reached = std::vector<std::tuple<double, std::int64_t, std::int32_t>>;
    absl::flat_hash_map<NodeId, Reached> reached_;
    std::size_t cover_slack_ = 0;
    // What reached_ holds of each site row (the rows stay while the sites do).
    std::vector<ListedReach> listed_;
    FacilityReach::Distances by_node_scratch_;
    std::vector<NodeId> touched_;
    // The sites changed since the cover was built: the next build starts afresh.
    bool sites_moved_ = true;
    // The units a tick the buildings at each road node make, kept for the
    // trucks' rows, and the rates (per_home, per_job) they were summed at.
    BuildingNodeSums made_by_node_;
    std::pair<std::int64_t, std::int64_t> summed_rates_{0, 0};
    // The trucks' trips as (nearest site's id, node) in that order, with the
    // units a tick fetched there and the site's road node, for the cover of
    // the cover_builds_ they were found with; brought up to date at each
    // trip table from the nodes whose sums moved.
    using Key = std::pair<std::int64_t, NodeId>;
    struct Fetch {
        Key key;
        std::int64_t units = 0;
        NodeId base;
    };
    std::vector<Fetch> fetched_;
    std::uint64_t fetched_cover_ = 0;
    std::uint64_t cover_builds_ = 0;  // counts the cover's rebuilds
    FacilityReach reach_;
    bool cover_stale_ = true;
    bool field_dirty_ = false;
    // After a load or a new city: the next step draws the whole field at
    // once, so that the field follows from the loaded waste alone.
    bool redraw_due_ = true;
    CoverageDraw draw_;
    std::vector<BuildingId> draw_ids_;
    std::size_t draw_next_ = 0;
    std::vector<std::int64_t> room_;
    // The building ids held, one bit each (drop_gone_waste).
    std::vector<std::uint64_t> held_;
    engine::ScopedConnection on_changed_;
    // active(), kept for the check asked for every building.
    mutable CityProgression::Memo active_;
    // The rows the check was last asked for.
    RowGuess checked_;
};

}  // namespace quarrow
