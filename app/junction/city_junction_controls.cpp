/*
 * Decides which control each road junction has and writes it onto the road network. Two maps hold
 * the state by node: choice_ has the chosen kinds and rules_ the lane arrows, signal phases and
 * major roads. The setters change only these maps; refresh later prunes them against the present
 * roads and brings the network's control and stop flag into line. Saving and undoing go through
 * to_dict and from_dict, and restore lists the nodes it altered in restored_ so that the next
 * reindex refreshes them.
 */
#include "app/junction/city_junction_controls.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_reindex_run.hpp"
#include "app/city/city_snapshot.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"
#include "knotwork/city_network.hpp"

namespace quarrow {
namespace {

using Json = CityJunctionControls::Json;
using Network = knotwork::CityNetwork;

bool contains(const std::vector<knotwork::SegmentId>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), knotwork::SegmentId(id)) != ids.end();
}

// One lane's arrows: 1 to 3 letters from L, S and R, in any order, repeats allowed.
bool valid_arrow(std::string_view text) {
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == 'L' || c == 'S' || c == 'R'; });
}

// A segment id written as decimal text (digits only, as the traffic model
// reads it: no sign, no spaces), read back as a whole number.
std::optional<std::int64_t> id_from_text(std::string_view text) {
    // The digit test comes first because from_chars would accept a minus sign. Leading zeros pass,
    // so "04" reads as 4; a number too large for 64 bits is refused through the error code, and
    // one above MAX_ID by the last test.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc{} || end != text.data() + text.size() || id > Network::MAX_ID) return std::nullopt;
    return id;
}

// Answers none and, when asked, says why.
std::nullopt_t refuse(std::string* why, std::string text) {
    // Returning nullopt_t lets callers with different optional types write the refusal as a single
    // return.
    if (why != nullptr) *why = std::move(text);
    return std::nullopt;
}

