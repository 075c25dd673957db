#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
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
#include <nlohmann/json.hpp>

#include "app/city/hooks/city_facility_kinds_hook.hpp"
#include "app/city/hooks/city_garage_hook.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/kinds/building_id.hpp"
#include "app/city/kinds/facility_kind.hpp"
#include "app/city/kinds/plan_rect.hpp"
#include "app/utilities/facility_reach.hpp"
#include "app/utilities/facility_rows.hpp"
#include "app/utilities/facility_store.hpp"
#include "app/utilities/listed_reach.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/id.hpp"
#include "knotwork/vehicle_class.hpp"

namespace quarrow {

class City;
class CityFields;

// The city services: the services and their facility kinds read from
// data/services.json, the service facilities the player places (the facility
// store "service" behind the utility registry), which road nodes each
// facility reaches over the roads and how well, the weakening of facilities
// that serve more than their capacity, one coverage field per service, the
// facilities' upkeep on the budget, and the registry of plug-ins (problems,
// happiness terms, parts, pupil tests, cohort steps) through which the
// household, health, police, fire, school and park models attach.
//
// Coverage is measured at road nodes: a building is covered as well as its
// access node. A facility's level at a node it reaches is
// round(255 x strength x (1 - FALLOFF x distance / range)); a node's level is
// the largest over the facilities of that service reaching it.
//
// Caches (reach, segment lengths, serving lists, levels, strengths, counts)
// are never saved and are rebuilt lazily. Main thread only.
class CityServices final : public FacilityStore,
                           public FacilityRows,
                           public CityGarageHook,
                           public CityFacilityKindsHook {
public:
    using Json = nlohmann::ordered_json;
    using Color = std::uint32_t;  // 0xRRGGBB
    using NodeId = knotwork::NodeId;

    static constexpr std::string_view PREFIX = "service";
    static constexpr int LAYOUT = 1;
    static constexpr int SLICE = 256;
    static constexpr int COHORT_SLICE = 256;
    static constexpr double FALLOFF = 0.5;
    static constexpr double FIELD_RADIUS = 40.0;
    static constexpr std::int32_t FIELD_PER_LEVEL = 8;
    static constexpr int HAPPY_BASE = 160;
    static constexpr std::string_view COVER = "cover.";
    static constexpr std::string_view PROBLEM = "problem.";
    static constexpr std::string_view HAPPINESS = "happiness";
    static constexpr std::array<std::string_view, 3> VEHICLES{"car", "service", "lorry"};
    static constexpr int MAX_TREES = 64;
    static constexpr int MAX_KINDS = 255;
    static constexpr std::string_view PATH = "data/services.json";
    static constexpr std::string_view FORMAT = "tollmere.quarrow.services";
    static constexpr std::int64_t VERSION = 1;
    static constexpr Color DEFAULT_COLOR = 0x808080;
    static constexpr std::string_view DAMAGED = "The save's city services are damaged.";

    // ---- plug-ins
    // The rules take the city as it stands: they read access nodes and the
    // services' slice and environment caches, which fill as they are asked.
    using PupilTest = std::function<bool(City&, std::int32_t household_row)>;
    // The slice forms fill `out` (a buffer the pass keeps from slice to
    // slice) with one value a row of start..end-1; rows past its end have
    // the value 0. They may read the slice members (begin_slice), and the
    // coverage they are given is the slice's cover column, the same for the
    // rows of one home.
    // The slice form of a pupil test: one flag a row.
    using PupilRows = std::function<void(City&, std::int32_t first, std::int32_t end, std::vector<std::uint8_t>& out)>;
    using Rate = std::function<std::int64_t(City&, std::int32_t household_row, std::int32_t coverage)>;
    using Rows = std::function<void(City&, std::int32_t first, std::int32_t end, const std::vector<std::uint8_t>& coverage,
                                    std::vector<std::int32_t>& out)>;
    using Term = std::function<std::int64_t(City&, std::int32_t household_row)>;
    using TermRows = std::function<void(City&, std::int32_t first, std::int32_t end, std::vector<std::int32_t>& out)>;
    // Whether a home building drinks dirty water (the water works answer).
    using DirtyWater = std::function<bool(const City&, BuildingId home)>;
    using CohortStep = std::function<void(City&, std::int32_t first, std::int32_t end, std::int64_t pass_ticks)>;

    // A model that takes part in the services' ticks; each call has a
    // do-nothing default.
    class Part {
    public:
        virtual ~Part() = default;
        virtual bool steps() const { return false; }
        virtual void step(City&) {}
        // Whether level() answers; a part without one is left out of level_service.
        virtual bool levels() const { return false; }
        virtual double level(City&, std::int32_t /*building_row*/) { return 1.0; }
        virtual void clear() {}
    };

    struct Problem {
        std::string name;
        std::string service_id;     // as registered; the number follows the data
        std::int32_t service = -1;
        Rate rate;
        std::int64_t weight = 0;
        Rows rows;
    };

    struct Service {
        std::string name;   // the id: its coverage field's and budget line's name
        std::string label;  // shown name
        int field = -1;     // its coverage field in City::fields, -1 until bound
        std::array<Color, 3> colors{};
        std::int64_t happy = 0;
        std::int64_t land = 0;
        PupilTest pupils;  // set: a school service
        PupilRows pupil_rows;  // the test's slice form, when it has one
    };

    struct Kind {
        std::string name;  // the kind id without the prefix
        std::int32_t service = 0;
        std::string label;
        std::string short_label;
        std::string unlock;
        std::int64_t cost = 0;
        double upkeep = 0.0;
        std::int64_t capacity = 0;
        double range = 1.0;
        knotwork::VehicleClass vehicle = knotwork::VehicleClass::SERVICE;
        glm::dvec2 size{10.0, 10.0};  // frontage, depth
        double height = 0.0;
        Color color = DEFAULT_COLOR;
        std::int64_t noise = 0;
        std::int64_t trees = 0;
        std::int64_t store = 0;
        std::int64_t burn = 0;
        std::int64_t collect = 0;
    };

    // (road distance, facility id), nearest first.
    using Serving = std::vector<std::pair<double, std::int64_t>>;

    // With an empty record the shared default data stands in.
    explicit CityServices(const Json& data = Json());
    ~CityServices() override;
    CityServices(const CityServices&) = delete;
    CityServices& operator=(const CityServices&) = delete;

    // ---- data
    // Rebuilds the service and kind lists and empties the serving lists and levels.
    void set_data(const Json& d);
    // The data file, read and checked once a run; a damaged one is reported
    // and the empty data stands in.
    static const Json& default_data();
    static Json empty_data();
    // Reads the data from text as default_data reads the file (reports it).
    static Json parse_data(std::string_view text, std::string_view path);
    // "" for good data, else the first reason met.
    static std::string check_data(const Json& d);
    static knotwork::VehicleClass vehicle_class(std::string_view word);
    // A colour text "rrggbb" as a colour; nothing for anything else.
    static std::optional<Color> parse_color(const Json& v);
    static std::string color_text(Color c);

    // The coverage fields, the budget lines, the "service" store and the
    // listener on City::changed.
    void bind(City& city);
    void add_fields(CityFields& fields);

    // ---- lookups
    std::int32_t service_index(std::string_view id) const;
    // With or without the prefix "service.".
    std::int32_t kind_index(std::string_view id) const;

    // ---- coverage
    std::int32_t node_coverage(std::int32_t service, NodeId node) const;
    std::int32_t coverage(City& city, std::string_view service_id, std::int64_t building);
    Serving serving(City& city, std::int32_t service, NodeId node);
    double strength(std::int64_t id) const;

    // ---- the household cohort pass (city_services_cohorts.cpp)
    // The four environment values of a home: the ground pollution, air
    // pollution and noise levels (0..1) at its centre, and 1 when it drinks
    // dirty water.
    struct Env {
        double ground = 0.0;
        double air = 0.0;
        double noise = 0.0;
        double dirty = 0.0;
    };
    // The same four as columns, one value a slice row.
    struct SliceEnv {
        std::vector<double> ground, air, noise, dirty;
    };
    using Averages = std::map<std::string, std::int64_t, std::less<>>;
    // The pass's column names: the cover columns in data order, the problem
    // columns in registration order, then "happiness".
    std::vector<std::string> columns() const;
    // The people-weighted average of a column over the last whole pass, 0 when none.
    std::int64_t average(std::string_view column) const;
    const Averages& averages() const { return averages_; }
    // Sets the slice members for household rows start..end-1 and forgets the slice's environment.
    void begin_slice(City& city, std::int32_t start, std::int32_t end);
    // The slice's home environment, computed on first call until the slice ends.
    const SliceEnv& slice_env(City& city);
    // Nothing when the home building does not exist; cached per home while a slice is computed.
    std::optional<Env> home_env(City& city, BuildingId home);
    // While a slice is computed, the values of a pass column ("cover." or
    // "problem." + name) the slice has finished, one a slice row, so that a
    // later problem may build on an earlier one's; null otherwise.
    const std::vector<std::uint8_t>* slice_column(std::string_view column) const;
    // The cover column of a service (by number) while the pass computes the
    // slice of rows start..end-1, its cohort steps included; null otherwise.
    const std::vector<std::uint8_t>* slice_cover(std::int32_t service, std::int32_t start, std::int32_t end) const;
    std::int64_t cohort_cursor() const { return cohort_cursor_; }
    // The slice under way, read by the plug-ins' rows forms: its first row,
    // each row's home access node and each row's home building row (-1 when
    // that building does not exist), and where each run of rows of one home
    // starts (rows of one home mostly lie together), then the slice's size.
    std::int32_t slice_start = 0;
    std::vector<NodeId> slice_nodes;
    std::vector<std::int32_t> slice_home_rows;
    std::vector<std::size_t> slice_home_runs;
    // slice_home_runs when the slice is start..end-1, else empty (no runs).
    std::span<const std::size_t> home_runs(std::int32_t start, std::int32_t end) const;
    // Sets `out` to one 0 a row of start..end-1, then calls f(a, b, home row)
    // for each run a..b-1 of slice rows of one home.
    template <class F>
    void each_home_run(std::int32_t start, std::int32_t end, std::vector<std::int32_t>& out, F&& f) const {
        out.assign(static_cast<std::size_t>(std::max(0, end - start)), 0);
        const std::span<const std::size_t> runs = home_runs(start, end);
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) f(runs[k], runs[k + 1], slice_home_rows[runs[k]]);
    }
    // Empty: every home drinks clean water.
    DirtyWater dirty_water;

