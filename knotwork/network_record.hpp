#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_reader.hpp"
#include "engine/core/result.hpp"

namespace knotwork {

// A saved road graph as read, before any check: the values of the keys that
// the graph knows, each with what kind of JSON value it was. It is filled from
// a parsed JSON value or straight from JSON text (the JSON library's event
// parser behind the JSON reader's rules, without building the JSON value in
// between), and CityNetwork checks and builds from it, so both ways in accept
// and refuse the same graphs.
struct NetworkRecord {
    // Deepest nesting of lists and objects that a saved graph may have, the
    // graph's own object counting as one, wherever the nesting is (keys the
    // graph does not know included): the JSON reader's.
    static constexpr size_t MAX_DEPTH = engine::JsonReader::MAX_DEPTH;

    // One JSON value.
    struct Value {
        enum Kind : uint8_t { ABSENT, INTEGER, REAL, TEXT, OTHER };
        Kind kind = ABSENT;
        int64_t integer = 0;
        double real = 0.0;

        static Value of_integer(int64_t v) { return {INTEGER, v, double(v)}; }
        static Value of_real(double v) { return {REAL, 0, v}; }
        static Value of(Kind kind) { return {kind, 0, 0.0}; }

        // A whole number: an integer, or a real without fraction within the
        // range where reals are exact (a reader may give whole numbers back
        // as reals).
        std::optional<int64_t> whole() const;
        // Any finite number.
        std::optional<double> number() const;
    };
    // How a list was found.
    enum List : uint8_t { NO_LIST, LIST, NOT_LIST };
    // Lane directions as read.
    static constexpr int8_t LANE_FORWARD = 1;
    static constexpr int8_t LANE_BACKWARD = 0;
    static constexpr int8_t LANE_UNKNOWN = -1;  // a text other than "forward" or "backward"
    static constexpr int8_t LANE_MISSING = -2;  // no "dir" text, or the lane is no object

    struct Node {
        bool object = true;
        Value id, x, y, z, control, flags;
    };
    struct Segment {
        bool object = true;
        Value id, a, b, flags, access;
        List via_list = NO_LIST;
        bool via_bad = false;  // a member of "via" is no number
        std::vector<double> via;
        List lane_list = NO_LIST;
        std::vector<int8_t> lanes;
    };

    bool object = false;  // the whole value was an object
    bool too_deep = false;  // nested deeper than MAX_DEPTH somewhere
    Value format_kind;
    std::string format;
    Value version, next_node, next_segment;
    List node_list = NO_LIST;
    List segment_list = NO_LIST;
    std::vector<Node> nodes;
    std::vector<Segment> segments;

    static NetworkRecord from_dict(const nlohmann::ordered_json& dict);
    // The record of JSON text, read by the rules of the JSON reader
    // (engine/core/json_reader.hpp: strict JSON, one byte-order mark before
    // it passed over, no key twice in one object, no nesting deeper than
    // MAX_DEPTH); a failure, in the graph's words, when the text breaks one
    // of them.
    static engine::Result<NetworkRecord> from_text(std::string_view text);
    // The graph's words for nesting deeper than MAX_DEPTH.
    static std::string too_deep_error();
};

}  // namespace knotwork
