#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "knotwork/id.hpp"

namespace knotwork {

// A designed crossroads as the junction designer writes it and CityJunction
// reads it back (docs/junction_design.md): its control, the lanes each arm
// brings in and takes out with the arrows of the entering lanes, the major
// road of a priority junction and the phases of a signal plan. Arms are named
// by compass slot, N, E, S, W, so that a layout speaks of the roads as the
// player sees them; each slot names the road graph segment it stands for.
struct JunctionLayout {
    using Json = nlohmann::ordered_json;

    static constexpr std::string_view FORMAT = "knotwork.junction";
    static constexpr int VERSION = 1;
    static constexpr int MAX_LANES = 3;      // each way, per arm
    static constexpr int64_t MAX_GREEN = 120;  // s, one phase
    static constexpr std::array<std::string_view, 4> ARM_NAMES{"N", "E", "S", "W"};

    enum class Control : int { NONE = 0, GIVE_WAY = 1, STOP = 2, SIGNALS = 3, ROUNDABOUT = 4 };
    static constexpr int CONTROLS = 5;
    static constexpr std::array<std::string_view, CONTROLS> CONTROL_NAMES{"none", "give_way", "stop", "signals",
                                                                          "roundabout"};

    struct Arm {
        SegmentId segment;
        int in = 1;   // lanes entering the junction
        int out = 1;  // lanes leaving it
        // One text of 1 to 3 of the letters L, S, R per entering lane, in
        // the road graph's lane order; "LSR" is the unmarked lane.
        std::vector<std::string> arrows;
        bool operator==(const Arm&) const = default;
    };
    struct Phase {
        std::vector<std::array<int, 2>> moves;  // (from arm, to arm) slots
        int64_t green = 0;                      // s
        bool operator==(const Phase&) const = default;
    };

    Control control = Control::GIVE_WAY;
    std::array<Arm, 4> arms;
    // Priority and stop: the slots of the major road; empty lets the
    // traffic model take the widest pair of arms.
    std::vector<int> major;
    // Signals: the phases in order; empty gives the traffic model's default
    // plan (the two axes in turn).
    std::vector<Phase> phases;

    bool operator==(const JunctionLayout&) const = default;

    // Every arm's arrows listed lane by lane ("LSR" for an unmarked lane);
    // the form the layout is compared and written in.
    void fill_arrows();
    // Whether arm a's entering lanes are all unmarked.
    bool plain_arrows(int a) const;

    // {"format", "version", "node", "control", "arms": [{"name", "segment",
    // "in", "out", "arrows"}], "major": [names], "phases": [{"moves":
    // [[name, name]], "green"}]}.
    Json to_json(NodeId node) const;
    // None, with the reason in `why`, for anything but a layout of this
    // version: another format or version, a control not named above, arms
    // that are not the four slots in order, a segment that is no id, lanes
    // outside 0..3 (an arm with none either way is no arm), arrows that do
    // not match the entering lanes or are not 1 to 3 of L, S, R, a major road
    // or phase naming an unknown or repeated slot, a green outside 1..120 s.
    static std::optional<JunctionLayout> from_json(const Json& j, std::string& why);

    static std::optional<int> slot_of(std::string_view name);
    static std::optional<Control> control_of(std::string_view name);
};

}  // namespace knotwork
