// CityNetwork's persistence: its JSON text and value, and the load that
// checks a saved graph and builds it all or nothing.
#include "knotwork/city_network.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "knotwork/network_record.hpp"
#include "knotwork/plan_geometry.hpp"

namespace knotwork {

namespace {

using json = nlohmann::ordered_json;

// Formats a row error from build_from, so with_id("node", 7, "appears twice") gives "node 7:
// appears twice".
std::string with_id(const char* what, int64_t id, const std::string& text) {
    return std::string(what) + " " + std::to_string(id) + ": " + text;
}

// Appends numbers in their shortest exact form; zero is always written
// without a sign so that equal graphs give equal text.
void put_int(std::string& out, int64_t v) {
    // An int64_t takes at most 20 characters with its sign, so 24 always suffice and the result
    // code needs no check. to_chars writes no terminating zero, which is why the text is appended
    // by its end pointer.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_real(std::string& out, double v) {
    // Negative zero compares equal to 0.0, so this assignment drops its sign. The shortest form
    // reads back to the same double, and a whole value loses its fraction: 2.0 is written as 2. v
    // must be finite, as JSON has no form for inf or nan.
    if (v == 0.0) v = 0.0;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

// Starting from json::array() makes a segment without lanes give an empty list rather than null.
// to_json writes the same rows by hand, so a change to the row format has to be made in both
// places and in what the loader reads.
json CityNetwork::lane_rows(const std::vector<Lane>& lanes) {
    json rows = json::array();
    for (const Lane& lane : lanes) rows.push_back({{"dir", lane.forward ? "forward" : "backward"}});
    return rows;
}

// Writes keys in a fixed order and rows in table order, which is what makes equal graphs give
// equal text. The snap distance, the stamp and the change record are not part of the text.
std::string CityNetwork::to_json() const {
    std::string out;
    // A rough size to save regrowing the string; a longer text still fits, as the string grows as
    // needed.
    out.reserve(128 + nodes_.size() * 64 + segments_.size() * 96);
    out += "{\"format\":\"";
    out += FORMAT;
    out += "\",\"version\":";
    put_int(out, VERSION);
    out += ",\"next_node\":";
    put_int(out, next_node_);
    out += ",\"next_segment\":";
    put_int(out, next_segment_);
    out += ",\"nodes\":[";
    bool first = true;
    for (const auto& [id, n] : nodes_) {
        out += first ? "{\"id\":" : ",{\"id\":";
        first = false;
        put_int(out, id.value());
        out += ",\"x\":";
        put_real(out, n.position.x);
        out += ",\"y\":";
        put_real(out, n.position.y);
        out += ",\"z\":";
        put_real(out, n.position.z);
        // Fields at their default are left out, here and for flags and access below. The fallbacks
        // build_from uses for absent fields must stay equal to these defaults, or a round trip
        // would change the graph.
        if (n.control != CONTROL_NONE) {
            out += ",\"control\":";
            put_int(out, index(n.control));
        }
        if (n.flags != 0) {
            out += ",\"flags\":";
            put_int(out, n.flags);
        }
        out += '}';
    }
    out += "],\"segments\":[";
    first = true;
    for (const auto& [id, s] : segments_) {
        out += first ? "{\"id\":" : ",{\"id\":";
        first = false;
        put_int(out, id.value());
        out += ",\"a\":";
        put_int(out, s.a.value());
        out += ",\"b\":";
        put_int(out, s.b.value());
        // The end points are the nodes' positions: only the points between are written.
        out += ",\"via\":[";
        // Writing the bound as k + 1 < size avoids the unsigned wrap that size - 1 would have on
        // an empty list. Four points give k = 1 and 2, so six numbers; a straight segment of two
        // points gives an empty list.
        for (size_t k = 1; k + 1 < s.points.size(); ++k) {
            if (k > 1) out += ',';
            put_real(out, s.points[k].x);
            out += ',';
            put_real(out, s.points[k].y);
            out += ',';
            put_real(out, s.points[k].z);
        }
        out += "],\"lanes\":[";
        for (size_t k = 0; k < s.lanes.size(); ++k) {
            if (k > 0) out += ',';
            out += s.lanes[k].forward ? "{\"dir\":\"forward\"}" : "{\"dir\":\"backward\"}";
        }
        out += ']';
        if (s.flags != 0) {
            out += ",\"flags\":";
            put_int(out, s.flags);
        }
        if (s.access != ACCESS_ROAD) {
            out += ",\"access\":";
            put_int(out, s.access);
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// Parsing the text keeps one writer for both forms, so value and text cannot drift apart. A
// coordinate written as 2 becomes a JSON integer here, so the loader must take integers as
// coordinates.
json CityNetwork::to_dict() const { return json::parse(to_json()); }

// Fills this graph from the record and returns the error text, empty on success. It writes into
// the tables as it goes and leaves them half built on an error, so it must run on a new graph that
// can be thrown away, as load_record does. The order matters: segments look up their end nodes,
// and the id counters are checked against the greatest ids of both tables.
std::string CityNetwork::build_from(const NetworkRecord& r) {
    using Value = NetworkRecord::Value;
    if (r.too_deep) return NetworkRecord::too_deep_error();
    if (!r.object) return "the road network is not a JSON object";
    if (r.format_kind.kind != Value::TEXT || r.format != FORMAT) {
        return std::string("the road network has no format \"") + FORMAT + "\"";
    }
    const std::optional<int64_t> v = r.version.whole();
    if (!v) return "the road network has no version";
    if (*v != VERSION) return "the road network has an unknown version " + std::to_string(*v);
    if (r.node_list != NetworkRecord::LIST) return "the road network has no node list";
    if (r.segment_list != NetworkRecord::LIST) return "the road network has no segment list";

    const auto id_of = [](const Value& value) -> std::optional<int64_t> {
        const std::optional<int64_t> id = value.whole();
        // Zero is refused because it stands for "none".
        if (!id || *id < 1 || *id > MAX_ID) return std::nullopt;
        return id;
    };
    // An optional whole number within lo..hi, the fallback when absent.
    const auto whole_or = [](const Value& value, int64_t fallback, int64_t lo,
                             int64_t hi) -> std::optional<int64_t> {
        // Only an absent field gets the fallback. One that is present but not whole, or out of
        // range, yields nullopt, so the load fails instead of quietly using the default.
        if (value.kind == Value::ABSENT) return fallback;
        const std::optional<int64_t> n = value.whole();
        if (!n || *n < lo || *n > hi) return std::nullopt;
        return n;
    };
    constexpr int64_t any_lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t any_hi = std::numeric_limits<int64_t>::max();

    std::vector<std::pair<NodeId, Node>> node_rows;
    node_rows.reserve(r.nodes.size());
    // Errors name the row by its position in the list, counted from 0, until its id is known, and
    // by the id from then on.
    for (size_t index = 0; index < r.nodes.size(); ++index) {
        const NetworkRecord::Node& row = r.nodes[index];
        if (!row.object) return "node row " + std::to_string(index) + " is not an object";
        const std::optional<int64_t> id = id_of(row.id);
        if (!id) return "node row " + std::to_string(index) + " has no valid id";
        glm::dvec3 p{0.0};
        const Value* coords[] = {&row.x, &row.y, &row.z};
        for (int k = 0; k < 3; ++k) {
            const std::optional<double> d = coords[k]->number();
            // The limit itself is allowed: 1000000 passes and 1000000.5 is refused.
            if (!d || std::abs(*d) > COORD_LIMIT) {
                return with_id("node", *id, std::string("has no valid ") + "xyz"[k]);
            }
            p[k] = *d;
        }
        // The loop counter hides the function index here, hence the qualified calls. The range
        // check has to come before the cast to NodeControl below.
        const std::optional<int64_t> control = whole_or(row.control, knotwork::index(CONTROL_NONE), knotwork::index(CONTROL_NONE),
                                                            knotwork::index(CONTROL_ROUNDABOUT));
        if (!control) return with_id("node", *id, "has an unknown control");
        const std::optional<int64_t> flags = whole_or(row.flags, 0, any_lo, any_hi);
        if (!flags) return with_id("node", *id, "has bad flags");
        Node node;
        node.position = p;
        node.control = static_cast<NodeControl>(*control);
        node.flags = *flags;
        node_rows.emplace_back(NodeId(*id), std::move(node));
    }
    NodeId twice_node;
    // The table must be filled before the segment loop, which finds end nodes in it and keeps
    // iterators into it. On a repeated id, twice_node receives that id for the message.
    if (!nodes_.assign(std::move(node_rows), twice_node)) return with_id("node", twice_node.value(), "appears twice");

    std::vector<std::pair<SegmentId, Segment>> segment_rows;
    segment_rows.reserve(r.segments.size());
    for (size_t index = 0; index < r.segments.size(); ++index) {
        const NetworkRecord::Segment& row = r.segments[index];
        if (!row.object) return "segment row " + std::to_string(index) + " is not an object";
        const std::optional<int64_t> id = id_of(row.id);
        if (!id) return "segment row " + std::to_string(index) + " has no valid id";
        const std::optional<int64_t> a = id_of(row.a);
        const std::optional<int64_t> b = id_of(row.b);
        // An end id that is absent or invalid is treated like an id no node has, so both cases end
        // in the same message.
        const auto ait = a ? nodes_.find(NodeId(*a)) : nodes_.end();
        const auto bit = b ? nodes_.find(NodeId(*b)) : nodes_.end();
        if (ait == nodes_.end() || bit == nodes_.end()) return with_id("segment", *id, "has a missing end node");
        // The points between the two end nodes, three numbers each.
        if (row.via_list != NetworkRecord::LIST || row.via.size() % 3 != 0 ||
            row.via.size() > size_t(MAX_SEGMENT_POINTS - 2) * 3) {
            // MAX_SEGMENT_POINTS includes the two end points, so the list may hold 99998 points,
            // which is 299994 numbers. A list of 7 numbers is refused because it does not divide
            // into points; an empty one is fine.
            return with_id("segment", *id, "has no valid point list");
        }
        if (row.via_bad) return with_id("segment", *id, "has a point that is not a number");
        if (row.lane_list != NetworkRecord::LIST || row.lanes.size() > size_t(MAX_LANES)) {
            return with_id("segment", *id, "has no valid lane list");
        }
        const std::optional<int64_t> flags = whole_or(row.flags, 0, any_lo, any_hi);
        if (!flags) return with_id("segment", *id, "has bad flags");
        // The full range is let through here because valid_access does the real check: 0 and 1023
        // pass, -1 and 1024 do not. That also makes the later cast to uint32_t lossless.
        const std::optional<int64_t> access = whole_or(row.access, ACCESS_ROAD, any_lo, any_hi);
        if (!access || !valid_access(*access)) return with_id("segment", *id, "has bad access");

        Segment s;
        s.a = NodeId(*a);
        s.b = NodeId(*b);
        s.points.reserve(row.via.size() / 3 + 2);
        // The first and last points are copied from the end nodes, so a loaded segment meets its
        // nodes exactly.
        s.points.push_back(ait->second.position);
        // Stepping by three stays within the list because its size was checked to be a multiple of
        // three.
        for (size_t k = 0; k < row.via.size(); k += 3) {
            const glm::dvec3 p{row.via[k], row.via[k + 1], row.via[k + 2]};
            if (!on_map(p)) return with_id("segment", *id, "has a point outside the map");
            s.points.push_back(p);
        }
        s.points.push_back(bit->second.position);
        s.lanes.reserve(row.lanes.size());
        for (const int8_t dir : row.lanes) {
            if (dir == NetworkRecord::LANE_MISSING) return with_id("segment", *id, "has a lane without a direction");
            if (dir == NetworkRecord::LANE_UNKNOWN) {
                return with_id("segment", *id, "has a lane with an unknown direction");
            }
            // Missing and unknown codes have returned by now, so whatever is not LANE_FORWARD
            // becomes a backward lane.
            s.lanes.push_back({dir == NetworkRecord::LANE_FORWARD});
        }
        s.flags = *flags;
        s.access = uint32_t(*access);
        // The length is not saved, so it is worked out again from the complete point list, end
        // points included.
        s.length = line_length(s.points);
        ait->second.segments.push_back(SegmentId(*id));
        // A segment that starts and ends at the same node is listed there once, not twice.
        if (bit != ait) bit->second.segments.push_back(SegmentId(*id));
        segment_rows.emplace_back(SegmentId(*id), std::move(s));
    }
    SegmentId twice_segment;
    // A repeated segment id is found only now, after the node lists have gained it twice. That
    // does no harm, since the error makes load_record drop the whole graph.
    if (!segments_.assign(std::move(segment_rows), twice_segment)) {
        return with_id("segment", twice_segment.value(), "appears twice");
    }
    // Segment rows may come in any order, while a node's segment ids must be ascending.
    for (auto& entry : nodes_) std::sort(entry.second.segments.begin(), entry.second.segments.end());

    const int64_t max_node = nodes_.empty() ? 0 : nodes_.back().first.value();
    const int64_t max_segment = segments_.empty() ? 0 : segments_.back().first.value();
    // With 7 as the greatest node id, an absent counter becomes 8, a stored 8 or 12 is kept, and 7
    // is refused because the next node would take an id in use. A counter above the minimum keeps
    // the ids of removed nodes from being used again. MAX_ID + 1 is allowed so that a graph
    // holding the last id still loads.
    const std::optional<int64_t> next_node = whole_or(r.next_node, max_node + 1, max_node + 1, MAX_ID + 1);
    if (!next_node) return "the road network's next node id is not above its node ids";
    const std::optional<int64_t> next_segment = whole_or(r.next_segment, max_segment + 1, max_segment + 1, MAX_ID + 1);
    if (!next_segment) return "the road network's next segment id is not above its segment ids";
    next_node_ = *next_node;
    next_segment_ = *next_segment;
    return {};
}

bool CityNetwork::load_record(const NetworkRecord& record) {
    // Everything is built in a separate graph, so a failed load changes nothing here but the error
    // text.
    CityNetwork fresh;
    // The snap distance is a setting that the record does not carry, so it is handed to the graph
    // that replaces this one.
    fresh.snap_distance_ = snap_distance_;
    std::string error = fresh.build_from(record);
    if (!error.empty()) {
        last_error_ = std::move(error);
        return false;
    }
    // The change record gains what differs between the two graphs: segments
    // that came, went or changed (with their end nodes, old and new), and
    // nodes that came, went or changed. A load that changes much says `all`.
    Changes changes = std::move(changes_);
    // The sets move out together with the list they mirror, before this graph is overwritten, so
    // that changes not yet taken survive the load.
    absl::flat_hash_set<SegmentId> segment_set = std::move(changed_segment_set_);
    absl::flat_hash_set<NodeId> node_set = std::move(changed_node_set_);
    const auto mark = []<typename IdType>(std::vector<IdType>& list, absl::flat_hash_set<IdType>& set, IdType id) {
        // An id already recorded by an earlier edit keeps its place and is not listed again.
        if (set.insert(id).second) list.push_back(id);
    };
    size_t differing = 0;
    if (!changes.all) {
        auto o = segments_.begin();
        auto n = fresh.segments_.begin();
        // Walks both tables side by side, relying on their ascending ids. With old ids 1, 2, 4 and
        // new ids 2, 3, 4, segment 1 went, 3 came, and 2 and 4 are compared row by row.
        while (o != segments_.end() || n != fresh.segments_.end()) {
            const Segment* before = nullptr;
            const Segment* after = nullptr;
            SegmentId id;
            if (n == fresh.segments_.end() || (o != segments_.end() && o->first < n->first)) {
                id = o->first;
                // Takes the row's address before stepping on; the pointer stays good because
                // neither table changes during the walk.
                before = &(o++)->second;
            } else if (o == segments_.end() || n->first < o->first) {
                id = n->first;
                after = &(n++)->second;
            } else {
                id = o->first;
                before = &(o++)->second;
                after = &(n++)->second;
            }
            if (before && after && same_segment(*before, *after)) continue;
            ++differing;
            mark(changes.segments, segment_set, id);
            // Both versions count: a segment moved from nodes 1 and 2 to nodes 1 and 3 records 1,
            // 2 and 3, each once.
            for (const Segment* seg : {before, after}) {
                if (!seg) continue;
                mark(changes.nodes, node_set, seg->a);
                mark(changes.nodes, node_set, seg->b);
            }
        }
        // The same walk over the nodes. A node marked above only as the end of a changed segment
        // adds to differing only if its own row differs too.
        auto on = nodes_.begin();
        auto nn = fresh.nodes_.begin();
        while (on != nodes_.end() || nn != fresh.nodes_.end()) {
            NodeId id;
            bool same = false;
            if (nn == fresh.nodes_.end() || (on != nodes_.end() && on->first < nn->first)) {
                id = (on++)->first;
            } else if (on == nodes_.end() || nn->first < on->first) {
                id = (nn++)->first;
            } else {
                id = on->first;
                same = same_node(on->second, nn->second);
                ++on;
                ++nn;
            }
            if (same) continue;
            ++differing;
            mark(changes.nodes, node_set, id);
        }
        const size_t total = std::max(segments_.size() + nodes_.size(), fresh.segments_.size() + fresh.nodes_.size());
        // Multiplying avoids the rounding of a division. With 100 rows in the larger graph, 25
        // differences are still listed one by one and 26 set all; two empty graphs give 0 > 0, so
        // nothing is recorded.
        if (differing * 4 > total) changes.all = true;
    }
    if (changes.all) {
        // Once all is set the lists are emptied, and the sets with them, because an id left in a
        // set would never be listed again. This also covers a record that already said all before
        // the load.
        changes = Changes{};
        changes.all = true;
        segment_set.clear();
        node_set.clear();
    }
    *this = std::move(fresh);
    // Must follow the assignment from fresh, which would otherwise replace the merged record with
    // that of the new graph.
    changes_ = std::move(changes);
    changed_segment_set_ = std::move(segment_set);
    changed_node_set_ = std::move(node_set);
    return true;
}

// Shares load_record with load_json, so both forms of input go through the same checks and give
// the same change record.
bool CityNetwork::load_dict(const json& dict) { return load_record(NetworkRecord::from_dict(dict)); }

bool CityNetwork::load_json(std::string_view text) {
    const engine::Result<NetworkRecord> record = NetworkRecord::from_text(text);
    // Text that cannot be read stops here with the reader's error, before any graph is built.
    if (!record) {
        last_error_ = record.error();
        return false;
    }
    return load_record(record.value());
}

const std::string& CityNetwork::get_last_error() const { return last_error_; }

}  // namespace knotwork
