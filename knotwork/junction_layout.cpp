/*
 * Writes a designed junction as JSON and reads it back, turning arm and control names into array
 * positions and the reverse. Reading goes field by field and stops at the first one that fails,
 * with the reason in `why`, so a caller gets a whole layout or none. Both directions bring the
 * arrows to one text per entering lane. The name tables tie it together: their order is the order
 * of the arms array and of the Control values.
 */
#include "knotwork/junction_layout.hpp"

#include <algorithm>

#include "engine/core/json_numbers.hpp"

namespace knotwork {

namespace {

using Json = JunctionLayout::Json;

// Letters may come in any order, but an empty text is refused: a lane must serve some turn.
bool is_arrow(const std::string& s) {
    return !s.empty() && s.size() <= 3 && s.find_first_not_of("LSR") == std::string::npos;
}

// Keeps the order and the repeats of the list, since a phase move is an ordered pair and the major
// road is checked for repeats by from_json. An empty list gives an empty result, not a failure.
// `what` begins the message, so that it names the field at fault.
std::optional<std::vector<int>> slots(const Json& list, std::string& why, std::string_view what) {
    if (!list.is_array()) {
        why = std::string(what) + " is not a list of arm names";
        return std::nullopt;
    }
    std::vector<int> out;
    for (const Json& name : list) {
        // The type is tested first because get<std::string>() throws on anything but a string.
        const std::optional<int> s = name.is_string() ? JunctionLayout::slot_of(name.get<std::string>()) : std::nullopt;
        if (!s) {
            why = std::string(what) + " names no arm (N, E, S or W)";
            return std::nullopt;
        }
        out.push_back(*s);
    }
    return out;
}

}  // namespace

std::optional<int> JunctionLayout::slot_of(std::string_view name) {
    for (int i = 0; i < 4; ++i) {
        if (ARM_NAMES[static_cast<size_t>(i)] == name) return i;
    }
    return std::nullopt;
}

// The cast holds only while CONTROL_NAMES is in the order of the enum: "stop" is found at 2, which
// is Control::STOP.
std::optional<JunctionLayout::Control> JunctionLayout::control_of(std::string_view name) {
    for (int i = 0; i < CONTROLS; ++i) {
        if (CONTROL_NAMES[static_cast<size_t>(i)] == name) return static_cast<Control>(i);
    }
    return std::nullopt;
}

// A list of the wrong length is replaced whole, not topped up: two arrows on an arm with in = 3
// become three "LSR". An arm with no entering lanes ends with an empty list.
void JunctionLayout::fill_arrows() {
    for (Arm& a : arms) {
        if (static_cast<int>(a.arrows.size()) != a.in) a.arrows.assign(static_cast<size_t>(a.in), "LSR");
    }
}

// An empty list counts as plain too. The texts are compared as written, so "RSL" is not plain
// although it allows the same turns.
bool JunctionLayout::plain_arrows(int a) const {
    const std::vector<std::string>& list = arms[static_cast<size_t>(a)].arrows;
    return std::all_of(list.begin(), list.end(), [](const std::string& s) { return s == "LSR"; });
}

// The node is passed in because the layout has no field for it, and from_json does not read it
// back.
Json JunctionLayout::to_json(NodeId node) const {
    Json j;
    j["format"] = FORMAT;
    j["version"] = VERSION;
    j["node"] = node.value();
    j["control"] = CONTROL_NAMES[static_cast<size_t>(control)];
    Json list = Json::array();
    for (int i = 0; i < 4; ++i) {
        const Arm& a = arms[static_cast<size_t>(i)];
        // Filled on a copy, as this method is const; the arm itself may still hold a list of
        // another length.
        std::vector<std::string> arrows = a.arrows;
        if (static_cast<int>(arrows.size()) != a.in) arrows.assign(static_cast<size_t>(a.in), "LSR");
        list.push_back({{"name", ARM_NAMES[static_cast<size_t>(i)]},
                        {"segment", a.segment.value()},
                        {"in", a.in},
                        {"out", a.out},
                        {"arrows", arrows}});
    }
    j["arms"] = std::move(list);
    // Started as an array so that no major arms are written as an empty list; an untouched Json
    // would be null, which is not a list.
    Json major = Json::array();
    for (const int s : this->major) major.push_back(ARM_NAMES[static_cast<size_t>(s)]);
    j["major"] = std::move(major);
    Json phases = Json::array();
    for (const Phase& p : this->phases) {
        Json moves = Json::array();
        for (const auto& m : p.moves) {
            // Since `moves` is an array already, the braces are taken as one pair of names and not
            // as a key with its value.
            moves.push_back({ARM_NAMES[static_cast<size_t>(m[0])], ARM_NAMES[static_cast<size_t>(m[1])]});
        }
        phases.push_back({{"moves", std::move(moves)}, {"green", p.green}});
    }
    j["phases"] = std::move(phases);
    return j;
}

// Control and the four arms are required. Arrows, the major road and the phases may be left out,
// which gives unmarked lanes and empty lists.
std::optional<JunctionLayout> JunctionLayout::from_json(const Json& j, std::string& why) {
    if (!j.is_object()) {
        why = "the layout is not a map";
        return std::nullopt;
    }
    const Json* format = engine::find_member(j, "format");
    if (!format || !format->is_string() || format->get<std::string>() != FORMAT) {
        why = "the layout is not a junction layout (\"format\" is not \"knotwork.junction\")";
        return std::nullopt;
    }
    const Json* version = engine::find_member(j, "version");
    // An empty optional differs from every number, so a version that is not a whole number is
    // refused here too.
    if (!version || engine::whole_number(*version) != VERSION) {
        why = "the layout is of another version than 1";
        return std::nullopt;
    }
    JunctionLayout out;
    const Json* control = engine::find_member(j, "control");
    const std::optional<Control> c = control && control->is_string() ? control_of(control->get<std::string>()) : std::nullopt;
    if (!c) {
        why = "the layout's \"control\" is none of none, give_way, stop, signals, roundabout";
        return std::nullopt;
    }
    out.control = *c;
    const Json* arms = engine::find_member(j, "arms");
    if (!arms || !arms->is_array() || arms->size() != 4) {
        why = "the layout's \"arms\" is not a list of four arms";
        return std::nullopt;
    }
    for (size_t i = 0; i < 4; ++i) {
        const Json& a = (*arms)[i];
        const std::string name(ARM_NAMES[i]);
        const Json* n = engine::find_member(a, "name");
        if (!n || !n->is_string() || n->get<std::string>() != name) {
            why = "arm " + std::to_string(i + 1) + " of the layout is not named " + name;
            return std::nullopt;
        }
        const Json* seg = engine::find_member(a, "segment");
        const Json* in = engine::find_member(a, "in");
        const Json* outl = engine::find_member(a, "out");
        // 0 and -1 stand for missing or out of range, as valid ids start at 1 and lane counts at
        // 0. Four lanes in, for example, become -1 and are refused below.
        const int64_t s = seg ? engine::whole_number(*seg, 1, engine::EXACT_REAL_LIMIT).value_or(0) : 0;
        const int64_t li = in ? engine::whole_number(*in, 0, MAX_LANES).value_or(-1) : -1;
        const int64_t lo = outl ? engine::whole_number(*outl, 0, MAX_LANES).value_or(-1) : -1;
        if (s == 0 || li < 0 || lo < 0 || li + lo == 0) {
            why = "arm " + name + " needs a segment id and 0 to 3 lanes in and out, not none both ways";
            return std::nullopt;
        }
        Arm& arm = out.arms[i];
        arm.segment = SegmentId(s);
        arm.in = static_cast<int>(li);
        arm.out = static_cast<int>(lo);
        if (const Json* arrows = engine::find_member(a, "arrows")) {
            // An empty list passes whatever the lane count and is filled later: with two lanes in,
            // [] gives two "LSR", while a single arrow is refused.
            if (!arrows->is_array() || (!arrows->empty() && static_cast<int>(arrows->size()) != arm.in)) {
                why = "arm " + name + "'s arrows are not one per entering lane";
                return std::nullopt;
            }
            for (const Json& t : *arrows) {
                if (!t.is_string() || !is_arrow(t.get<std::string>())) {
                    why = "arm " + name + " has a lane arrow that is not 1 to 3 of the letters L, S and R";
                    return std::nullopt;
                }
                arm.arrows.push_back(t.get<std::string>());
            }
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        for (size_t k = i + 1; k < 4; ++k) {
            if (out.arms[i].segment == out.arms[k].segment) {
                why = "two arms of the layout name one segment";
                return std::nullopt;
            }
        }
    }
    // Needs the lane counts, so it comes after the arms are read.
    out.fill_arrows();
    if (const Json* major = engine::find_member(j, "major")) {
        std::optional<std::vector<int>> m = slots(*major, why, "the layout's \"major\"");
        if (!m) return std::nullopt;
        // Sorting puts repeats side by side for adjacent_find, and the sorted list is the one
        // kept: S, N and N, S both become {0, 2} and compare equal. An empty list passes.
        std::vector<int> sorted = *m;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() || sorted.size() == 1) {
            why = "the layout's \"major\" names an arm twice or a single arm";
            return std::nullopt;
        }
        out.major = std::move(sorted);
    }
    if (const Json* phases = engine::find_member(j, "phases")) {
        if (!phases->is_array()) {
            why = "the layout's \"phases\" is not a list";
            return std::nullopt;
        }
        for (const Json& p : *phases) {
            Phase phase;
            const Json* green = engine::find_member(p, "green");
            const std::optional<int64_t> g = green ? engine::whole_number(*green, 1, MAX_GREEN) : std::nullopt;
            const Json* moves = engine::find_member(p, "moves");
            if (!g || !moves || !moves->is_array()) {
                why = "a phase of the layout needs its moves and a green of 1 to 120 s";
                return std::nullopt;
            }
            phase.green = *g;
            for (const Json& m : *moves) {
                // Each move is itself a list of names, from and then to: N, S becomes {0, 2}. A
                // move back into its own arm is refused.
                std::optional<std::vector<int>> pair = slots(m, why, "a phase move");
                if (!pair) return std::nullopt;
                if (pair->size() != 2 || (*pair)[0] == (*pair)[1]) {
                    why = "a phase move is not a pair of two arms";
                    return std::nullopt;
                }
                const std::array<int, 2> move{(*pair)[0], (*pair)[1]};
                // A move repeated within a phase is kept once; the same move in another phase
                // stays there as well.
                if (std::find(phase.moves.begin(), phase.moves.end(), move) == phase.moves.end()) {
                    phase.moves.push_back(move);
                }
            }
            out.phases.push_back(std::move(phase));
        }
    }
    return out;
}

}  // namespace knotwork
