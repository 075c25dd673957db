#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/zone_kind.hpp"
#include "knotwork/id.hpp"

#include "app/city/city_part.hpp"
#include "engine/core/signal.hpp"

namespace quarrow {

class SaveLate;

class City;
class CityBuildings;

// The city's population and labour market. People are kept as rows of
// identical persons (home, age group, education, wealth, employment, job
// slot, count, and byte columns other models add), next to the job sites
// (every building with jobs, and the jobs outside the city while it has an
// outside connection) with their slots per education level, and the homes
// with the households living in them.
//
// It follows the building table and the roads lazily: a change only sets a
// flag, and ensure() (which every query and step calls first) re-syncs: a
// road change relabels the road components and drops jobs out of reach,
// gone buildings lose their homes and sites, new ones gain them, and
// without an outside connection vacant homes fill at once. Totals (people,
// workforce, employed, free homes, free slots per level and per component)
// and the job grids are kept up to date in place between full recounts.
// A re-sync looks only at the buildings the table's record of edits names
// since the last one, and takes a gone building's rows and slots out of
// the totals in place; it looks at every building, and recounts, after a
// load, a road change, or when the record no longer reaches back.
//
// Job matching (city_households_matching.cpp): each step walks rows from a
// cursor and gives an unemployed row the nearest reachable slot it qualifies
// for, the distance lengthened by EDU_PENALTY for each level the slot lies
// below the person's education and by the outside job penalty; one grid of
// GRID cells a level holds the sites with a free slot there. A slot that
// takes only part of a row splits it. The save section is in
// city_households_save.cpp.
//
// Plan metres; main thread only.
class CityHouseholds : public CityPart {
public:
    struct Age {
        enum : std::uint8_t { CHILD = 0, YOUNG = 1, ADULT = 2, SENIOR = 3 };
    };
    struct Edu {
        enum : std::uint8_t { NONE = 0, SCHOOL = 1, COLLEGE = 2, UNIVERSITY = 3 };
    };
    struct Wealth {
        enum : std::uint8_t { LOW = 0, MID = 1, HIGH = 2 };
    };
    struct Emp {
        enum : std::uint8_t { NOT_WORKING = 0, UNEMPLOYED = 1, EMPLOYED = 2 };
    };

    static constexpr int AGES = 4;
    static constexpr int EDUS = 4;
    static constexpr int WEALTHS = 3;
    static constexpr int LEVELS = EDUS;  // job slot levels
    // Household kinds as (weight, adults, children, seniors).
    static constexpr std::array<std::array<int, 4>, 5> HOUSEHOLD_MIX{
        {{30, 1, 0, 0}, {30, 2, 0, 0}, {15, 2, 1, 0}, {15, 2, 2, 0}, {10, 0, 0, 2}}};
    // Weights of the educations of a new adult or senior.
    static constexpr std::array<int, 4> EDU_MIX{15, 45, 28, 12};
    static constexpr std::uint8_t YOUNG_EDU_CAP = Edu::SCHOOL;
    // Per cent of a site's jobs at levels 0 to 3, by the zone of its building.
    static constexpr std::array<std::array<int, 4>, 4> JOB_EDU{
        {{25, 45, 20, 10}, {25, 45, 20, 10}, {25, 45, 20, 10}, {35, 45, 15, 5}}};
    static constexpr BuildingId OUTSIDE{-1};  // id of the outside job site (City::OUTSIDE_BUILDING)
    static constexpr int LAYOUT = 1;
    // Matching.
    static constexpr double EDU_PENALTY = 600.0;  // metres a level below the person's education
    static constexpr double GRID = 200.0;         // job grid cell and search ring width
    static constexpr int STEP_ROWS = 4000;
    static constexpr int STEP_SEARCHES = 128;
    static constexpr int RINGS = 52;  // rings 0..51 reach across the largest map

    static constexpr std::string_view DAMAGED = "The save's households are damaged.";

    using Json = nlohmann::ordered_json;
    using Levels = std::array<std::int64_t, LEVELS>;

    CityHouseholds();
    ~CityHouseholds() override;
    CityHouseholds(const CityHouseholds&) = delete;
    CityHouseholds& operator=(const CityHouseholds&) = delete;

    // ---- the rows (one entry a row in every column)
    std::vector<BuildingId> home;
    std::vector<std::uint8_t> age;
    std::vector<std::uint8_t> edu;
    std::vector<std::uint8_t> wealth;
    std::vector<std::uint8_t> emp;
    std::vector<BuildingId> job;  // site id, OUTSIDE, or none
    std::vector<std::uint8_t> job_edu;
    std::vector<std::int32_t> count;

