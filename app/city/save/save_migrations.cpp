/*
 * Raises a parsed save from an older format to a newer one, one version at a time. run copies the
 * container, passes it through step once for each version and stamps the new number after each
 * success, so the step functions never touch "version" themselves. Most steps only add a section
 * in its empty state, through add_section, and leave one that is already there alone. The others
 * rewrite data: the building and zone lists become blobs, buildings gain two columns, and junction
 * controls are collected from the network's nodes. The first failure ends the run, and the
 * caller's container stays unchanged.
 */
#include "app/city/save/save_migrations.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/city/save/save_chunks.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {

namespace {

using Json = SaveMigrations::Json;

constexpr std::string_view BUILDINGS_DAMAGED = "The save's buildings are damaged.";

Json empty_i32() { return SaveChunks::pack(std::span<const int32_t>(), "i32"); }
Json empty_u8() { return SaveChunks::pack(std::span<const uint8_t>(), "u8"); }

// The container's "sections", or null when there is no such object.
Json* sections_of(Json& container) {
    // The pointer reaches into the container, so writing through it changes the container itself.
    // Adding a key to the container may move its members, so fetch the pointer again after that.
    if (!container.is_object()) return nullptr;
    const auto it = container.find("sections");
    return it != container.end() && it->is_object() ? &*it : nullptr;
}

// The object member `key` of `sections`, or null.
Json* object_in(Json& sections, const char* key) {
    const auto it = sections.find(key);
    return it != sections.end() && it->is_object() ? &*it : nullptr;
}

// Adds the section `name` to the container unless it has one already.
Json add_section(Json container, const char* name, Json section) {
    // A member of that name is kept whatever it holds, even null, and a container without a
    // sections object comes back unchanged. A new section goes last, since ordered_json keeps
    // insertion order.
    if (Json* sections = sections_of(container); sections && !sections->contains(name))
        (*sections)[name] = std::move(section);
    return container;
}

// Packs the plain list `key` of `object` as a blob of `type`; a list that is
// no plain list of that type stays as it is.
void repack(Json& object, const char* key, std::string_view type) {
    // Only an array is touched, so a column that is already a blob passes through unchanged and
    // repeating the call does no harm.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return;
    if (type == "u8") {
        // unpack_u8 returns a vector of its own, so overwriting the list it was read from is safe.
        if (const auto values = SaveChunks::unpack_u8(*it)) *it = SaveChunks::pack(std::span<const uint8_t>(*values), type);
    } else if (const auto values = SaveChunks::unpack_i32(*it)) {
        *it = SaveChunks::pack(std::span<const int32_t>(*values), type);
    }
}

// The junction kind that an old network node's control gives, or empty for a
// node without a player's control.
std::string_view control_kind(const Json& node) {
    // Only "priority" looks at the flags, and there only the lowest bit counts: flags 5 give
    // "stop", flags 4 give "give_way". Flags that are missing or no whole number count as 0, hence
    // "give_way". The views returned point at literals, so they outlive the node.
    const Json* control = engine::find_member(node, "control");
    if (!control || !control->is_string()) return {};
    const std::string& name = control->get_ref<const std::string&>();
    if (name == "priority") {
        const Json* flags = engine::find_member(node, "flags");
        const int64_t bits = flags ? engine::whole_number(*flags).value_or(0) : 0;
        return (bits & 1) != 0 ? "stop" : "give_way";
    }
    if (name == "signals") return "signals";
    if (name == "roundabout") return "roundabout";
    return {};
}

}  // namespace

std::string SaveMigrations::unreadable(int64_t version) {
    return "This save's format (version " + std::to_string(version) + ") can no longer be read.";
}

// Going from 3 to 5 runs v3_to_v4 and then v4_to_v5, leaving "version" at 5. When from is not
// below to, the loop does not run and the result is a plain copy.
engine::Result<Json> SaveMigrations::run(const Json& container, int64_t from, int64_t to) {
    if (!container.is_object()) return engine::Result<Json>::failure(unreadable(from));
    Json out = container;
    for (int64_t v = from; v < to; ++v) {
        // Checked before each step, so the message names the version the save came with rather
        // than the one the loop had reached.
        if (v < 1 || v >= LATEST) return engine::Result<Json>::failure(unreadable(from));
        engine::Result<Json> next = step(std::move(out), v);
        if (!next) return next;
        out = std::move(next).value();
        out["version"] = v + 1;
    }
    return engine::Result<Json>::success(std::move(out));
}

