/*
 * Reads a road network from JSON into a NetworkRecord by two ways that should agree: from_text
 * takes the parser's events through RecordReader, and from_dict walks a tree already parsed. Both
 * use the same key and field tables, and both record a value of the wrong kind instead of stopping
 * at it. They differ on excessive nesting, where from_text returns a failure and from_dict sets
 * too_deep and still returns the record. A change to how one treats a value must be made in the
 * other as well.
 */
#include "knotwork/network_record.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/json_reader.hpp"

namespace knotwork {

namespace {

using json = nlohmann::ordered_json;
using Value = NetworkRecord::Value;

// The keys the record knows, in every kind of row.
enum class Key : uint8_t { NONE, FORMAT, VERSION, NEXT_NODE, NEXT_SEGMENT, NODES, SEGMENTS,
                           ID, X, Y, Z, CONTROL, FLAGS, A, B, ACCESS, VIA, LANES, DIR };

// Each kind of row has its own key table, so a key counts only where it belongs: "x" at the top
// level gives NONE and its value is dropped.
Key top_key(std::string_view k) {
    if (k == "format") return Key::FORMAT;
    if (k == "version") return Key::VERSION;
    if (k == "next_node") return Key::NEXT_NODE;
    if (k == "next_segment") return Key::NEXT_SEGMENT;
    if (k == "nodes") return Key::NODES;
    if (k == "segments") return Key::SEGMENTS;
    return Key::NONE;
}

Key node_key(std::string_view k) {
    if (k == "id") return Key::ID;
    if (k == "x") return Key::X;
    if (k == "y") return Key::Y;
    if (k == "z") return Key::Z;
    if (k == "control") return Key::CONTROL;
    if (k == "flags") return Key::FLAGS;
    return Key::NONE;
}

Key segment_key(std::string_view k) {
    if (k == "id") return Key::ID;
    if (k == "a") return Key::A;
    if (k == "b") return Key::B;
    if (k == "flags") return Key::FLAGS;
    if (k == "access") return Key::ACCESS;
    if (k == "via") return Key::VIA;
    if (k == "lanes") return Key::LANES;
    return Key::NONE;
}

// The pointer goes into the row itself and is good only until the row list grows, so callers write
// through it at once. Null means the key has no plain field here.
Value* node_field(NetworkRecord::Node& n, Key k) {
    switch (k) {
        case Key::ID: return &n.id;
        case Key::X: return &n.x;
        case Key::Y: return &n.y;
        case Key::Z: return &n.z;
        case Key::CONTROL: return &n.control;
        case Key::FLAGS: return &n.flags;
        default: return nullptr;
    }
}

// VIA and LANES give null because they fill lists with a state of their own, which the callers
// handle separately.
Value* segment_field(NetworkRecord::Segment& s, Key k) {
    switch (k) {
        case Key::ID: return &s.id;
        case Key::A: return &s.a;
        case Key::B: return &s.b;
        case Key::FLAGS: return &s.flags;
        case Key::ACCESS: return &s.access;
        default: return nullptr;
    }
}

Value* top_field(NetworkRecord& r, Key k) {
    switch (k) {
        case Key::FORMAT: return &r.format_kind;
        case Key::VERSION: return &r.version;
        case Key::NEXT_NODE: return &r.next_node;
        case Key::NEXT_SEGMENT: return &r.next_segment;
        default: return nullptr;
    }
}

// Matches exact, lower-case spelling. Text that is neither word gives LANE_UNKNOWN, while
// LANE_MISSING is kept for a lane without any direction text.
int8_t lane_dir(std::string_view text) {
    if (text == "forward") return NetworkRecord::LANE_FORWARD;
    if (text == "backward") return NetworkRecord::LANE_BACKWARD;
    return NetworkRecord::LANE_UNKNOWN;
}

// The tree's counterpart to the scalar events of RecordReader; both must sort values into the same
// kinds.
Value value_of(const json& v) {
    // Unsigned is tested first because the JSON library also counts unsigned numbers as integers,
    // and a large one would then skip the range check.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // 2^63 is one past the largest int64_t and would turn negative in the cast, so it is kept
        // as a real, at the price of exactness.
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return Value::of_real(double(u));
        return Value::of_integer(int64_t(u));
    }
    if (v.is_number_integer()) return Value::of_integer(v.get<int64_t>());
    if (v.is_number_float()) return Value::of_real(v.get<double>());
    if (v.is_string()) return Value::of(Value::TEXT);
    return Value::of(Value::OTHER);
}

// Reads JSON text straight into a record, behind the JSON reader's rules
// (which bound the nesting and refuse a key given twice). Every container the
// record does not know is skipped whole.
class RecordReader {
public:
    // Rows are built in place at the back of the record's lists, so the record must outlive the
    // reader and nothing else may append to it during the read.
    explicit RecordReader(NetworkRecord& record) : r_(record) {}