    // A byte column other models register; kept in step with the rows.
    struct Field {
        std::string name;
        std::uint8_t default_value = 0;
        std::vector<std::uint8_t> values;
    };
    // In the order added (references stay valid as columns are added).
    std::deque<Field> fields;

    // ---- job sites: four counts a site at site x 4 + level
    std::vector<BuildingId> job_ids;
    std::vector<std::int32_t> slots;
    std::vector<std::int32_t> filled;

    // Where the matching step goes on.
    std::int64_t cursor = 0;

    // Households moved in or out, rows hired, or a re-sync changed something.
    engine::Signal<> changed;

    // Stores the city and listens to its building changes (road changes
    // arrive through the re-index).
    void bind(City& city) override;

    // ---- queries (re-sync first, except row_count, rows_of, migrating, reach)
    std::size_t row_count() const { return home.size(); }
    std::int64_t population();
    std::int64_t workforce();
    std::int64_t employed();
    std::int64_t unemployed();
    double unemployment();
    std::int64_t free_homes();
    Levels free_slots();
    Levels job_slots();
    Levels workforce_by_edu();
    std::int64_t households_in(BuildingId id);
    std::pair<std::int64_t, std::int64_t> workers(BuildingId id);
    std::vector<std::int64_t> rows_of(BuildingId id) const;
    std::map<BuildingId, std::map<BuildingId, std::int64_t>> links();
    bool migrating() const;
    std::int64_t reach(BuildingId id);
    // The known homes, ascending.
    std::vector<BuildingId> home_ids() const;

    // ---- columns
    std::vector<std::uint8_t>& add_field(std::string_view name, int default_value = 0);
    // An empty column for a name without one.
    const std::vector<std::uint8_t>& field(std::string_view name) const;
    // A new row taking n of row r's persons with all of r's values.
    std::size_t split_row(std::size_t r, std::int32_t n);

    // ---- re-sync and building changes
    void ensure();
    // Off, every re-sync looks at every building and recounts, as the first
    // one after a load does: what the kept rows are checked against.
    void follow_edits(bool on) { follow_edits_ = on; }
    void resized(BuildingId id, std::int32_t old_homes);
    // Slots per level for n jobs of a site in a zone.
    static Levels split_jobs(std::int64_t n, int zone);
    // Half-open runs of entries flagged 1, as start, end, start, end...
    static std::vector<std::size_t> kept_runs(std::span<const std::uint8_t> keep);
    // The same runs for n entries without those at `gone` (ascending, once each).
    static std::vector<std::size_t> runs_without(std::span<const std::size_t> gone, std::size_t n);

    // ---- people leaving
    struct Removed {
        // Home id -> persons removed, homes in the order their rows first appear.
        std::vector<std::pair<BuildingId, std::int64_t>> by_home;
        // Homes left without any row, ascending.
        std::vector<BuildingId> empty;
    };
    // deaths: (row, persons) in order. The emptied rows go at once, the rows
    // behind the first of them moving up; only a home left without a row
    // costs a look at the whole table.
    Removed remove_people(std::span<const std::pair<std::int64_t, std::int64_t>> deaths);
    std::int64_t vacate(BuildingId id, std::int64_t n, bool all = false);

    // ---- arrivals and matching
    // Sends moving vans to vacant homes in the outside's component; 0 (the
    // households count when their van arrives).
    std::int64_t migrate();
    // A van brought n households to home id; answers those who moved in.
    std::int64_t arrive(BuildingId id, std::int64_t n);
    std::int64_t step(std::int64_t rows = STEP_ROWS, std::int64_t searches = STEP_SEARCHES);
    std::int64_t match_all();
    bool educate(std::size_t r, int level);

    // ---- save section "households"
    // The rows as they stand: a save brings them up to date first (ensure,
    // through CitySim::settle), as every query does.
    Json to_dict() const;
    // The same section with its columns as plain copies, for the save
    // worker to turn into text.
    SaveLate to_late() const;
    static std::unique_ptr<CityHouseholds> from_dict(const Json& d);
    // Whether a read section fits the building table it is loaded with: no
    // partly lived-in home holds more households than the table gives it
    // homes. The save reader refuses the households when it does not.
    bool fits(const CityBuildings& buildings) const;
    void load_from(const CityHouseholds& other);
    void clear();

    // A full recount of what is kept in place (totals, free slots per level
    // and component, filled slots, homes and the vacant set, the job grids),
    // compared with the kept values: "" when they agree, else what differs.
    std::string audit();