    // ---- registry
    void add_problem(std::string_view name, std::string_view service_id, Rate rate, std::int64_t weight,
                     Rows rows = {});
    void add_happiness_term(std::string_view name, Term term, TermRows rows = {});
    void add_part(std::string_view name, std::shared_ptr<Part> part);
    Part* part(std::string_view name) const;
    void set_pupils(std::string_view service_id, PupilTest test, PupilRows rows = {});
    void add_cohort_step(std::string_view name, CohortStep step);
    double level_service(City& city, std::int32_t building_row) const;
    const std::vector<Problem>& problems() const { return problems_; }
    const std::vector<std::pair<std::string, std::pair<Term, TermRows>>>& happiness_terms() const { return terms_; }
    const std::vector<std::pair<std::string, CohortStep>>& cohort_steps() const { return steps_; }

    // ---- the facility store (the registry emits facilities_changed)
    std::vector<FacilityKind> kinds() const override;
    std::string can_place(const City& city, std::string_view kind_id, glm::dvec2 p) const override;
    Placed place(City& city, std::string_view kind_id, glm::dvec2 p) override;
    // No check and no signal.
    std::int64_t add(std::int32_t kind_number, glm::dvec2 centre, glm::dvec2 front);
    bool remove(std::int64_t id);
    Pick pick_at(const City& city, glm::dvec2 p, double radius) const override;
    EditResult remove_at(City& city, glm::dvec2 p, double radius) override;
    std::vector<Footprint> footprints() const override;
    void field_sources(City& city) override;
    // The record {"next_id", "rows": [[id, kind id, centre x, centre y, front x, front y], ...]}.
    Json snapshot_record() const;
    void restore_record(const Json& v);
    std::any snapshot() const override;
    void restore(const std::any& snapshot) override;
    // The same spots for a facility every time.
    static std::vector<glm::dvec2> tree_spots(std::int64_t id, glm::dvec2 centre, glm::dvec2 front, glm::dvec2 size,
                                              std::int64_t n);
    // Whether a facility id is one of the given kind.
    bool is_kind(std::int64_t id, std::string_view kind_name) const;
    // The bus lines' depots: facilities of the kind CityLines::GARAGE.
    bool is_garage(const City& city, std::int64_t building) const override;
    // The toolbar's groups: the service of a "service." kind id ("" for none),
    // and the facility ids in the services' order (then row order).
    std::string service_of(std::string_view id) const override;
    std::vector<std::int64_t> service_ids() const override;

