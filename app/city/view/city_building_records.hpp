#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "app/city/hooks/building_status_hook.hpp"
#include "app/city/view/city_building_mesh.hpp"

namespace quarrow {

class City;

// The instance records of every building the buildings layer draws, kept
// from one refill to the next by building id: a refill works out the
// transforms, colours and ground heights only of the buildings whose row or
// state changed since (all of them after forget()), and copies the other
// buildings' records, so that a site opening or finishing in a city of
// thousands of buildings samples the ground under that one building only.
//
// The meshes are written only where they change: the records of a key's
// buildings that stay in the same order at the start and at the end of its
// list stay where they are (a changed one written in place), and only the
// part between is written anew, so a building that comes or goes moves the
// records behind it instead of making every record again; the door paths
// likewise. A refill after which nothing is drawn differently writes no
// mesh at all. The states are read from the hook's list of marked
// buildings where it gives one, not asked of every building. The meshes
// get exactly what CityBuildingMesh::fill and fill_paths give them. Main
// thread only.
class CityBuildingRecords {
public:
    using Meshes = CityBuildingMesh::Meshes;

    // Refills the meshes as CityBuildingMesh::fill (bodies to cap_shadows)
    // and fill_paths (paths) do.
    void fill(Meshes bodies, Meshes caps, const City& city, Meshes lots, Meshes shadows, Meshes cap_shadows,
              engine::InstancedMesh& paths, const BuildingStatusHook& states);
    // Drops every kept record: the ground under the buildings changed.
    void forget();
    // The buildings the last fill worked out afresh, and those it kept.
    std::size_t made() const { return made_; }
    std::size_t kept() const { return kept_; }
    // The meshes the last fill wrote: those given new records or a new
    // length (the door paths counted among them), and those only written
    // over in place.
    std::size_t meshes_laid() const { return laid_count_; }
    std::size_t meshes_patched() const { return patched_count_; }

private:
    using Rows = std::array<float, engine::InstancedMesh::TRANSFORM_FLOATS>;
    using Color = CityBuildingMesh::Color;
    // What a building's records are made from.
    struct Source {
        glm::vec2 centre{0.0f}, front{0.0f}, size{0.0f};
        float height = 0.0f;
        std::uint8_t zone = 0, density = 0, style = 0, states = 0;
        bool operator==(const Source&) const = default;
    };
    struct Entry {
        std::int64_t id = 0;  // 0 for a free slot
        Source source;
        int key = 0;
        Rows body{}, cap{}, lot{};
        Color colour{}, lot_colour{};
        std::vector<Rows> paths;
        Color path_colour{};
        std::uint64_t seen = 0;        // the fill that last drew it
        std::uint64_t made = 0;        // the fill that last worked it out
        std::uint64_t paths_made = 0;  // the fill that last changed its door paths
    };
    // The layers of one key, in the order the records are laid: body,
    // shadow, cap, cap shadow, lot.
    static constexpr std::size_t LAYERS = 5;
    // One mesh as the last fill left it; a mesh written since by anyone
    // else, or given another model or colours, is laid out again.
    struct Written {
        engine::InstancedMesh* mesh = nullptr;
        std::uint64_t version = 0;
        bool usable = false;
        bool colours = false;
        bool same(engine::InstancedMesh* m, bool usable_now) const;
        void keep(engine::InstancedMesh* m, bool usable_now);
    };
    struct Laid {
        std::vector<std::uint32_t> slots;  // the key's entries in row order
        std::array<Written, LAYERS> meshes{};
    };

    // Row r's state bits (burning, ruin, abandoned, scorched; SITE), from
    // the hook's list of marked buildings when it has one.
    static constexpr std::uint8_t SITE = 16;
    void read_states(const City& city, const BuildingStatusHook& states);
    static std::uint8_t states_of(BuildingId id, const BuildingStatusHook& states);
    Source source(const City& city, std::size_t r) const;
    static void make(Entry& e, const City& city, std::size_t r, const BuildingStatusHook& states);
    // The entry slot of row r's building, made when it has none.
    std::uint32_t slot_of(const City& city, std::size_t r);
    // Frees the entries the last scan did not draw.
    void sweep();
    // Writes layer j's records of `now` over the mesh's records of `before`
    // (empty when the mesh must be laid out whole); the door paths likewise.
    void splice_layer(std::size_t j, engine::InstancedMesh& m, bool usable, const std::vector<std::uint32_t>& before,
                      const std::vector<std::uint32_t>& now);
    void splice_paths(engine::InstancedMesh& m, const std::vector<std::uint32_t>& before);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<std::int64_t, std::uint32_t> slots_;  // building id -> entry
    std::size_t live_ = 0;
    // Row r's building id and entry at the last fill, to skip the look-up.
    std::vector<std::int64_t> row_ids_;
    std::vector<std::uint32_t> row_slots_;
    std::vector<std::uint8_t> row_states_;
    // This fill's drawn entries by key and in row order, and the meshes as
    // the last fill laid them.
    std::array<std::vector<std::uint32_t>, BuildingModels::KEYS> order_;
    std::vector<std::uint32_t> drawn_;
    std::array<Laid, BuildingModels::KEYS> laid_;
    std::vector<std::uint32_t> paths_order_;
    Written paths_;
    std::uint64_t fills_ = 0;
    std::size_t made_ = 0;
    std::size_t kept_ = 0;
    std::size_t laid_count_ = 0;
    std::size_t patched_count_ = 0;
};

}  // namespace quarrow