// A new version needs a case here as well as a higher LATEST; without the case, the default
// refuses every save that passes through it. Only v4_to_v5 can fail by itself, so its result is
// returned directly instead of being wrapped in success.
engine::Result<Json> SaveMigrations::step(Json container, int64_t v) {
    using R = engine::Result<Json>;
    switch (v) {
        case 1: return R::success(v1_to_v2(std::move(container)));
        case 2: return R::success(v2_to_v3(std::move(container)));
        case 3: return R::success(v3_to_v4(std::move(container)));
        case 4: return v4_to_v5(std::move(container));
        case 5: return R::success(v5_to_v6(std::move(container)));
        case 6: return R::success(v6_to_v7(std::move(container)));
        case 7: return R::success(v7_to_v8(std::move(container)));
        case 8: return R::success(v8_to_v9(std::move(container)));
        case 9: return R::success(v9_to_v10(std::move(container)));
        case 10: return R::success(v10_to_v11(std::move(container)));
        case 11: return R::success(v11_to_v12(std::move(container)));
        case 12: return R::success(v12_to_v13(std::move(container)));
        case 13: return R::success(v13_to_v14(std::move(container)));
        case 14: return R::success(v14_to_v15(std::move(container)));
        case 15: return R::success(v15_to_v16(std::move(container)));
        default: return R::failure(unreadable(v));
    }
}

Json SaveMigrations::v1_to_v2(Json container) {
    Json* sections = sections_of(container);
    if (!sections) return container;
    if (Json* buildings = object_in(*sections, "buildings")) {
        for (const char* key : {"ids", "centre", "front", "size", "height", "homes", "jobs"})
            repack(*buildings, key, "i32");
        for (const char* key : {"zone", "style"}) repack(*buildings, key, "u8");
        const Json* ids = engine::find_member(*buildings, "ids");
        // The count is taken from the ids blob, so ids [4, 7, 9] give a count of 3. Ids that could
        // not be packed are still a list, and then no count is written here.
        const Json* count = ids && SaveChunks::is_blob(*ids) ? engine::find_member(*ids, "count") : nullptr;
        if (count) {
            Json n = *count;  // copied first: the assignment may move the buildings' members
            (*buildings)["count"] = std::move(n);
        }
    }
    if (Json* zones = object_in(*sections, "zones")) repack(*zones, "cells", "i32");
    return container;
}

// The data stays as it is between these versions; only the number that run stamps changes.
Json SaveMigrations::v2_to_v3(Json container) { return container; }

Json SaveMigrations::v3_to_v4(Json container) {
    // The nested braces make an object because each inner pair starts with a string. The empty
    // list has to be spelled Json::array(), since empty braces would give null.
    return add_section(std::move(container), "progression", Json{{"layout", 1}, {"reached", Json::array()}});
}

engine::Result<Json> SaveMigrations::v4_to_v5(Json container) {
    Json* sections = sections_of(container);
    Json* buildings = sections ? object_in(*sections, "buildings") : nullptr;
    const Json* count = buildings ? engine::find_member(*buildings, "count") : nullptr;
    // Buildings without a usable count pass through without the new columns, and this is no
    // failure. A count that is present but disagrees with the ids is refused further down.
    if (!count || !engine::is_number(*count) || count->get<double>() < 0.0)
        return engine::Result<Json>::success(std::move(container));
    // The new columns are as long as the ids that are really there, never
    // longer: a count alone would size them from whatever the file claims.
    const Json* ids = engine::find_member(*buildings, "ids");
    const auto id_values = ids ? SaveChunks::unpack_i32(*ids) : std::nullopt;
    // The count may be anything from 0 to the number of ids. With 3 ids, a count of 3 gives
    // density [0, 0, 0] and level [1, 1, 1], while a count of 5 fails the whole migration.
    const auto n = id_values ? engine::whole_number(*count, 0, static_cast<int64_t>(id_values->size()))
                             : std::nullopt;
    if (!n) return engine::Result<Json>::failure(std::string(BUILDINGS_DAMAGED));
    // From here on only copied values are used: adding a key to the buildings may move their
    // members and leave ids and count dangling. Unlike add_section, the two assignments replace
    // columns that are already there.
    const size_t rows = static_cast<size_t>(*n);
    (*buildings)["density"] = SaveChunks::pack(std::span<const uint8_t>(SaveChunks::U8(rows, 0)), "u8");
    (*buildings)["level"] = SaveChunks::pack(std::span<const uint8_t>(SaveChunks::U8(rows, 1)), "u8");
    return engine::Result<Json>::success(std::move(container));
}

Json SaveMigrations::v5_to_v6(Json container) {
    return add_section(std::move(container), "water",
                       Json{{"layout", 1},
                            {"next_id", 1},
                            {"facilities", Json::array()},
                            {"pipes", Json::array()},
                            {"dirty", Json::array()}});
}

Json SaveMigrations::v6_to_v7(Json container) {
    return add_section(std::move(container), "stats",
                       Json{{"layout", 1}, {"every", 60}, {"count", 0}, {"last", 0}, {"series", Json::object()}});
}