    bool null() { return scalar(Value::of(Value::OTHER)); }
    bool boolean(bool) { return scalar(Value::of(Value::OTHER)); }
    bool number_integer(json::number_integer_t v) { return scalar(Value::of_integer(v)); }
    bool number_unsigned(json::number_unsigned_t v) {
        if (v > uint64_t(std::numeric_limits<int64_t>::max())) return scalar(Value::of_real(double(v)));
        return scalar(Value::of_integer(int64_t(v)));
    }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(Value::of_real(v)); }
    bool string(json::string_t& s) {
        if (stack_.empty()) return true;
        Frame& f = stack_.back();
        // Only the format keeps its text. The event still goes on to scalar, which marks
        // format_kind as TEXT.
        if (f.ctx == Ctx::TOP && f.key == Key::FORMAT) r_.format = s;
        // Has to return before scalar, which would set the direction back to LANE_MISSING.
        if (f.ctx == Ctx::LANE && f.key == Key::DIR) {
            r_.segments.back().lanes.back() = lane_dir(s);
            return true;
        }
        return scalar(Value::of(Value::TEXT));
    }
    bool binary(json::binary_t&) { return scalar(Value::of(Value::OTHER)); }

    // Remembers the key until its value arrives. Keys occur only inside an object, so the stack
    // has a frame here; in a skipped object they become NONE.
    bool key(json::string_t& k) {
        Frame& f = stack_.back();
        switch (f.ctx) {
            case Ctx::TOP: f.key = top_key(k); break;
            case Ctx::NODE: f.key = node_key(k); break;
            case Ctx::SEGMENT: f.key = segment_key(k); break;
            case Ctx::LANE: f.key = k == "dir" ? Key::DIR : Key::NONE; break;
            default: f.key = Key::NONE; break;
        }
        return true;
    }

    // Each start event pushes exactly one frame and each end event pops one, skipped containers
    // included, so the top frame always describes the innermost open container.
    bool start_object(std::size_t) {
        if (stack_.empty()) {
            r_.object = true;
            stack_.push_back({Ctx::TOP, Key::NONE});
            return true;
        }
        switch (stack_.back().ctx) {
            case Ctx::NODES:
                r_.nodes.emplace_back();
                stack_.push_back({Ctx::NODE, Key::NONE});
                return true;
            case Ctx::SEGMENTS:
                r_.segments.emplace_back();
                stack_.push_back({Ctx::SEGMENT, Key::NONE});
                return true;
            case Ctx::LANES:
                // The lane begins as missing and is overwritten if a "dir" text follows, so an
                // empty lane object needs no handling at its end.
                r_.segments.back().lanes.push_back(NetworkRecord::LANE_MISSING);
                stack_.push_back({Ctx::LANE, Key::NONE});
                return true;
            default:
                // Reached by an object where none is expected, such as "nodes": {}, which scalar
                // then records as NOT_LIST.
                container();
                return true;
        }
    }