    // ---- CityPart
    void reindex(City& city, CityReindexRun& run) override;
    void clear(City& city) override;
    void building_resized(City& city, BuildingId building, std::int32_t old_homes) override;

private:
    using CellKey = std::int64_t;
    struct Grid {
        absl::flat_hash_map<CellKey, std::vector<BuildingId>> cells;
        // Cells that held a site since the last rebuild lie within these.
        int min_x = 0, min_y = 0, max_x = -1, max_y = -1;
    };

    // re-sync steps
    void relabel();
    bool same_reach(const absl::flat_hash_map<knotwork::NodeId, std::int64_t>& old,
                    const std::map<BuildingId, knotwork::NodeId>& moved);
    bool drop_unreachable();
    // The buildings edited since the last re-sync, ascending and once each;
    // nothing when every building must be looked at.
    std::optional<std::vector<BuildingId>> take_edits();
    bool remove_gone();
    bool remove_gone(std::span<const BuildingId> edited);
    bool add_new();
    bool add_new(std::span<const BuildingId> edited);
    bool add_fresh(std::span<const BuildingId> fresh);
    void settle_capacity(BuildingId id, std::int32_t cap);
    void refill();
    void recount();
    void compact(std::span<const std::uint8_t> keep);
    void compact_runs(const std::vector<std::size_t>& runs);
    void append_row(BuildingId h, std::uint8_t a, std::uint8_t e, std::uint8_t w, std::uint8_t em, std::int32_t n);
    void generate(BuildingId id, std::int64_t n);

    // sites and homes
    std::int64_t label_of(knotwork::NodeId node) const;
    glm::vec2 site_position(BuildingId id) const;
    void add_site(BuildingId id, std::int64_t jobs, Zone zone);
    void remove_site(std::size_t s);
    void add_home(BuildingId id);
    std::int32_t site_of(BuildingId id) const;
    std::int32_t homes_of(BuildingId id) const;
    Levels& comp_free(std::int64_t comp) { return free_by_comp_[comp]; }
    void release(BuildingId site, int level, std::int64_t n);
    // Whether a home or job site works: the city's utility registry answers.
    bool works(BuildingId id) const;

    // grids
    static CellKey cell_key(int x, int y);
    static std::pair<int, int> cell_of(glm::vec2 p);
    void grid_enter(std::size_t s, int level);
    void grid_leave(std::size_t s, int level);
    void rebuild_grids();
    std::int64_t match_row(std::size_t r);

    City* city_ = nullptr;
    engine::ScopedConnection on_buildings_;
    bool dirty_ = true;
    bool roads_dirty_ = true;

    absl::flat_hash_map<BuildingId, std::int32_t> site_index_;
    std::vector<glm::vec2> site_pos_;
    std::vector<std::int64_t> site_comp_;

    absl::btree_map<BuildingId, std::int32_t> homes_;  // home id -> households
    // Home id -> the homes it is counted with in free_homes_.
    absl::flat_hash_map<BuildingId, std::int32_t> caps_;
    // What the last re-sync read of the table's record of edits.
    std::uint64_t edits_serial_ = 0;
    std::uint64_t edits_mark_ = 0;
    bool follow_edits_ = true;
    absl::btree_set<BuildingId> vacant_;
    // Saved households of partly lived-in homes, read by load_from.
    std::vector<std::pair<BuildingId, std::int32_t>> partial_;

    absl::flat_hash_map<knotwork::NodeId, std::int64_t> labels_;  // road node -> component

    std::int64_t population_ = 0;
    std::int64_t workforce_ = 0;
    std::int64_t employed_ = 0;
    std::int64_t free_homes_ = 0;
    Levels free_{};
    absl::flat_hash_map<std::int64_t, Levels> free_by_comp_;
    std::array<Grid, LEVELS> grids_;
    std::int64_t searches_ = 0;
    // Within one step: per road component, the highest schooling level at
    // which a search went over the whole job grid and found no job. A later
    // row of that component at that level or below finds none either (the
    // step only fills slots), so its search is counted and goes no further.
    absl::flat_hash_map<std::int64_t, int> no_job_;
    // Within one step: the last home matched, its road component and its
    // building row (-2 until looked up). A home's rows lie together, and
    // neither the roads nor the building table change during a step.
    struct LastHome {
        BuildingId id = BuildingId::none();
        std::int64_t comp = 0;
        std::int32_t row = -2;
    };
    LastHome last_home_;
};

}  // namespace quarrow
