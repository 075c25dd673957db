#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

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
// The meshes get exactly what CityBuildingMesh::fill and fill_paths give
// them. Main thread only.
class CityBuildingRecords {
public:
    using Meshes = CityBuildingMesh::Meshes;

    // Refills the meshes as CityBuildingMesh::fill (bodies to cap_shadows)
    // and fill_paths (paths) do.
    void fill(Meshes bodies, Meshes caps, const City& city, Meshes lots, Meshes shadows, Meshes cap_shadows,
              engine::InstancedMesh& paths, const BuildingStatusHook& states);
    // Drops every kept record: the ground under the buildings changed.
    void forget() { entries_.clear(); }
    // The buildings the last fill worked out afresh, and those it kept.
    std::size_t made() const { return made_; }
    std::size_t kept() const { return kept_; }

private:
    using Rows = std::array<float, engine::InstancedMesh::TRANSFORM_FLOATS>;
    struct Entry {
        std::uint64_t sign = 0;  // of the row and the states it was made from
        int key = 0;
        Rows body{}, cap{}, lot{};
        CityBuildingMesh::Color colour{}, lot_colour{};
        std::vector<Rows> paths;
        CityBuildingMesh::Color path_colour{};
        std::uint64_t seen = 0;  // the fill that last drew it
    };
    // What a building's records are made from, hashed.
    static std::uint64_t sign(const City& city, std::size_t r, const BuildingStatusHook& states);
    static void make(Entry& e, const City& city, std::size_t r, const BuildingStatusHook& states);

    std::unordered_map<std::int64_t, Entry> entries_;
    std::uint64_t fills_ = 0;
    std::size_t made_ = 0;
    std::size_t kept_ = 0;
};

}  // namespace quarrow