    bool start_array(std::size_t) {
        if (stack_.empty()) {
            // A list as the whole text is skipped, and object is not set.
            stack_.push_back({Ctx::SKIP, Key::NONE});
            return true;
        }
        // Pushing a frame may move the stack's storage, so f must not be used after a push_back.
        Frame& f = stack_.back();
        if (f.ctx == Ctx::TOP && f.key == Key::NODES) {
            r_.node_list = NetworkRecord::LIST;
            r_.nodes.clear();
            stack_.push_back({Ctx::NODES, Key::NONE});
            return true;
        }
        if (f.ctx == Ctx::TOP && f.key == Key::SEGMENTS) {
            r_.segment_list = NetworkRecord::LIST;
            r_.segments.clear();
            stack_.push_back({Ctx::SEGMENTS, Key::NONE});
            return true;
        }
        if (f.ctx == Ctx::SEGMENT && f.key == Key::VIA) {
            NetworkRecord::Segment& s = r_.segments.back();
            s.via_list = NetworkRecord::LIST;
            s.via.clear();
            s.via_bad = false;
            stack_.push_back({Ctx::VIA, Key::NONE});
            return true;
        }
        if (f.ctx == Ctx::SEGMENT && f.key == Key::LANES) {
            r_.segments.back().lane_list = NetworkRecord::LIST;
            r_.segments.back().lanes.clear();
            stack_.push_back({Ctx::LANES, Key::NONE});
            return true;
        }
        // A list inside the node list also ends here: [[1]] gives one row with object false, and
        // the 1 is skipped.
        container();
        return true;
    }

    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

private:
    enum class Ctx : uint8_t { TOP, NODES, NODE, SEGMENTS, SEGMENT, VIA, LANES, LANE, SKIP };
    struct Frame {
        Ctx ctx;
        Key key;
    };

    // A scalar in the current container.
    bool scalar(const Value& v) {
        if (stack_.empty()) return true;  // one scalar for the whole text is no object
        Frame& f = stack_.back();
        switch (f.ctx) {
            case Ctx::TOP:
                if (f.key == Key::NODES) {
                    r_.node_list = NetworkRecord::NOT_LIST;
                    r_.nodes.clear();
                }
                if (f.key == Key::SEGMENTS) {
                    r_.segment_list = NetworkRecord::NOT_LIST;
                    r_.segments.clear();
                }
                if (Value* field = top_field(r_, f.key)) *field = v;
                break;
            // A row that is no object still takes its place, so positions in nodes match positions
            // in the JSON list.
            case Ctx::NODES: r_.nodes.push_back({false, {}, {}, {}, {}, {}, {}}); break;
            case Ctx::NODE:
                if (Value* field = node_field(r_.nodes.back(), f.key)) *field = v;
                break;
            case Ctx::SEGMENTS: r_.segments.emplace_back().object = false; break;
            case Ctx::SEGMENT: {
                NetworkRecord::Segment& s = r_.segments.back();
                if (f.key == Key::VIA) {
                    s.via_list = NetworkRecord::NOT_LIST;
                    s.via.clear();
                    s.via_bad = false;
                }
                if (f.key == Key::LANES) {
                    s.lane_list = NetworkRecord::NOT_LIST;
                    s.lanes.clear();
                }
                if (Value* field = segment_field(s, f.key)) *field = v;
                break;
            }
            case Ctx::VIA: {
                NetworkRecord::Segment& s = r_.segments.back();
                // Both number kinds are read through real, as in number(), so an integer value
                // must have real filled in.
                if (v.kind == Value::INTEGER || v.kind == Value::REAL) {
                    s.via.push_back(v.real);
                } else {
                    // The bad entry is not stored, so via is then shorter than the list in the
                    // text and via_bad is the only sign of it.
                    s.via_bad = true;
                }
                break;
            }
            case Ctx::LANES: r_.segments.back().lanes.push_back(NetworkRecord::LANE_MISSING); break;
            case Ctx::LANE:
                // Reached for a "dir" that is not text, such as 3 or null; other members of a lane
                // change nothing.
                if (f.key == Key::DIR) r_.segments.back().lanes.back() = NetworkRecord::LANE_MISSING;
                break;
            case Ctx::SKIP: break;
        }
        return true;
    }

