#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <glm/vec2.hpp>

#include "app/city/city.hpp"
#include "app/city/city_unlocks_link.hpp"
#include "app/city/kinds/edit_result.hpp"
#include "app/city/roads/road_plan.hpp"
#include "app/city/roads/road_snapper.hpp"
#include "app/utilities/facility_store.hpp"
#include "engine/core/signal.hpp"
#include "knotwork/plan_geometry.hpp"

namespace quarrow {

class CityHistory;

// The one editing tool of the map. The main scene hands it pointer moves and
// taps as plan points, Enter and Escape, and the snap radius; the toolbar sets
// its mode and settings; the build overlay shows and drags its pending draft;
// the city view draws its preview from the public fields. It draws nothing
// itself: each change of what it shows is announced by `preview_changed` and
// every text for the player goes out through `message`.
//
// Every change to the city runs through the undo history as one edit; a road
// build checks its price first and spends it only after it succeeded.
//
// Road drafts (ROAD, CURVE, utility lines in PLACE): Idle (no points), Started
// (the start), Bent (a curve's start and bend), Pending (full, waiting for
// confirm() when confirm_first is set). A build that succeeds starts the next
// draft at the new road's end; one that fails leaves the draft as it was. In
// BULLDOZE with confirm_first a tap only picks; confirm() removes exactly what
// was picked.
//
// Zone painting (ZONE) is defined in road_tool_zones.cpp; the one-tap actions
// (UPGRADE, point facilities in PLACE, JUNCTION, ROUNDABOUT and the bus stops
// of LINE) in road_tool_actions.cpp. Each tap refuses with a message or runs
// one edit; every edit but a bus stop is one undo step.
//
// Plan metres with +y north. Main thread only.
class RoadTool {
public:
    enum Mode : int {
        NONE = 0,
        ROAD = 1,
        CURVE = 2,
        BULLDOZE = 3,
        JUNCTION = 4,
        ZONE = 5,
        UPGRADE = 6,
        PLACE = 7,
        ROUNDABOUT = 8,
        LINE = 9,
    };
    enum Paint : int { BRUSH = 0, SINGLE = 1, FILL = 2, SPAN = 3 };

