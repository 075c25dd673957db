#include "app/city/save/save_loader.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/city_snapshot.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/log.hpp"

namespace quarrow {
namespace {

using Row = SaveSections::Row;

// A row's sentence, its "%s" standing for the cause.
std::string row_sentence(const Row& row, const std::string& cause) {
    std::string text(row.damaged);
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, cause);
    return text;
}

}  // namespace

CitySave::LoadResult SaveLoader::load(const Json& sections, City& city, CitySim* sim, std::span<const Row> rows) {
    CitySave::LoadResult r;
    const auto row_index = [&rows](const Row& row) { return static_cast<std::size_t>(&row - rows.data()); };

    // Every section is checked into a staged object, in the table's order,
    // before anything of the city changes. A present optional section that
    // holds no object is damaged, but for the ones that never fail a load.
    std::vector<std::unique_ptr<SaveStaged>> staged(rows.size());
    std::string cause;
    SaveReadContext read{city, staged, {}, &cause};
    for (const Row& row : rows) {
        const Json* d = engine::find_member(sections, row.name);
        if (d == nullptr || row.commit == 0) continue;
        if (!d->is_object()) {
            if (row.damaged.empty()) continue;
            engine::Log::warning("Save: the \"%.*s\" section is damaged: it is no object",
                                 static_cast<int>(row.name.size()), row.name.data());
            r.error = row_sentence(row, cause);
            return r;
        }
        if (row.read == nullptr) continue;
        read.section = row.name;
        std::unique_ptr<SaveStaged>& out = staged[row_index(row)];
        out = row.read(*d, read);
        if (out == nullptr && !row.damaged.empty()) {
            r.error = row_sentence(row, cause);
            return r;
        }
    }

    // The commit, in the table's commit order: the swaps (undone when the
    // road network is refused), the snapshot for City::restore, and once it
    // took the snapshot the models loaded in place.
    std::vector<const Row*> order;
    for (const Row& row : rows) {
        if (row.commit > 0 && row.commit_fn != nullptr) order.push_back(&row);
    }
    std::sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->commit < b->commit; });
    CitySnapshot snapshot;
    SaveCommitContext commit{city, sim, snapshot, r.camera, 0.0, {}};
    std::vector<std::pair<const Row*, std::unique_ptr<SaveStaged>>> replaced;
    const auto take = [&](const Row& row) {
        commit.section = row.name;
        return row.commit_fn(staged[row_index(row)].get(), commit);
    };
    for (const Row* row : order) {
        if (row->phase == SaveSections::Phase::SWAP) replaced.emplace_back(row, take(*row));
        if (row->phase == SaveSections::Phase::RESTORE) (void)take(*row);
    }
    if (!city.restore(snapshot)) {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            if (it->first->undo == nullptr || it->second == nullptr) continue;
            commit.section = it->first->name;
            it->first->undo(*it->second, commit);
        }
        r.camera.reset();
        r.error = row_sentence(*SaveSections::find("network"), city.restore_error());
        return r;
    }
    city.terrain_changed.emit();
    for (const Row* row : order) {
        if (row->phase == SaveSections::Phase::AFTER) (void)take(*row);
    }
    if (sim != nullptr) sim->reset(commit.carry);
    // Every facility store has taken its own section by now.
    city.utilities.facilities_changed.emit();
    city.buildings_changed.emit();
    // What is served is known before anything reads it.
    city.water.recompute(city);
    // The loaded city is powered as it is before anything asks: no building
    // reads the powered set of the city that was there before.
    city.power.solve(city);
    r.ok = true;
    return r;
}

}  // namespace quarrow