Json SaveMigrations::v7_to_v8(Json container) {
    // The two sections are added independently, so a save that already has one of them still gets
    // the other. The count of 0 has to agree with the length of the empty columns beside it.
    container = add_section(std::move(container), "garbage",
                            Json{{"layout", 1},
                                 {"kinds", Json::array()},
                                 {"count", 0},
                                 {"next_id", 1},
                                 {"ids", empty_i32()},
                                 {"kind", empty_u8()},
                                 {"pos", empty_i32()},
                                 {"stored", empty_i32()},
                                 {"waste_ids", empty_i32()},
                                 {"waste", empty_i32()}});
    return add_section(std::move(container), "decline",
                       Json{{"layout", 1},
                            {"missing_ids", empty_i32()},
                            {"missing_ticks", empty_i32()},
                            {"abandoned_ids", empty_i32()},
                            {"abandoned", empty_i32()},
                            {"totals", Json::array({0, 0, 0})}});
}

Json SaveMigrations::v8_to_v9(Json container) {
    return add_section(std::move(container), "power",
                       Json{{"layout", 1}, {"next_id", 1}, {"plants", Json::array()}, {"lines", Json::array()}});
}

Json SaveMigrations::v9_to_v10(Json container) {
    // The numeric columns start as empty blobs rather than plain lists, the form that pack gives,
    // while kinds is an ordinary JSON list.
    return add_section(std::move(container), "services",
                       Json{{"layout", 1},
                            {"kinds", Json::array()},
                            {"count", 0},
                            {"next_id", 1},
                            {"ids", empty_i32()},
                            {"kind", empty_u8()},
                            {"pos", empty_i32()}});
}

Json SaveMigrations::v10_to_v11(Json container) {
    return add_section(std::move(container), "fire",
                       Json{{"layout", 1},
                            {"burning_ids", empty_i32()},
                            {"burning", empty_i32()},
                            {"ruin_ids", empty_i32()},
                            {"ruins", empty_i32()},
                            {"scorched_ids", empty_i32()},
                            {"scorched", empty_i32()},
                            {"last_start", 0},
                            {"totals", Json::array({0, 0, 0, 0, 0, 0})}});
}

Json SaveMigrations::v11_to_v12(Json container) {
    return add_section(std::move(container), "health",
                       Json{{"layout", 1}, {"deaths", 0}, {"dead", empty_i32()}, {"held", empty_i32()}});
}

// Before this version the road network kept each junction's control in its
// own node records; from it the player's controls have their own section.
Json SaveMigrations::v12_to_v13(Json container) {
    // A save that already has the section keeps it whole; nothing from the nodes is merged into
    // it.
    Json* sections = sections_of(container);
    if (!sections || sections->contains("junction_controls")) return container;
    // The rows are gathered first and the section is added last, because a new key may move the
    // members of sections while network and nodes still point into them. Without a network or a
    // node list, the section is still added, with no rows.
    Json rows = Json::array();
    const Json* network = engine::find_member(*sections, "network");
    const Json* nodes = network ? engine::find_member(*network, "nodes") : nullptr;
    if (nodes && nodes->is_array()) {
        for (const Json& node : *nodes) {
            const Json* id = engine::find_member(node, "id");
            const std::string_view kind = control_kind(node);
            // Nodes without a numeric id or a recognised control are left out. The network's own
            // records are only read, so their control and flags stay in place.
            if (!id || !engine::is_number(*id) || kind.empty()) continue;
            // A whole id is written as an integer; any other number stays as
            // it was read, for the controls' reader to refuse.
            const auto whole = engine::whole_number(*id);
            // A node with id 7 and control "signals" becomes {"node": 7, "kind": "signals"}, while
            // an id of 7.5 is carried over unchanged.
            Json row = Json::object();
            row["node"] = whole ? Json(*whole) : *id;
            row["kind"] = kind;
            rows.push_back(std::move(row));
        }
    }
    (*sections)["junction_controls"] = Json{{"layout", 1}, {"nodes", std::move(rows)}};
    return container;
}

Json SaveMigrations::v13_to_v14(Json container) {
    return add_section(std::move(container), "transit",
                       Json{{"layout", 1}, {"next_id", 1}, {"lines", Json::array()}});
}

Json SaveMigrations::v14_to_v15(Json container) {
    return add_section(std::move(container), "construction",
                       Json{{"layout", 1}, {"ids", empty_i32()}, {"sites", empty_i32()}, {"built", 0}});
}

Json SaveMigrations::v15_to_v16(Json container) {
    // Here vans is a packed column, unlike the plain list that v13_to_v14 gives lines.
    return add_section(std::move(container), "move_ins",
                       Json{{"layout", 1}, {"next_id", 1}, {"vans", empty_i32()}});
}

}  // namespace quarrow