    static constexpr std::string_view UPGRADE_KEY = "road.upgrade";
    static constexpr std::string_view GRADE_KEY = "road.grade";
    // The player's words for the reasons a bus stop is refused: the tool's
    // and the bus lines' own, then the road graph's stop check.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> STOP_WHY{{
        {"line", "Pick a line first, or tap New line"},
        {"repeat", "That is already the last stop"},
        {"node", "Tap a road junction or road end"},
        {"serves", "Buses can't stop there"},
        {"walk", "People can't walk to a stop there"},
        {"crossing", "People can't cross the road there"},
    }};
    // How near two plots must come to be linked.
    static constexpr double ZONE_GAP = 8.0;
    // Plots a fill grows to, and plots a span settles, at most.
    static constexpr int MAX_FILL = 4000;
    // Shortest road, curve span or utility line: plan distance of its ends.
    static constexpr double MIN_LENGTH = 6.0;
    // How far the angle guide runs past the draft's end.
    static constexpr double GUIDE_REACH = 40.0;
    // The snap radius follows the camera distance: 5 % of it, 4 to 40 m.
    static constexpr double RADIUS_PER_METRE = 0.05;
    static constexpr double RADIUS_MIN = 4.0;
    static constexpr double RADIUS_MAX = 40.0;
    // Around a pick point, segments are looked up this much wider than the radius.
    static constexpr double PICK_SLACK = 2.0 * City::LANE_WIDTH;
    // The brush paints at least this far around the finger (a plot's width).
    static constexpr double BRUSH_MIN = 14.0;
    static constexpr double BRUSH_PER_RADIUS = 1.5;

    // Lowest and highest number of pieces a drawn curve is laid with.
    static constexpr int CURVE_STEPS_MIN = 4;
    static constexpr int CURVE_STEPS_MAX = 24;
    // Plan metres of curve per piece.
    static constexpr double CURVE_STEP = 6.0;

    // The pick that waits for a confirmed removal: a segment, or a facility,
    // with the tapped point and the radius it was picked with.
    struct RemovePick {
        knotwork::SegmentId seg;
        FacilityStore::Pick facility;
        glm::dvec2 at{0.0};
        double radius = 0.0;
        bool empty() const { return !seg && facility.empty(); }
    };
    // The overlay's pill beside the draft's end.
    struct DraftLabel {
        std::string text;
        std::string why;  // "" when the draft may be built
        glm::dvec2 at{0.0};
    };
    // What the city view draws around the draft: a ring on the snapped end,
    // the dashed angle guide from..to, and the joint the angle label sits at.
    struct Guides {
        std::optional<glm::dvec2> ring;
        std::optional<glm::dvec2> from;
        std::optional<glm::dvec2> to;
        std::optional<glm::dvec2> joint;
    };

    RoadTool(City& city, CityHistory& history);
    ~RoadTool();
    RoadTool(const RoadTool&) = delete;
    RoadTool& operator=(const RoadTool&) = delete;

    // ---- state (public: the presentation and the toolbar read it)
    City& city;
    CityHistory& history;
    int mode = ROAD;
    // Snap and pick radius; the main scene sets it every frame (radius_for).
    double radius = 8.0;
    // The draft's taps: start, then (curve) bend, then end.
    std::vector<RoadSnapper::Snap> points;
    std::optional<RoadSnapper::Snap> hover;
    // The segment under the pointer in BULLDOZE and UPGRADE (none when none).
    knotwork::SegmentId target;
    std::string road_type;
    RoadLevel level = RoadLevel::GROUND;
    City::Zone zone = City::RESIDENTIAL;
    City::Density density = City::LOW;
    int paint = BRUSH;
    // The centre of a span's first plot.
    std::optional<glm::dvec2> zone_start;
    // The plots a zone tap would paint.
    std::vector<std::int32_t> zone_targets;
    std::string place_kind;
    std::int64_t line_id = 0;
    std::optional<glm::dvec2> place_at;
    std::string place_why;
    // Drafts wait for confirm() and bulldoze taps only pick.
    bool confirm_first = false;
    RemovePick remove_pick;
    FacilityStore::Pick fac_target;
    bool pending = false;

    // ---- signals
    engine::Signal<> preview_changed;
    engine::Signal<std::string> message;
    engine::Signal<knotwork::NodeId> junction_tapped;
    // After a successful build: dollars it spent, the draft's end.
    engine::Signal<std::int64_t, glm::dvec2> built;

    // ---- what the tool asks of other parts: the unlocks are the city's
    // milestones unless set (null restores them); the facilities are the
    // city's utilities' (City::utilities)
    void set_unlocks(const CityUnlocksHook* unlocks);

    // ---- setting up
    void set_mode(int m);
    bool set_road_type(std::string_view id);
    // Chooses the facility kind to place and switches to PLACE; false for a
    // kind no facility store knows, and false with a message for a locked
    // one, with nothing changed.
    bool set_place_kind(std::string_view id);
    bool set_level(RoadLevel l);
    RoadLevel next_level() const;
    bool grade_unlocked() const;
    // False for a type that does not exist or is not buildable; else true when
    // its unlock key is empty or open.
    bool road_type_unlocked(std::string_view id) const;
    void set_zone(City::Zone z);
    void set_density(City::Density d);
    void set_paint(int p);
    bool placing_line() const;
    bool drawing_tool() const;
    void cancel();
    bool busy() const;
    // The radius for a camera this far away.
    static double radius_for(double camera_distance);

    // ---- input (a result only for an edit that ran)
    void move(std::optional<glm::dvec2> p);
    std::optional<EditResult> tap(glm::dvec2 p);
    std::optional<EditResult> confirm();
    void move_handle(int i, glm::dvec2 p);
    int handle_near(glm::dvec2 p, double reach) const;

    // ---- reading the draft
    std::vector<glm::dvec2> preview_line() const;
    std::vector<glm::dvec2> handles() const;
    std::string next_step() const;
    std::int64_t pending_cost() const;
    // The road the preview line would build, as the build plans it.
    RoadPlan draft_plan() const;
    std::optional<DraftLabel> draft_label() const;
    bool ghost_all_bad() const;
    double joint_angle() const;
    Guides guides() const;
    bool removing() const { return !remove_pick.empty(); }
    std::string removal_name() const;
    static std::string short_reason(std::string_view why);
    // STOP_WHY's text for a reason, or the reason itself when it has none.
    static std::string stop_text(std::string_view why);

    // ---- one-tap actions (each reports its refusal through `message`)
    // Puts road_type on the segment, in this order: the upgrade unlock, the
    // type's unlock, then through the history the money for the dearer
    // metres (fixed before the run) and the city's own checks; spends the
    // price only after it succeeded. A cheaper type costs nothing and is
    // still an undo step. No message and no `built` on success.
    EditResult upgrade(knotwork::SegmentId seg);
    // A tap in PLACE: a line kind drafts its line, a point kind is placed at
    // p through the history at the kind's price; place_why then reads the
    // same spot again. {} without a kind.
    std::optional<EditResult> place(glm::dvec2 p);
    // Toggles a roundabout: a node whose chosen kind is a roundabout goes
    // back to the automatic control (at that control's price), any other
    // becomes a roundabout. One undo step when it changed.
    EditResult roundabout(knotwork::NodeId node);
    // Adds the node as the next stop of line_id, straight to the bus lines
    // (no undo step): "Stop %d added", or the STOP_WHY text of the refusal.
    EditResult add_stop(knotwork::NodeId node);

    // ---- shared operations
    RoadSnapper::Snap snap_point(glm::dvec2 p) const;
    knotwork::SegmentId pick_segment(glm::dvec2 p) const;
    knotwork::NodeId pick_node(glm::dvec2 p) const;

    // ---- zone painting
    std::int32_t plot_near(glm::dvec2 p) const;
    std::vector<std::int32_t> zone_pick(glm::dvec2 p);
    std::vector<std::int32_t> zone_fill(std::int32_t from);
    std::vector<std::int32_t> plot_path(std::int32_t a, std::int32_t b);
    std::vector<std::int32_t> street_plots(knotwork::SegmentId seg) const;
    std::vector<std::int32_t> street_fill(knotwork::SegmentId seg, glm::dvec2 p) const;
    const std::vector<std::int32_t>& plot_links(std::int32_t i);

    // ---- the curve maths of the preview (the sampling is the plan geometry's,
    // which the city's curve edit uses too)
    static std::array<glm::dvec2, 2> quad_to_cubic(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b) {
        return knotwork::quad_to_cubic(a, c, b);
    }
    // How many pieces a curve from a over c to b is laid with: one every 6 m
    // of its control polygon, 4 to 24.
    static int curve_steps(glm::dvec2 a, glm::dvec2 c, glm::dvec2 b);
    static std::vector<glm::dvec2> sample_cubic(glm::dvec2 a, glm::dvec2 c0, glm::dvec2 c1, glm::dvec2 b,
                                                int steps) {
        return knotwork::sample_cubic(a, c0, c1, b, steps);
    }

