#include "app/city/view/city_building_records.hpp"

#include <algorithm>
#include <span>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "engine/core/stable_hash.hpp"

namespace quarrow {

namespace {

constexpr std::size_t ROW_FLOATS = engine::InstancedMesh::TRANSFORM_FLOATS;

std::array<float, ROW_FLOATS> rows_of(const engine::Transform3D& t) {
    std::array<float, ROW_FLOATS> out{};
    t.write_rows(std::span<float, ROW_FLOATS>(out.data(), ROW_FLOATS));
    return out;
}

// One instance record: the transform's rows, then the colour when given.
void append_record(std::vector<float>& out, const std::array<float, ROW_FLOATS>& rows, const knotwork::Color* colour) {
    out.insert(out.end(), rows.begin(), rows.end());
    if (colour) out.insert(out.end(), &(*colour)[0], &(*colour)[0] + 4);
}

engine::InstancedMesh* mesh_of(CityBuildingRecords::Meshes list, int k) {
    return static_cast<std::size_t>(k) < list.size() ? list[static_cast<std::size_t>(k)] : nullptr;
}

void upload_records(engine::InstancedMesh* mm, const std::vector<float>& records) {
    if (!mm) return;
    mm->assign_buffer(records);
    mm->set_visible_instance_count(-1);
}

}  // namespace

std::uint64_t CityBuildingRecords::sign(const City& city, std::size_t r, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    const BuildingId id = b.ids[r];
    engine::StableHasher h;
    h.add(b.centre[r].x).add(b.centre[r].y).add(b.front[r].x).add(b.front[r].y).add(b.size[r].x).add(b.size[r].y);
    h.add(b.height[r]).add(index(b.zone[r])).add(index(b.density[r])).add(b.style[r]);
    h.add(static_cast<int>(states.is_burning(id)) | static_cast<int>(states.is_ruin(id)) << 1 |
          static_cast<int>(states.is_abandoned(id)) << 2 | static_cast<int>(states.is_scorched(id)) << 3);
    return h.digest();
}

void CityBuildingRecords::make(Entry& e, const City& city, std::size_t r, const BuildingStatusHook& states) {
    using M = CityBuildingMesh;
    const CityBuildings& b = city.buildings;
    const glm::dvec2 c(b.centre[r]), f(b.front[r]), sz(b.size[r]);
    const double h = b.height[r];
    const double base = M::base_under(city, c, f, sz);
    e.key = *M::key(city, r);
    e.colour = M::tint(city, r, states);
    e.body = rows_of(M::transform(c, f, sz, h, base));
    e.cap = rows_of(M::transform(c, f, sz, 1.0, base + h));
    const glm::dvec2 pc = LotModels::plot_centre(c, f, sz, index(b.zone[r]), index(b.density[r]));
    const double lb = M::base_under(city, pc, f, CityPlots::size());
    e.lot = rows_of(M::transform(pc, f, CityPlots::size(), 1.0, lb));
    e.lot_colour = M::lot_tint(city, r, states);
    // The door paths, as fill_paths lays them.
    e.paths.clear();
    const glm::dvec2 ax = CityPlots::axis(f);
    const glm::dvec2 edge = pc + f * (CityPlots::DEPTH / 2.0);
    e.path_colour = M::PATH_COLOURS[std::min<std::size_t>(slot(b.zone[r]), M::PATH_COLOURS.size() - 1)];
    for (const glm::vec2 door : BuildingModels::doors(e.key)) {
        const glm::dvec2 a =
            c + ax * (static_cast<double>(door.x) * sz.x) + f * (static_cast<double>(door.y) * sz.y - M::DOOR_INSET);
        const double length = glm::dot(edge - a, f);
        if (!(length > 0.0)) continue;
        e.paths.push_back(rows_of(M::path_transform(a, f, length, lb + M::PATH_H)));
    }
}

void CityBuildingRecords::fill(Meshes bodies, Meshes caps, const City& city, Meshes lots, Meshes shadows,
                               Meshes cap_shadows, engine::InstancedMesh& paths, const BuildingStatusHook& states) {
    const CityBuildings& b = city.buildings;
    ++fills_;
    made_ = 0;
    kept_ = 0;
    std::array<std::vector<const Entry*>, BuildingModels::KEYS> buckets;
    std::vector<float> path_records;
    for (std::size_t r = 0; r < b.count(); ++r) {
        if (!CityBuildingMesh::drawn(city, r, states)) continue;
        const std::uint64_t s = sign(city, r, states);
        auto [it, fresh] = entries_.try_emplace(b.ids[r].value());
        Entry& e = it->second;
        if (fresh || e.sign != s) {
            make(e, city, r, states);
            e.sign = s;
            ++made_;
        } else {
            ++kept_;
        }
        e.seen = fills_;
        buckets[static_cast<std::size_t>(e.key)].push_back(&e);
        for (const auto& p : e.paths) append_record(path_records, p, paths.use_colors() ? &e.path_colour : nullptr);
    }
    // Buildings gone (or no longer drawn) leave no record behind.
    std::erase_if(entries_, [this](const auto& kv) { return kv.second.seen != fills_; });

    std::vector<float> body, cap, lot, shadow, cap_shadow;
    for (int k = 0; k < BuildingModels::KEYS; ++k) {
        // A mesh the key lacks at this level (no cap, no lot at LOW) draws nothing.
        const auto usable = [&](engine::InstancedMesh* mm) { return mm && mm->mesh() ? mm : nullptr; };
        engine::InstancedMesh* mb = mesh_of(bodies, k);
        engine::InstancedMesh* mc = usable(mesh_of(caps, k));
        engine::InstancedMesh* ml = usable(mesh_of(lots, k));
        engine::InstancedMesh* ms = mesh_of(shadows, k);
        engine::InstancedMesh* mcs = usable(mesh_of(cap_shadows, k));
        body.clear(), cap.clear(), lot.clear(), shadow.clear(), cap_shadow.clear();
        for (const Entry* e : buckets[static_cast<std::size_t>(k)]) {
            if (mb) append_record(body, e->body, mb->use_colors() ? &e->colour : nullptr);
            if (ms) append_record(shadow, e->body, ms->use_colors() ? &CityBuildingMesh::WHITE : nullptr);
            if (mc) append_record(cap, e->cap, mc->use_colors() ? &e->colour : nullptr);
            if (mcs) append_record(cap_shadow, e->cap, mcs->use_colors() ? &CityBuildingMesh::WHITE : nullptr);
            if (ml) append_record(lot, e->lot, ml->use_colors() ? &e->lot_colour : nullptr);
        }
        upload_records(mb, body);
        upload_records(ms, shadow);
        // Missing meshes still get their count emptied.
        upload_records(mesh_of(caps, k), cap);
        upload_records(mesh_of(lots, k), lot);
        upload_records(mesh_of(cap_shadows, k), cap_shadow);
    }
    upload_records(&paths, path_records);
}

}  // namespace quarrow