    // A container where a scalar or nothing was due: note it, then skip it.
    void container() {
        // Must come before the push, since scalar looks at the parent's frame. For "x": [1, 2] in
        // a node, x becomes OTHER, and then 1 and 2 fall into the SKIP frame unseen.
        scalar(Value::of(Value::OTHER));
        stack_.push_back({Ctx::SKIP, Key::NONE});
    }

    NetworkRecord& r_;
    // One frame for each open container, outermost first.
    std::vector<Frame> stack_;
};

}  // namespace

// Accepts an integer written as a real: 3.0 gives 3, while 3.5, text and infinities give nothing.
std::optional<int64_t> NetworkRecord::Value::whole() const {
    if (kind == INTEGER) return integer;
    if (kind != REAL) return std::nullopt;
    constexpr double exact = 9007199254740992.0;  // 2^53
    // Beyond this bound a double no longer tells neighbouring integers apart, so the number read
    // may not be the one written. The bound also keeps the cast below within int64_t.
    if (!std::isfinite(real) || real != std::floor(real) || std::abs(real) > exact) return std::nullopt;
    return int64_t(real);
}

std::optional<double> NetworkRecord::Value::number() const {
    if (kind != INTEGER && kind != REAL) return std::nullopt;
    // Keeps infinities and NaN from callers, who can then calculate with the result without
    // testing it.
    if (!std::isfinite(real)) return std::nullopt;
    return real;
}

namespace {

// Whether a value nests lists and objects more than `room` deep (a scalar is
// none deep), found without recursion and without copying any of it.
bool deeper_than(const json& value, size_t room) {
    if (!value.is_structured()) return false;
    if (room == 0) return true;
    std::vector<std::pair<json::const_iterator, json::const_iterator>> path;
    path.emplace_back(value.cbegin(), value.cend());
    while (!path.empty()) {
        auto& [it, end] = path.back();
        if (it == end) {
            path.pop_back();
            continue;
        }
        const json& child = *it;
        // Advances before anything is pushed: emplace_back may move the stack and leave it and end
        // dangling. child refers to the JSON value and is not affected.
        ++it;
        if (!child.is_structured()) continue;
        if (path.size() >= room) return true;
        path.emplace_back(child.cbegin(), child.cend());
    }
    return false;
}

}  // namespace