private:
    // Which plots object and which road layout a plot cache was made for.
    struct Layout {
        const CityPlots* plots = nullptr;
        std::int64_t roads = -1;
        bool operator==(const Layout&) const = default;
    };
    struct PickKey {
        Layout layout;
        int paint = -1;
        std::int32_t plot = -1;
        std::optional<glm::dvec2> start;
        std::int64_t zones = -1;
        double radius = -1.0;
        bool operator==(const PickKey&) const = default;
    };

    // The definition of place_kind when the tool draws it as a line.
    std::optional<FacilityKind> line_kind() const;
    // A draft's first point.
    std::optional<EditResult> start_draft(const RoadSnapper::Snap& s);
    // A full draft that waits for confirm().
    void wait(std::vector<RoadSnapper::Snap> draft);
    // A zone setting changed: shown at once in ZONE, else the tool turns to ZONE.
    void zone_setting_changed();
    std::optional<EditResult> road_draft(glm::dvec2 p);
    std::optional<EditResult> curve_draft(glm::dvec2 p);
    std::optional<EditResult> line_draft(glm::dvec2 p, const FacilityKind& kind);
    std::optional<EditResult> bulldoze(glm::dvec2 p);
    std::optional<EditResult> confirm_removal();
    EditResult build_road(const RoadSnapper::Snap& a, const RoadSnapper::Snap& b);
    EditResult build_curve(const RoadSnapper::Snap& a, glm::dvec2 bend, const RoadSnapper::Snap& b);
    EditResult build_line(const RoadSnapper::Snap& a, const RoadSnapper::Snap& b);
    // Plans the road over the polyline, then runs through the history the
    // checks of type, grade, money and layout and the build itself, spending
    // the price when the build succeeds.
    template <typename Build>
    EditResult paid_edit(std::span<const glm::dvec2> polyline, Build&& build);
    // Runs through the history an edit at a price fixed before: refused with
    // "not enough money" above the city's money, else the edit, paid for
    // when it succeeded; the result carries the price.
    EditResult paid_run(std::int64_t cost, const std::function<EditResult()>& edit);
    void after_build(const EditResult& r, glm::dvec2 end, std::int64_t money_before);
    void report_build(const EditResult& r);
    std::string not_unlocked(std::string_view name) const;
    std::string type_name(std::string_view id) const;
    // The snap of a drafted end with the angle guides around the point before it.
    RoadSnapper::Snap guided_snap(glm::dvec2 p, const RoadSnapper::Snap& from) const;

    std::optional<EditResult> zone_tap(glm::dvec2 p);
    std::optional<EditResult> upgrade_tap(glm::dvec2 p);
    std::optional<EditResult> junction_tap(glm::dvec2 p);
    std::vector<std::int32_t> cached_zone_pick(glm::dvec2 p);
    std::vector<std::int32_t> span_start_targets() const;
    Layout layout() const;
    int plot_code(std::int32_t i) const;

    CityUnlocksLink city_unlocks_;
    const CityUnlocksHook* unlocks_;
    // The plot links of one layout, by plot.
    Layout links_layout_;
    absl::flat_hash_map<std::int32_t, std::vector<std::int32_t>> links_;
    PickKey pick_key_;
    std::vector<std::int32_t> pick_;
    std::int64_t zone_changes_ = 0;
    std::int64_t road_changes_ = 0;
    std::vector<engine::ScopedConnection> connections_;
};

}  // namespace quarrow