// The whole numbers of a list; none for another shape.
std::optional<std::vector<std::int64_t>> whole_list(const Json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(j.size());
    for (const Json& v : j) {
        const std::optional<std::int64_t> n = engine::whole_number(v);
        // One bad entry rejects the whole list, so callers never work with a shortened one.
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

std::optional<CityJunctionControls::Kind> kind_from_save_name(std::string_view name) {
    for (int k = 0; k < CityJunctionControls::KINDS; ++k) {
        if (CityJunctionControls::SAVE_NAMES[k] == name) return static_cast<CityJunctionControls::Kind>(k);
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- rules

Json CityJunctionControls::Rule::to_json() const {
    // Empty parts are left out, and from_json reads a missing part as empty, so a rule survives
    // the round trip. Segment ids become text here because the keys of a JSON map must be text.
    Json out = Json::object();
    if (!arrows.empty()) {
        Json& a = out["arrows"] = Json::object();
        for (const auto& [segment, lanes] : arrows) a[std::to_string(segment)] = lanes;
    }
    if (!phases.empty()) {
        Json& list = out["phases"] = Json::array();
        for (const Phase& p : phases) {
            Json moves = Json::array();
            for (const auto& m : p.moves) moves.push_back(Json::array({m[0], m[1]}));
            list.push_back(Json{{"moves", std::move(moves)}, {"green", p.green}});
        }
    }
    if (!major.empty()) out["major"] = major;
    return out;
}

// Builds a local rule and answers none at the first bad entry, so a half-read rule never gets out.
// A member that is null counts as missing. Only the shape is checked: whether the segments still
// meet at the node is settled later by prune, which knows the roads.
std::optional<CityJunctionControls::Rule> CityJunctionControls::Rule::from_json(const Json& j, std::string* why) {
    if (!j.is_object()) return refuse(why, "not a map");
    Rule rule;
    if (const Json* arrows = engine::find_member(j, "arrows"); arrows && !arrows->is_null()) {
        if (!arrows->is_object()) return refuse(why, "\"arrows\" is not a map");
        for (const auto& [key, lanes] : arrows->items()) {
            const std::optional<std::int64_t> segment = id_from_text(key);
            if (!segment) return refuse(why, "the \"arrows\" key \"" + key + "\" is not a segment id");
            if (!lanes.is_array()) return refuse(why, "the \"arrows\" of segment " + key + " are not a list");
            std::vector<std::string> texts;
            texts.reserve(lanes.size());
            for (const Json& lane : lanes) {
                if (!lane.is_string() || !valid_arrow(lane.get_ref<const std::string&>())) {
                    return refuse(why, "an \"arrows\" entry of segment " + key +
                                           " is not 1 to 3 of the letters L, S and R");
                }
                texts.push_back(lane.get<std::string>());
            }
            // "4" and "04" name one arm: which to keep would be a guess.
            if (rule.arrows.contains(*segment)) {
                return refuse(why, "the \"arrows\" name segment " + std::to_string(*segment) + " twice");
            }
            // An arm with an empty list is not stored, since lane_arrows already answers an empty
            // list for an arm without an entry.
            if (!texts.empty()) rule.arrows[*segment] = std::move(texts);
        }
    }
    if (const Json* phases = engine::find_member(j, "phases"); phases && !phases->is_null()) {
        if (!phases->is_array()) return refuse(why, "\"phases\" is not a list");
        for (const Json& p : *phases) {
            if (!p.is_object()) return refuse(why, "a phase is not a map");
            Phase phase;
            if (const Json* moves = engine::find_member(p, "moves"); moves && !moves->is_null()) {
                if (!moves->is_array()) return refuse(why, "a phase's \"moves\" is not a list");
                for (const Json& m : *moves) {
                    const std::optional<std::vector<std::int64_t>> pair = whole_list(m);
                    if (!pair || pair->size() != 2) return refuse(why, "a phase's move is not a pair of segment ids");
                    phase.moves.push_back({(*pair)[0], (*pair)[1]});
                }
            }
            if (const Json* green = engine::find_member(p, "green"); green && !green->is_null()) {
                const std::optional<std::int64_t> g = engine::whole_number(*green);
                if (!g || *g < 0) return refuse(why, "a phase's \"green\" is not a whole number of 0 or more");
                phase.green = *g;
            }
            rule.phases.push_back(std::move(phase));
        }
    }
    if (const Json* major = engine::find_member(j, "major"); major && !major->is_null()) {
        std::optional<std::vector<std::int64_t>> ids = whole_list(*major);
        if (!ids) return refuse(why, "\"major\" is not a list of segment ids");
        rule.major = std::move(*ids);
    }
    return rule;
}

// ---------------------------------------------------------------- kinds

void CityJunctionControls::clear() {
    choice_.clear();
    rules_.clear();
}

CityJunctionControls::Kind CityJunctionControls::kind_of(knotwork::NodeId node) const {
    const auto it = choice_.find(node);
    // AUTO is never stored: a node without an entry is automatic. set_kind and from_dict both keep
    // to this.
    return it == choice_.end() ? AUTO : it->second;
}

CityJunctionControls::Kind CityJunctionControls::effective(knotwork::NodeId node) const {
    const Kind chosen = kind_of(node);
    return chosen == AUTO ? auto_kind(node) : chosen;
}

// Works the kind out from the roads that meet here. Fewer than three roads need no control, and
// neither does a node where each road is a highway or not buildable. Otherwise a road counts as
// big with BIG_LANES lanes or more, or when it is not buildable: two big roads and a small
// ordinary one give GIVE_WAY, three big ones with an ordinary road among them give SIGNALS.
CityJunctionControls::Kind CityJunctionControls::auto_kind(knotwork::NodeId node) const {
    if (city == nullptr) return NONE;
    const std::vector<knotwork::SegmentId>& segments = city->node_segments(node);
    if (segments.size() < 3) return NONE;
    int big = 0;
    bool free_flow = true;
    for (const knotwork::SegmentId s : segments) {
        const RoadTypes::RoadType& type = city->segment_type(s);
        if (type.lanes() >= BIG_LANES || !type.buildable) ++big;
        if (!type.highway && type.buildable) free_flow = false;
    }
    if (free_flow) return NONE;
    return big >= 3 ? SIGNALS : GIVE_WAY;
}

// GIVE_WAY and STOP map to the same network control, so the control alone cannot tell them apart.
// refresh_node carries the difference in the NODE_STOP flag, and kind_from_control takes it as its
// second argument.
knotwork::NodeControl CityJunctionControls::control_of(Kind kind) {
    switch (kind) {
        case GIVE_WAY:
        case STOP: return Network::CONTROL_PRIORITY;
        case SIGNALS: return Network::CONTROL_SIGNALS;
        case ROUNDABOUT: return Network::CONTROL_ROUNDABOUT;
        default: return Network::CONTROL_NONE;
    }
}

CityJunctionControls::Kind CityJunctionControls::kind_from_control(knotwork::NodeControl control, bool stop) {
    switch (control) {
        case Network::CONTROL_PRIORITY: return stop ? STOP : GIVE_WAY;
        case Network::CONTROL_SIGNALS: return SIGNALS;
        case Network::CONTROL_ROUNDABOUT: return ROUNDABOUT;
        default: return NONE;
    }
}

std::string_view CityJunctionControls::name_of(Kind kind) { return valid_kind(kind) ? NAMES[slot(kind)] : std::string_view{}; }

// An empty text means the node can have a control. Both setters use this as their gate, so a
// missing city or node ends there.
std::string CityJunctionControls::why_not(knotwork::NodeId node) const {
    if (city == nullptr || !city->network.has_node(node)) return std::string(NO_JUNCTION);
    if (city->node_segments(node).size() < 3) return std::string(TOO_FEW_ROADS);
    return {};
}

std::int64_t CityJunctionControls::cost(knotwork::NodeId node, Kind kind) const {
    if (!valid_kind(kind)) return 0;
    const Kind want = kind == AUTO ? auto_kind(node) : kind;
    // Compares what is in effect, not what was chosen. Where the automatic kind is GIVE_WAY,
    // picking GIVE_WAY by hand costs 0, while picking SIGNALS costs the SIGNALS entry of COST.
    return want == effective(node) ? 0 : COST[slot(want)];
}

bool CityJunctionControls::set_kind(knotwork::NodeId node, Kind kind) {
    if (!valid_kind(kind) || !why_not(node).empty()) return false;
    // Has to be read before choice_ changes, because effective looks into that map.
    const Kind before = effective(node);
    if (kind == AUTO) {
        choice_.erase(node);
    } else {
        choice_[node] = kind;
    }
    // Phases are dropped only when the network control changes. Going from GIVE_WAY to STOP keeps
    // them, as both are CONTROL_PRIORITY; going from SIGNALS to ROUNDABOUT clears them. Arrows and
    // major roads stay in either case.
    if (control_of(effective(node)) != control_of(before)) {
        if (const auto it = rules_.find(node); it != rules_.end()) it->second.phases.clear();
    }
    return true;
}

// ---------------------------------------------------------------- lane arrows

std::vector<std::string> CityJunctionControls::lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment) const {
    const Rule* r = rule(node);
    if (r == nullptr) return {};
    const auto it = r->arrows.find(segment.value());
    return it == r->arrows.end() ? std::vector<std::string>{} : it->second;
}

bool CityJunctionControls::set_lane_arrows(knotwork::NodeId node, knotwork::SegmentId segment,
                                           std::span<const std::string> arrows) {
    if (!why_not(node).empty() || !contains(city->node_segments(node), segment.value())) return false;
    // A list must have one text per lane coming into the node, so an arm with 2 such lanes takes
    // exactly 2. An empty list is let through and means removing the arm's arrows.
    if (!arrows.empty() && static_cast<int>(arrows.size()) != lanes_in(node, segment)) return false;
    if (!std::all_of(arrows.begin(), arrows.end(), [](const std::string& a) { return valid_arrow(a); })) return false;
    if (arrows.empty()) {
        if (const auto it = rules_.find(node); it != rules_.end()) it->second.arrows.erase(segment.value());
    } else {
        rules_[node].arrows[segment.value()].assign(arrows.begin(), arrows.end());
    }
    // Erasing the last arrows can leave a rule with nothing in it; tidy then removes the entry, so
    // rule() answers null.
    tidy(node);
    return true;
}

int CityJunctionControls::lanes_in(knotwork::NodeId node, knotwork::SegmentId segment) const {
    if (city == nullptr) return 0;
    const CityRoadIndex::Segment* s = city->roads().segment(segment);
    if (s == nullptr) return 0;
    // The forward lanes are the ones arriving at the b end. For a node other than b the backward
    // count is taken.
    return s->b == node ? s->forward : s->backward;
}

const CityJunctionControls::Rule* CityJunctionControls::rule(knotwork::NodeId node) const {
    const auto it = rules_.find(node);
    // The pointer leads into rules_, so it must not be kept across a change to that map.
    return it == rules_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- redesigns

void CityJunctionControls::from_design(knotwork::NodeId node, const Json& designed) {
    // Takes over a design that the network already carries: the kind is read back from the node,
    // the rule from the design's answer.
    if (city == nullptr) return;
    const std::optional<Network::NodeInfo> info = city->network.get_node(node);
    if (!info) return;
    // Read before choice_ is written. The control read from the network cannot say STOP, so a node
    // that had STOP and comes back as a priority junction stays STOP instead of turning into
    // GIVE_WAY.
    const Kind was = effective(node);
    Kind kind = kind_from_control(info->control, false);
    if (kind == GIVE_WAY && was == STOP) kind = STOP;
    if (kind != NONE) choice_[node] = kind;

    const Json* ok = engine::find_member(designed, "ok");
    const Json* rule = engine::find_member(designed, "rule");
    std::optional<Rule> cleaned;
    // A rule counts only when "ok" is the boolean true and the rule can be read. In each other
    // case, and for an empty rule, the node's old rule is erased, so it cannot outlive the
    // redesign.
    if (ok && ok->is_boolean() && ok->get<bool>() && rule) cleaned = Rule::from_json(*rule);
    if (cleaned && !cleaned->empty()) {
        rules_[node] = std::move(*cleaned);
    } else {
        rules_.erase(node);
    }
}

// ---------------------------------------------------------------- refresh

bool CityJunctionControls::refresh(const std::vector<knotwork::NodeId>* only) {
    // With a list, only those nodes are visited, and the ones gone from the network are forgotten
    // on the way. Without one, each network node is visited and entries for vanished nodes are
    // swept out afterwards. The answer tells whether a node on the network was rewritten; entries
    // dropped from the maps alone do not count.
    if (city == nullptr) return false;
    bool changed = false;
    if (only != nullptr) {
        for (const knotwork::NodeId node : *only) {
            if (!city->network.has_node(node)) {
                forget(node);
            } else if (refresh_node(node)) {
                changed = true;
            }
        }
        return changed;
    }
    for (const knotwork::NodeId node : city->network.get_node_ids()) {
        if (refresh_node(node)) changed = true;
    }
    std::erase_if(choice_, [&](const auto& entry) { return !city->network.has_node(entry.first); });
    std::erase_if(rules_, [&](const auto& entry) { return !city->network.has_node(entry.first); });
    return changed;
}

bool CityJunctionControls::refresh_node(knotwork::NodeId node) {
    const std::vector<knotwork::SegmentId>& segments = city->node_segments(node);
    // Must happen before effective is asked: a choice left on a node with fewer than three roads
    // would otherwise still win. Once forgotten, the node is automatic, and auto_kind gives NONE
    // for it.
    if (segments.size() < 3) {
        forget(node);
    } else {
        prune(node, segments);
    }
    const Kind k = effective(node);
    const knotwork::NodeControl control = control_of(k);
    const bool stop = k == STOP;
    const std::optional<Network::NodeInfo> info = city->network.get_node(node);
    if (!info) return false;
    const bool has_stop = (info->flags & Network::NODE_STOP) != 0;
    // Both the control and the flag must match to skip the write. Changing GIVE_WAY to STOP leaves
    // the control as it is, yet the flag differs, so the node is still written. A second refresh
    // with nothing new reports no change.
    if (info->control == control && has_stop == stop) return false;
    // Only the NODE_STOP bit is set or cleared; the node's other flags are carried over.
    const std::int64_t flags = stop ? info->flags | Network::NODE_STOP : info->flags & ~Network::NODE_STOP;
    return city->network.set_node_control(node, control, flags);
}

void CityJunctionControls::prune(knotwork::NodeId node, const std::vector<knotwork::SegmentId>& segments) {
    const auto it = rules_.find(node);
    if (it == rules_.end()) return;
    Rule& r = it->second;
    // Arrows are judged arm by arm: an arm goes when its segment has left the node or its lane
    // count no longer fits, as when 2 texts meet 3 incoming lanes. The other arms keep theirs.
    std::erase_if(r.arrows, [&](const auto& arm) {
        return !contains(segments, arm.first) || static_cast<int>(arm.second.size()) != lanes_in(node, knotwork::SegmentId(arm.first));
    });
    // The major list stands or falls as a whole: one segment that has left the node clears it.
    if (std::any_of(r.major.begin(), r.major.end(), [&](std::int64_t s) { return !contains(segments, s); })) {
        r.major.clear();
    }
    // A move is only as good as both its arms: one into a removed road would
    // send traffic nowhere.
    const bool stale_phase = std::any_of(r.phases.begin(), r.phases.end(), [&](const Phase& p) {
        return std::any_of(p.moves.begin(), p.moves.end(), [&](const auto& m) {
            return !contains(segments, m[0]) || !contains(segments, m[1]);
        });
    });
    if (stale_phase) r.phases.clear();
    // Kept last, because tidy may erase the entry that r refers to.
    tidy(node);
}

void CityJunctionControls::release(knotwork::NodeId node) {
    if (city == nullptr) return;
    const std::optional<Network::NodeInfo> info = city->network.get_node(node);
    // Runs while the segment is still in place, so a count of 3 means that 2 roads will be left
    // and the control has to go. A node with 4 roads keeps its control. choice_ and rules_ are not
    // touched, which lets removal_refused put everything back.
    if (!info || info->segments.size() != 3) return;
    city->network.set_node_control(node, Network::CONTROL_NONE, info->flags & ~Network::NODE_STOP);
}

void CityJunctionControls::forget(knotwork::NodeId node) {
    choice_.erase(node);
    rules_.erase(node);
}

void CityJunctionControls::tidy(knotwork::NodeId node) {
    if (const auto it = rules_.find(node); it != rules_.end() && it->second.empty()) rules_.erase(it);
}

// ---------------------------------------------------------------- traffic and saves

std::map<knotwork::NodeId, Json> CityJunctionControls::traffic_rules() const {
    // An ordered map, so the rules come out sorted by node.
    std::map<knotwork::NodeId, Json> out;
    for (const auto& [node, r] : rules_) out.emplace(node, r.to_json());
    return out;
}

Json CityJunctionControls::to_dict() const {
    std::vector<knotwork::NodeId> nodes;
    nodes.reserve(choice_.size() + rules_.size());
    for (const auto& entry : choice_) nodes.push_back(entry.first);
    for (const auto& entry : rules_) nodes.push_back(entry.first);
    // A node can be in both maps, hence the sort and unique: it gets one row, and the same state
    // gives the rows in the same order. A node with a rule but no choice is saved with the name of
    // AUTO.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    Json rows = Json::array();
    for (const knotwork::NodeId node : nodes) {
        Json row{{"node", node.value()}, {"kind", SAVE_NAMES[slot(kind_of(node))]}};
        if (const Rule* r = rule(node)) row["rule"] = r->to_json();
        rows.push_back(std::move(row));
    }
    return Json{{"layout", LAYOUT}, {"nodes", std::move(rows)}};
}

// All or nothing: the first bad row logs a warning and gives null, so callers never see part of a
// section. Nodes are not looked up in the network here; the next full refresh drops those that do
// not exist.
std::unique_ptr<CityJunctionControls> CityJunctionControls::from_dict(const Json& d) {
    const auto damaged = [](const std::string& why) {
        engine::Log::warning("CityJunctionControls: %s (%s)", std::string(DAMAGED).c_str(), why.c_str());
        return nullptr;
    };
    if (!d.is_object()) return damaged("the section is not a map");
    const Json* layout = engine::find_member(d, "layout");
    // A value that is not a whole number gives an empty optional, which never equals LAYOUT, so
    // this one comparison refuses it too.
    if (layout == nullptr || engine::whole_number(*layout) != LAYOUT) {
        return damaged("\"layout\" is not " + std::to_string(LAYOUT));
    }
    const Json* rows = engine::find_member(d, "nodes");
    if (rows == nullptr || !rows->is_array()) return damaged("\"nodes\" is not a list");
    auto out = std::make_unique<CityJunctionControls>();
    absl::flat_hash_set<std::int64_t> seen;
    seen.reserve(rows->size());
    for (const Json& row : *rows) {
        // Each earlier row added one node to seen, so its size plus 1 is the number of this row.
        // The text is built before the insert below, which would shift the count.
        const std::string where = "row " + std::to_string(seen.size() + 1) + ": ";
        if (!row.is_object()) return damaged(where + "not a map");
        const Json* node_value = engine::find_member(row, "node");
        const std::optional<std::int64_t> node = node_value ? engine::whole_number(*node_value) : std::nullopt;
        if (!node || *node <= 0) return damaged(where + "\"node\" is not a whole number above 0");
        if (!seen.insert(*node).second) return damaged(where + "node " + std::to_string(*node) + " appears twice");
        const Json* kind_value = engine::find_member(row, "kind");
        std::string_view kind_name;
        if (kind_value != nullptr) {
            if (!kind_value->is_string()) return damaged(where + "\"kind\" is not a text");
            kind_name = kind_value->get_ref<const std::string&>();
        }
        const std::optional<Kind> kind = kind_from_save_name(kind_name);
        if (!kind) return damaged(where + "\"kind\" is not the saved name of a control");
        std::optional<Rule> r;
        if (const Json* rule_value = engine::find_member(row, "rule")) {
            std::string why;
            r = Rule::from_json(*rule_value, &why);
            if (!r) return damaged(where + "\"rule\": " + why);
        }
        // AUTO is left out of choice_, but a rule in the same row is still kept.
        if (*kind != AUTO) out->choice_[knotwork::NodeId(*node)] = *kind;
        if (r && !r->empty()) out->rules_[knotwork::NodeId(*node)] = std::move(*r);
    }
    return out;
}

void CityJunctionControls::load_from(const CityJunctionControls& other) {
    if (&other == this) return;
    // Copies just the two maps; city and restored_ stay this object's own. The network is not
    // told, so a refresh has to follow.
    choice_ = other.choice_;
    rules_ = other.rules_;
}

// ---------------------------------------------------------------- as a part of the city

void CityJunctionControls::reindex(City&, CityReindexRun& run) {
    if (run.full) {
        refresh();
    } else {
        // The run's own list need not name a node whose choice or rule alone was restored, so the
        // restored nodes get a pass of their own. A full refresh already covers them.
        refresh(&run.nodes);
        if (!restored_.empty()) refresh(&restored_);
    }
    restored_.clear();
}

void CityJunctionControls::snapshot(City&, CitySnapshot& s) { s.junction_controls = to_dict(); }

std::string CityJunctionControls::check_restore(const City&, const CitySnapshot& s) const {
    // Parses the section only to see whether it can be read and throws the result away. A snapshot
    // without the section passes, as restore then does nothing.
    if (!s.junction_controls || from_dict(*s.junction_controls) != nullptr) return {};
    return std::string(DAMAGED);
}

namespace {

// The keys whose entries differ between two maps, added to `out`.
template <typename Map>
void differing_keys(const Map& x, const Map& y, std::vector<knotwork::NodeId>& out) {
    // The first pass finds entries that changed or are missing from y, the second those found only
    // in y. With x = {1: STOP, 2: SIGNALS} and y = {2: SIGNALS, 3: STOP} the result is 1 and 3.
    for (const auto& [node, entry] : x) {
        const auto it = y.find(node);
        if (it == y.end() || !(it->second == entry)) out.push_back(node);
    }
    for (const auto& [node, entry] : y) {
        if (!x.contains(node)) out.push_back(node);
    }
}

}  // namespace

void CityJunctionControls::restore(City&, const CitySnapshot& s) {
    if (!s.junction_controls) return;
    const std::unique_ptr<CityJunctionControls> saved = from_dict(*s.junction_controls);
    if (!saved) return;
    // The comparison must come before load_from, which overwrites the old maps. Keys are added to
    // what restored_ already holds, so several restores before one reindex add up, and a node that
    // differs in both maps is reduced to one entry below.
    differing_keys(choice_, saved->choice_, restored_);
    differing_keys(rules_, saved->rules_, restored_);
    std::sort(restored_.begin(), restored_.end());
    restored_.erase(std::unique(restored_.begin(), restored_.end()), restored_.end());
    load_from(*saved);
}

void CityJunctionControls::clear(City&) { clear(); }

void CityJunctionControls::removing_segment(City& owner, knotwork::SegmentId segment) {
    // Both ends lose a road, so each is checked for release.
    for (const knotwork::NodeId node : owner.segment_ends(segment)) release(node);
}

// release changed only the network, so a full refresh sets the controls again from the maps it
// left alone.
void CityJunctionControls::removal_refused(City&) { refresh(); }

}  // namespace quarrow