// Fills the record from a parsed tree. Unlike from_text it cannot fail, so too_deep has to be
// looked at before the record is relied on.
NetworkRecord NetworkRecord::from_dict(const json& dict) {
    NetworkRecord r;
    // A value the record does not descend into, inside `level` containers.
    const auto pass_over = [&r](const json& v, size_t level) {
        // level counts the containers already entered and goes up to 5, for members of a lane; a
        // smaller MAX_DEPTH would make the unsigned subtraction wrap. Once the limit is broken, no
        // further value is measured.
        if (!r.too_deep && deeper_than(v, MAX_DEPTH - level)) r.too_deep = true;
    };
    if (!dict.is_object()) {
        pass_over(dict, 0);
        return r;
    }
    r.object = true;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        const Key k = top_key(it.key());
        const json& v = *it;
        if (Value* field = top_field(r, k)) {
            *field = value_of(v);
            if (k == Key::FORMAT && v.is_string()) r.format = v.get<std::string>();
        }
        // Proper node and segment lists are measured piece by piece below, where their rows are
        // visited; anything else is measured whole here.
        if ((k != Key::NODES && k != Key::SEGMENTS) || !v.is_array()) pass_over(v, 1);
        if (k == Key::NODES) {
            r.node_list = v.is_array() ? LIST : NOT_LIST;
            if (!v.is_array()) continue;
            r.nodes.reserve(v.size());
            for (const json& row : v) {
                Node& n = r.nodes.emplace_back();
                n.object = row.is_object();
                if (!n.object) {
                    pass_over(row, 2);
                    continue;
                }
                for (auto f = row.begin(); f != row.end(); ++f) {
                    if (Value* field = node_field(n, node_key(f.key()))) *field = value_of(*f);
                    // Three containers are open around a field: the network, the list and the row.
                    // Unknown keys are measured as well, since the depth limit covers the whole
                    // tree.
                    pass_over(*f, 3);
                }
            }
        }
        if (k == Key::SEGMENTS) {
            r.segment_list = v.is_array() ? LIST : NOT_LIST;
            if (!v.is_array()) continue;
            r.segments.reserve(v.size());
            for (const json& row : v) {
                Segment& s = r.segments.emplace_back();
                s.object = row.is_object();
                if (!s.object) {
                    pass_over(row, 2);
                    continue;
                }
                for (auto f = row.begin(); f != row.end(); ++f) {
                    const Key sk = segment_key(f.key());
                    if (Value* field = segment_field(s, sk)) *field = value_of(*f);
                    // The same split as for the top-level lists: a proper via or lanes list is
                    // left to the loops below, which measure its entries.
                    if ((sk != Key::VIA && sk != Key::LANES) || !f->is_array()) pass_over(*f, 3);
                    if (sk == Key::VIA) {
                        s.via_list = f->is_array() ? LIST : NOT_LIST;
                        if (!f->is_array()) continue;
                        s.via.reserve(f->size());
                        for (const json& c : *f) {
                            if (c.is_number()) {
                                s.via.push_back(c.get<double>());
                            } else {
                                s.via_bad = true;
                                // Numbers need no measuring, having no depth; only a wrong entry
                                // can nest.
                                pass_over(c, 4);
                            }
                        }
                    }
                    if (sk == Key::LANES) {
                        s.lane_list = f->is_array() ? LIST : NOT_LIST;
                        if (!f->is_array()) continue;
                        for (const json& lane : *f) {
                            if (!lane.is_object()) {
                                s.lanes.push_back(LANE_MISSING);
                                pass_over(lane, 4);
                                continue;
                            }
                            // Lane objects are themselves descended into, hence level 5, and each
                            // member is measured, whether or not it is the direction.
                            for (const auto& [key, member] : lane.items()) pass_over(member, 5);
                            const auto dir = lane.find("dir");
                            // A direction that is absent or not text counts as missing, as it does
                            // in RecordReader.
                            if (dir == lane.end() || !dir->is_string()) {
                                s.lanes.push_back(LANE_MISSING);
                            } else {
                                s.lanes.push_back(lane_dir(dir->get_ref<const std::string&>()));
                            }
                        }
                    }
                }
            }
        }
    }
    return r;
}

namespace {

// The failure of a text that broke a rule of the JSON reader, in the graph's words.
engine::Result<NetworkRecord> refused(const engine::JsonRules<RecordReader>& rules, const std::string& fault) {
    return engine::Result<NetworkRecord>::failure(
        rules.too_deep() ? NetworkRecord::too_deep_error() : "the road network is not valid JSON: " + fault);
}

}  // namespace

// from_text reports this itself; from_dict only sets too_deep and leaves the message to whoever
// reads that flag.
std::string NetworkRecord::too_deep_error() {
    return "the road network is nested more than " + std::to_string(MAX_DEPTH) + " levels deep";
}

// On a fault the partly filled record is dropped. Success means only that the text was read: for
// [] the record comes back without object set, and wrong kinds are noted in its fields.
engine::Result<NetworkRecord> NetworkRecord::from_text(std::string_view text) {
    NetworkRecord r;
    RecordReader reader(r);
    engine::JsonRules<RecordReader> rules(reader);
    const std::string fault = rules.read(text);
    if (!fault.empty()) return refused(rules, fault);
    return engine::Result<NetworkRecord>::success(std::move(r));
}

}  // namespace knotwork
