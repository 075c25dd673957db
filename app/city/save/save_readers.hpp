#pragma once
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "app/city/save/save_sections.hpp"

namespace quarrow {

// The reading side of the save sections' rows: for each section the check
// that builds its staged object from the section (changing nothing, null on
// damage, the damaged member logged), the commit that takes it into the
// city, and for the rows swapped in before City::restore the undo that puts
// back what the commit replaced. The table (SaveSections) names them row by
// row; the loader (CitySave::apply) calls them in the table's orders.
struct SaveReaders {
    using Json = nlohmann::ordered_json;
    using Staged = std::unique_ptr<SaveStaged>;
    using ReadContext = SaveReadContext;
    using CommitContext = SaveCommitContext;

    // The road network, loaded on a spare network (its refusal is the cause).
    static Staged network(const Json& d, const ReadContext& ctx);
    static Staged commit_network(SaveStaged* s, CommitContext& ctx);
    // The 4 m zone cells: (x, y, code) triples, every code a known one.
    static Staged zones(const Json& d, const ReadContext& ctx);
    static Staged commit_zones(SaveStaged* s, CommitContext& ctx);
    // The building table: ids rising from above 0; zone, density and level
    // in range; homes and jobs not negative; no zero front. Its next id is
    // the larger of the saved one and the last id + 1.
    static Staged buildings(const Json& d, const ReadContext& ctx);
    static Staged commit_buildings(SaveStaged* s, CommitContext& ctx);
    static void undo_buildings(SaveStaged& replaced, CommitContext& ctx);
    // Money a whole 64-bit number of dollars; the carry a number in [0, 1).
    static Staged economy(const Json& d, const ReadContext& ctx);
    static Staged commit_economy(SaveStaged* s, CommitContext& ctx);
    // The growth seed a whole 64-bit number, the tick one of at least 0.
    static Staged sim(const Json& d, const ReadContext& ctx);
    static Staged commit_sim(SaveStaged* s, CommitContext& ctx);
    static Staged terrain(const Json& d, const ReadContext& ctx);
    static Staged commit_terrain(SaveStaged* s, CommitContext& ctx);
    static void undo_terrain(SaveStaged& replaced, CommitContext& ctx);
    // The junction designs, their whole reals made integers; never damaged.
    static Staged junctions(const Json& d, const ReadContext& ctx);
    static Staged commit_junctions(SaveStaged* s, CommitContext& ctx);
    static Staged junction_controls(const Json& d, const ReadContext& ctx);
    static Staged commit_junction_controls(SaveStaged* s, CommitContext& ctx);
    static Staged fields(const Json& d, const ReadContext& ctx);
    static Staged commit_fields(SaveStaged* s, CommitContext& ctx);
    // The outside connection, whose node must be in the saved network.
    static Staged outside(const Json& d, const ReadContext& ctx);
    static Staged commit_outside(SaveStaged* s, CommitContext& ctx);
    static Staged progression(const Json& d, const ReadContext& ctx);
    static Staged commit_progression(SaveStaged* s, CommitContext& ctx);
    // The saved budget takes the expense lines the running models registered.
    static Staged budget(const Json& d, const ReadContext& ctx);
    static Staged commit_budget(SaveStaged* s, CommitContext& ctx);
    static void undo_budget(SaveStaged& replaced, CommitContext& ctx);
    // The power plants and lines, taken in after the city's restore.
    static Staged power(const Json& d, const ReadContext& ctx);
    static Staged commit_power(SaveStaged* s, CommitContext& ctx);
    // The service facilities; a load keeps a copy of the live ones for the undo.
    static Staged services(const Json& d, const ReadContext& ctx);
    static Staged commit_services(SaveStaged* s, CommitContext& ctx);
    static void undo_services(SaveStaged& replaced, CommitContext& ctx);
    // The dead kept at home and the bodies the deathcare holds, taken in place.
    static Staged health(const Json& d, const ReadContext& ctx);
    static Staged commit_health(SaveStaged* s, CommitContext& ctx);
    // Decline's lacking timers and shells, taken in place.
    static Staged decline(const Json& d, const ReadContext& ctx);
    static Staged commit_decline(SaveStaged* s, CommitContext& ctx);
    // The fires, ruins and scorch marks, taken in place.
    static Staged fire(const Json& d, const ReadContext& ctx);
    static Staged commit_fire(SaveStaged* s, CommitContext& ctx);
    // The pumps, outflows and pipes, taken into the live store.
    static Staged water(const Json& d, const ReadContext& ctx);
    static Staged commit_water(SaveStaged* s, CommitContext& ctx);
    // The garbage sites and the buildings' waste, loaded in place as the services.
    static Staged garbage(const Json& d, const ReadContext& ctx);
    static Staged commit_garbage(SaveStaged* s, CommitContext& ctx);
    static void undo_garbage(SaveStaged& replaced, CommitContext& ctx);
    static Staged stats(const Json& d, const ReadContext& ctx);
    static Staged commit_stats(SaveStaged* s, CommitContext& ctx);
    static Staged transit(const Json& d, const ReadContext& ctx);
    static Staged commit_transit(SaveStaged* s, CommitContext& ctx);
    static Staged construction(const Json& d, const ReadContext& ctx);
    static Staged commit_construction(SaveStaged* s, CommitContext& ctx);
    static Staged move_ins(const Json& d, const ReadContext& ctx);
    static Staged commit_move_ins(SaveStaged* s, CommitContext& ctx);
    static Staged households(const Json& d, const ReadContext& ctx);
    static Staged commit_households(SaveStaged* s, CommitContext& ctx);
    // The camera target when "x", "y", "yaw", "pitch" and "dist" are all
    // numbers (a damaged camera is only no camera).
    static Staged camera(const Json& d, const ReadContext& ctx);
    static Staged commit_camera(SaveStaged* s, CommitContext& ctx);
    // The sections of models not built yet, kept as read (any object) and
    // written back unchanged.
    static Staged held(const Json& d, const ReadContext& ctx);
    static Staged commit_held(SaveStaged* s, CommitContext& ctx);
    static void undo_held(SaveStaged& replaced, CommitContext& ctx);
};

}  // namespace quarrow