    // ---- simulation
    void step_load(City& city);
    void step_cohorts(City& city);
    void step_parts(City& city);
    void step(City& city);
    // Brings the facilities' reach and the coverage up to date now, as the
    // next load step would first: a city made or loaded in one go does it
    // before its first tick.
    void prepare(City& city) { refresh(city); }
    void mark_roads_changed();
    // Whether every facility's reach is kept (no search waits for a refresh).
    bool reach_kept() const;
    // The road searches from facilities made so far.
    std::uint64_t reach_searches() const { return reach_.searches(); }
    double upkeep_of(const City& city, std::int32_t service) const;

    // ---- the save section "services"
    Json to_dict() const;
    // Nothing when the section is damaged.
    static std::unique_ptr<CityServices> from_dict(const Json& d);
    void load_from(const CityServices& other);
    void clear();

    // ---- members others read (with the rows' ids, kind, centre and front)
    std::vector<Kind> defs;
    std::vector<Service> services;
    // Raised whenever the levels were recomputed while some service adds
    // land value; the clock clears it and rebuilds the field sources.
    bool sources_dirty = false;

private:
    const std::string& name_of(std::uint8_t k) const { return defs[k].name; }
    void refresh(City& city);
    // The kept reach of facility row r, searched first when there is none
    // or a road change may have moved it.
    const FacilityReach::Reach& reach_of(City& city, std::size_t r);
    // Brings the serving lists up to date with every facility's reach: all
    // of them afresh with rework_, else only the facilities whose reach,
    // service or range moved, noting the nodes whose lists changed.
    void list_reaches(City& city);
    void list(std::int32_t service, NodeId node, double d, std::int64_t id);
    void unlist(std::int32_t service, NodeId node, double d, std::int64_t id);
    // The loaded_ lists of the nodes in loaded_touched_.
    void update_loaded();
    // Works out the levels of service s again at its touched nodes alone,
    // noting in relevelled_ the nodes whose level moved.
    void relevel_touched(std::size_t s);
    // The best level of a serving list's facilities at its node.
    std::int32_t level_of(const Serving& list) const;
    // Service s's coverage field drawn again from its levels: whole, or
    // where its cones moved when few did. The cones looked at are those of
    // the nodes in relevelled_ and, after road changes (`moved`: the
    // bounds of the lines they changed, none for anywhere), those whose
    // node may have moved.
    void redraw_field(City& city, std::size_t s, bool whole, const std::optional<std::vector<PlanRect>>* moved);
    void commit_loads(bool schools);
    void commit_averages();
    void forget_cohorts();
    void drop_caches(std::int64_t id);
    // The fields an Env reads: ground and air pollution, noise (-1: none).
    using EnvFields = std::array<int, 3>;
    static EnvFields env_fields(const City& city);
    Env env_at(const City& city, std::int32_t building_row) const { return env_at(city, building_row, env_fields(city)); }
    Env env_at(const City& city, std::int32_t building_row, const EnvFields& fields) const;

