#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "knotwork/id.hpp"
#include "knotwork/node_control.hpp"

namespace quarrow {

// How the city's road junctions are controlled: the kind the player chose
// for a node (give way, stop, signals, roundabout, none, or automatic), the
// lane arrows of the lanes entering a junction, and the signal phases and
// major road a redesigned junction brings. Every re-index turns the kinds in
// force into the node controls and stop flag of the road graph; the rules go
// to the traffic assignment as they are.
//
// One of the city's parts: it refreshes the controls of the changed nodes in
// every re-index run, joins the undo snapshots, and lets go of the control of
// a three-road node that is about to lose a road. Main thread only.
class CityJunctionControls : public CityPart {
public:
    using Json = nlohmann::ordered_json;

    // A kind as the player chooses it; a value read from outside may lie
    // outside the kinds, which the calls below refuse.
    enum class Kind : int { AUTO = 0, NONE = 1, GIVE_WAY = 2, STOP = 3, SIGNALS = 4, ROUNDABOUT = 5 };
    static constexpr Kind AUTO = Kind::AUTO;
    static constexpr Kind NONE = Kind::NONE;
    static constexpr Kind GIVE_WAY = Kind::GIVE_WAY;
    static constexpr Kind STOP = Kind::STOP;
    static constexpr Kind SIGNALS = Kind::SIGNALS;
    static constexpr Kind ROUNDABOUT = Kind::ROUNDABOUT;
    static constexpr int KINDS = 6;
    friend constexpr int index(Kind k) { return static_cast<int>(k); }
    friend constexpr std::size_t slot(Kind k) { return static_cast<std::size_t>(k); }
    static constexpr bool valid_kind(Kind k) { return index(k) >= 0 && index(k) < KINDS; }

    // Shown to the player, saved, and the price in dollars of each kind.
    static constexpr std::array<std::string_view, KINDS> NAMES{"Auto", "None", "Give way", "Stop", "Signals",
                                                               "Roundabout"};
    static constexpr std::array<std::string_view, KINDS> SAVE_NAMES{"auto",  "none",    "give_way",
                                                                    "stop",  "signals", "roundabout"};
    static constexpr std::array<std::int64_t, KINDS> COST{0, 0, 200, 300, 3000, 6000};

    // The order in which the junction prompt cycles the arrows of one lane:
    // L a left turn, S straight on, R a right turn.
    static constexpr std::array<std::string_view, 7> LANE_ARROWS{"LSR", "LS", "SR", "L", "S", "R", "LR"};
    // A road with this many lanes or more (both ways together) counts as big.
    static constexpr int BIG_LANES = 3;

    // Texts of the checks and of the save section.
    static constexpr std::string_view NO_JUNCTION = "no such junction";
    static constexpr std::string_view TOO_FEW_ROADS = "only an intersection of 3 or more roads takes a control";
    static constexpr std::string_view DAMAGED = "The save's junction controls are damaged.";
    static constexpr int LAYOUT = 1;

    // One signal phase: the moves (from segment, to segment) that have green
    // together, and the designer's green number.
    struct Phase {
        std::vector<std::array<std::int64_t, 2>> moves;
        std::int64_t green = 0;
        bool operator==(const Phase&) const = default;
    };
    // The lane arrows, signal phases and major road of a node. No part of a
    // stored rule is empty, and no stored rule is.
    struct Rule {
        // Per arm (by segment id): one text per lane entering the node, in
        // the road graph's lane order.
        std::map<std::int64_t, std::vector<std::string>> arrows;
        std::vector<Phase> phases;
        // The arms that form the major (priority) road.
        std::vector<std::int64_t> major;

        bool empty() const { return arrows.empty() && phases.empty() && major.empty(); }
        bool operator==(const Rule&) const = default;
        // {"arrows": {segment id as decimal text: [texts]}, "phases": [{"moves",
        // "green"}], "major": [ids]}, each part only when it is not empty.
        Json to_json() const;
        // A rule as the save and the junction designer write it, cleaned: ids
        // made whole numbers, empty parts left out. None, with the reason in
        // `why` when given, for what the traffic model would refuse or what
        // would be lost: a part that is not a list or map, an arm key that is
        // not a segment id in digits, one segment under two spellings ("4"
        // and "04"), an arrow that is not 1 to 3 of L, S and R, a move that
        // is not a pair of whole numbers, a green that is not whole and 0 or
        // more, a major road that is not a list of whole numbers.
        static std::optional<Rule> from_json(const Json& j, std::string* why = nullptr);
    };

    // The city's own controls take the city as the City sets it; a copy made
    // by from_dict has none and serves only load_from.
    explicit CityJunctionControls(City* city = nullptr) : city(city) {}

    // Whose roads are read: node segments, segment types and lanes from its
    // index, node controls from its road graph. None answers defaults.
    City* city = nullptr;

    // Forgets every choice and rule.
    void clear();

