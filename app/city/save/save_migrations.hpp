#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/result.hpp"

namespace quarrow {

// Upgrades a parsed save of an older format version to the current one, one
// version at a time, before it is checked and loaded. Most steps add a
// section that older files lack, in the shape a new city's model writes when
// it is empty, so the loader never needs to know old versions; step 1 to 2
// packs plain building and zone lists as blobs, step 4 to 5 gives every
// building a density and a level, and step 12 to 13 takes the junction
// controls out of the old road network's node records.
//
// The container is the whole file as an object ("format", "version",
// "fixed_bits", "sections"), numbers as JSON gave them. A step whose
// "sections" is no object returns the container unchanged (the loader then
// fails on the missing sections); an added section is added only when there is
// none of that name, and an existing one is never changed (step 4 to 5 aside).
// Missing or malformed parts are left to the loader's checks.
struct SaveMigrations {
    using Json = nlohmann::ordered_json;

    // The format version that the last step leads to.
    static constexpr int64_t LATEST = 16;

    // The container moved from version `from` to version `to` on a copy (the
    // caller's container is never changed), each step followed by setting
    // "version" to the version reached. Fails with "This save's format
    // (version <from>) can no longer be read." when a version on the way has
    // no step (below 1, LATEST and above) or the container is no object, and
    // with a step's own text when a step fails.
    // Nothing calls this yet: the save reader, still to come, will.
    static engine::Result<Json> run(const Json& container, int64_t from, int64_t to);

    // The container moved from version v to v + 1 ("version" left as it is),
    // or "This save's format (version <v>) can no longer be read." for a
    // version without a step.
    static engine::Result<Json> step(Json container, int64_t v);

    // The text of a version that cannot be migrated.
    static std::string unreadable(int64_t version);

    // The steps, each taking the container and returning it moved one version.
    static Json v1_to_v2(Json container);
    static Json v2_to_v3(Json container);
    static Json v3_to_v4(Json container);
    // Fails with "The save's buildings are damaged." when the buildings'
    // "count" is a number of at least 0 but not whole or above the number of
    // ids (which must unpack): new columns are never sized by a count alone.
    static engine::Result<Json> v4_to_v5(Json container);
    static Json v5_to_v6(Json container);
    static Json v6_to_v7(Json container);
    static Json v7_to_v8(Json container);
    static Json v8_to_v9(Json container);
    static Json v9_to_v10(Json container);
    static Json v10_to_v11(Json container);
    static Json v11_to_v12(Json container);
    static Json v12_to_v13(Json container);
    static Json v13_to_v14(Json container);
    static Json v14_to_v15(Json container);
    static Json v15_to_v16(Json container);
};

}  // namespace quarrow