    City* city_ = nullptr;
    FacilityReach reach_;
    std::vector<absl::flat_hash_map<NodeId, Serving>> serving_;
    std::vector<absl::flat_hash_map<NodeId, std::int32_t>> levels_;
    // The levels of every service at a node, one row of services.size()
    // bytes a node that some service reaches (row 0: none reaches it),
    // rebuilt from levels_ after they change.
    absl::flat_hash_map<NodeId, std::uint32_t> node_level_at_;
    std::vector<std::uint8_t> node_level_rows_;
    bool node_levels_stale_ = true;
    // The row of node_level_rows_ for a node.
    const std::uint8_t* node_levels(NodeId node);
    // Per road node, the nearest facility of every service that counts
    // buildings (not the schools) and serves it, in service order, as slots
    // of loaded_ids_: what the load pass credits a building on that node
    // to. Built from the serving lists when they or the pupil tests change;
    // a tick's credits are summed by slot and added to loads_ at its end.
    absl::flat_hash_map<NodeId, std::vector<std::int32_t>> loaded_;
    // By building row: the node the row had and its list in loaded_ (null:
    // none), emptied whenever loaded_ is rebuilt.
    std::vector<std::pair<NodeId, const std::vector<std::int32_t>*>> load_rows_;
    std::vector<std::int64_t> loaded_ids_;
    std::vector<std::int64_t> tick_loads_;
    bool loaded_stale_ = true;
    absl::flat_hash_map<std::int64_t, double> strengths_;
    absl::flat_hash_map<std::int64_t, std::int64_t> loads_;
    absl::flat_hash_map<std::int64_t, std::int64_t> pupils_;
    bool serving_stale_ = true;
    // The serving lists, levels and fields are worked out afresh on the next
    // refresh (new data, a load).
    bool rework_ = true;
    // What the serving lists hold of each facility, by id: the service and
    // the reach they list it under, and the refresh that last saw it.
    struct Listed {
        std::int32_t service = -1;
        ListedReach reach;
        std::uint32_t seen = 0;
    };
    absl::flat_hash_map<std::int64_t, Listed> listed_;
    std::uint32_t listing_ = 0;
    FacilityReach::Distances by_node_scratch_;
    // By service, the nodes whose serving lists changed since its levels
    // were worked out; the nodes whose nearest facility of a counted
    // service changed since loaded_ was.
    std::vector<std::vector<NodeId>> touched_;
    std::vector<NodeId> loaded_touched_;
    std::vector<NodeId> relevelled_;
    // By service, the cones its coverage field shows (a node's place and
    // strength) and each one's index by node.
    struct Cone {
        NodeId node;
        glm::dvec2 at{0.0};
        std::int32_t strength = 0;
    };
    struct Drawn {
        std::vector<Cone> cones;
        absl::flat_hash_map<NodeId, std::uint32_t> index;
    };
    std::vector<Drawn> drawn_;
    std::uint64_t roads_seen_ = 0;
    std::vector<glm::dvec2> cone_points_;
    std::vector<std::int32_t> cone_strengths_;
    std::vector<glm::dvec2> cone_moved_;
    bool levels_stale_ = true;
    // The services a facility's strength moved in since the levels were
    // worked out (by service, and whether any did).
    std::vector<std::uint8_t> strength_moved_;
    bool any_strength_moved_ = false;
    Averages averages_;
    // The cohort pass: the next row, and per column the sums (value x persons, persons) of the pass under way.
    std::int64_t cohort_cursor_ = 0;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>, std::less<>> sums_;
    // The slice's environment (its buffers kept from slice to slice) and whether it is worked out.
    SliceEnv slice_env_;
    bool slice_env_ready_ = false;
    // The slice's columns in the order of columns(), how many of them are
    // finished, the rows' happiness under way, the cover of a problem
    // without service, and the column names (all kept between slices).
    std::vector<std::vector<std::uint8_t>> slice_values_;
    std::size_t slice_done_ = 0;
    std::vector<std::int64_t> slice_happy_;
    std::vector<std::size_t> slice_runs_;  // where each run of rows on one node starts, then the slice's end
    std::vector<const std::uint8_t*> slice_run_levels_;  // each run's node_levels
    std::vector<std::int64_t> slice_run_persons_;        // each run's persons
    std::vector<std::int64_t> slice_sums_;               // each column's value x persons over the slice
    std::vector<std::uint8_t> slice_no_cover_;
    std::vector<std::int32_t> slice_given_;  // what a problem's or term's rows form gave
    // The slice's persons a row as 16 bits when every row's fit (then a
    // column's sum of value x persons over a slice fits 32 bits).
    std::vector<std::int16_t> slice_count16_;
    bool slice_small_counts_ = false;
    // A column's sum of value x persons over the slice's rows.
    std::int64_t slice_weighted(const std::uint8_t* column, const std::int32_t* count) const;
    // By problem: the weight and the happiness each value 0..255 takes off (weight x value / 255).
    std::vector<std::pair<std::int64_t, std::array<std::int64_t, 256>>> problem_loss_;
    // By building row: the node and the row of node_level_rows_ it had when
    // the levels were built as node_levels_serial_ says (the serial 0: none).
    std::vector<std::pair<NodeId, std::uint32_t>> building_levels_;
    std::uint64_t building_levels_serial_ = 0;
    std::uint64_t node_levels_serial_ = 1;
    // node_levels for the node of a building row, kept by row while the levels stand.
    const std::uint8_t* building_node_levels(std::int32_t building_row, NodeId node);
    std::vector<std::uint8_t> slice_flags_;  // what a pupil test's rows form gave
    std::vector<std::string> column_names_;
    std::vector<std::size_t> column_at_;  // by column: its place in CityHouseholds::fields, checked by name
    std::vector<std::pair<std::int64_t, std::int64_t>*> column_sums_;  // by column: its entry of sums_ (empty: ask again)
    bool env_caching_ = false;
    absl::flat_hash_map<BuildingId, std::optional<Env>> env_cache_;

    std::vector<Problem> problems_;
    std::vector<std::pair<std::string, std::pair<Term, TermRows>>> terms_;
    std::vector<std::pair<std::string, std::shared_ptr<Part>>> parts_;
    std::vector<std::pair<std::string, CohortStep>> steps_;
    engine::ScopedConnection on_changed_;
};

}  // namespace quarrow