    // The chosen kind; AUTO when none is stored.
    Kind kind_of(knotwork::NodeId node) const;
    // The kind in force: the chosen kind, else the automatic one.
    Kind effective(knotwork::NodeId node) const;
    // NONE below three roads or where every road is a highway or unbuildable
    // (free flow); SIGNALS where three or more are big; else GIVE_WAY.
    Kind auto_kind(knotwork::NodeId node) const;
    // The road graph's control code of a kind (CONTROL_NONE for AUTO or any
    // other value), and the kind of a control code.
    static knotwork::NodeControl control_of(Kind kind);
    static Kind kind_from_control(knotwork::NodeControl control, bool stop);
    // The shown name of a kind, "" for a value outside the kinds.
    static std::string_view name_of(Kind kind);

    // "" when the node can take a control, else NO_JUNCTION or TOO_FEW_ROADS.
    std::string why_not(knotwork::NodeId node) const;
    // Whole dollars switching to the kind costs: 0 when the kind in force
    // stays the same (AUTO meaning the automatic kind), else the new kind's
    // price; 0 for a value outside the kinds.
    std::int64_t cost(knotwork::NodeId node, Kind kind) const;
    // Records a choice (AUTO erases it); false for a kind outside the kinds
    // or a node that cannot take a control. A change of the road graph's
    // control drops the rule's phases. Neither tests nor spends money; the
    // caller refreshes afterwards.
    bool set_kind(knotwork::NodeId node, Kind kind);

    // A copy of the stored arrows of an arm, empty when none.
    std::vector<std::string> lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment) const;
    // Stores the arrows of one arm, one text of 1 to 3 letters from L, S and
    // R per entering lane; an empty list clears the arm. False, with nothing
    // changed, for a node that cannot take a control, a segment not at the
    // node, a list of the wrong length or a text that is no arrow.
    bool set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment, std::span<const std::string> arrows);
    // Lanes of the segment that enter the node: its forward lanes when the
    // node is its end b, else its backward lanes; 0 for an unknown segment.
    int lanes_in(knotwork::NodeId node, knotwork::SegmentId segment) const;
    // The stored rule of a node, null when none.
    const Rule* rule(knotwork::NodeId node) const;

    // Takes the control and rule of a junction the designer has rebuilt in
    // the road graph, before the city re-indexes: a priority, signal or
    // roundabout control becomes the choice (a stop stays a stop), no
    // control keeps the earlier choice. `designed` is the designer's answer
    // for the node's rule, {"ok", "rule"}: an ok answer's rule is stored
    // cleaned, any other answer removes the node's rule.
    void from_design(knotwork::NodeId node, const Json& designed);

    // Drops the decisions that no longer fit the roads and writes the kinds
    // in force into the road graph: for the listed nodes, or for every node
    // of the graph (forgetting those of nodes that are gone) when none.
    // Answers whether any node control in the graph changed.
    bool refresh(const std::vector<knotwork::NodeId>* only = nullptr);
    // A three-road node that is about to lose a road gets no control in the
    // graph; its choice and rule stay for the re-index to judge.
    void release(knotwork::NodeId node);

    // The node rules for the traffic assignment, one self-contained rule a
    // node: {"arrows", "phases", "major"} as Rule::to_json writes them.
    std::map<knotwork::NodeId, Json> traffic_rules() const;
    const std::map<knotwork::NodeId, Kind>& choices() const { return choice_; }
    const std::map<knotwork::NodeId, Rule>& rules() const { return rules_; }

    // The save section "junction_controls": {"layout": 1, "nodes": rows}, a
    // row {"node", "kind" (a save name), optional "rule"} for every node
    // with a choice or a rule, by ascending node. Shares nothing with the
    // live rules.
    Json to_dict() const;
    // Null, with the faulty member logged, when the section is damaged (the
    // reader then refuses the save with DAMAGED): not a map, "layout" not
    // LAYOUT, "nodes" not a list, a row that is not a map, whose "node" is
    // not a whole number above 0 or is an earlier row's, whose "kind" is not
    // a save name, or whose "rule" Rule::from_json refuses. What it takes,
    // once refreshed against the roads, the traffic model takes too.
    static std::unique_ptr<CityJunctionControls> from_dict(const Json& d);
    // Takes another's choices and rules as copies; the city stays.
    void load_from(const CityJunctionControls& other);

    // ---- as a part of the city
    void reindex(City& city, CityReindexRun& run) override;
    void snapshot(City& city, CitySnapshot& s) override;
    // A damaged section fails the restore (DAMAGED) before anything changes.
    std::string check_restore(const City& city, const CitySnapshot& s) const override;
    void restore(City& city, const CitySnapshot& s) override;
    void bind(City& c) override { city = &c; }
    void clear(City& city) override;
    void removing_segment(City& city, knotwork::SegmentId segment) override;
    void removal_refused(City& city) override;

private:
    // Refreshes one node that the graph has; true when its control changed.
    bool refresh_node(knotwork::NodeId node);
    // Drops the parts of the node's rule that name roads no longer there.
    void prune(knotwork::NodeId node, const std::vector<knotwork::SegmentId>& segments);
    void forget(knotwork::NodeId node);
    // Removes a rule left empty.
    void tidy(knotwork::NodeId node);

    std::map<knotwork::NodeId, Kind> choice_;  // AUTO is never stored
    std::map<knotwork::NodeId, Rule> rules_;
    // The nodes whose choice or rule a restore changed, ascending: refreshed
    // with the changed nodes of the next re-index run.
    std::vector<knotwork::NodeId> restored_;
};

}  // namespace quarrow
