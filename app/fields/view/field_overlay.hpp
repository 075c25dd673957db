#pragma once
#include <memory>
#include <vector>

#include "app/fields/city_fields.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/deferred_rebuild.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/material.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/texture.hpp"

namespace quarrow {

class CityTerrain;

// One of the city's fields tinted over the map: a sheet over the whole field
// grid (one flat quad, or on a hilly map a mesh that follows the ground)
// whose texture holds the shown field's raw values, four bytes a cell. Its
// shader turns a value into the field's three colours and fades faint values
// out, so only real hot spots tint the map; all the colouring runs on the
// graphics card.
//
// After `bind` it follows the fields' `changed` signal and, while a field is
// shown, refreshes the texture once at the end of the frame however many
// changes came. Hidden until a field is shown. It holds no game state. Main
// thread only; nothing is saved.
class FieldOverlay : public engine::MeshInstance {
public:
    static constexpr double H_OVERLAY = 0.28;  // m above the ground
    static constexpr float ALPHA = 0.72f;      // opacity at full strength
    static constexpr int TEXELS = CityFields::STRIDE;  // a side: the grid with its border
    // Plan edges of the sheet: the stored grid with its border, one texel a cell.
    static constexpr double LO = CityFields::ORIGIN - CityFields::CELL;
    static constexpr double HI = LO + TEXELS * CityFields::CELL;

    FieldOverlay();

    // Keeps the fields and follows their changes from now on.
    void bind(CityFields& fields);
    bool bound() const { return fields_ != nullptr; }
    // Shows field i (its colours and values at once), or hides the overlay
    // for -1, an index out of range or no bound fields.
    void show_field(int i);
    // The shown field's index, -1 when none.
    int field() const { return field_; }
    // Writes the shown field's current values into the texture (nothing when
    // none is shown).
    void refresh();
    // The sheet for this terrain: the flat quad or the hilly mesh.
    void set_terrain(const CityTerrain& terrain);

    // How many refreshes wrote the texture since the overlay was made.
    int refreshes() const { return refreshes_; }
    bool refresh_queued() const { return due_.marked(); }
    // Made on the first refresh that shows a field.
    const std::shared_ptr<engine::Texture>& texture() const { return texture_; }
    const engine::Material& material() const { return mesh_->surface(0).material; }

    // The overlay's sheet: one quad H_OVERLAY above a flat map (or without a
    // terrain), else a mesh of CityTerrain::STEP squares following the ground.
    static std::shared_ptr<engine::Mesh> quad(const CityTerrain* terrain = nullptr);
    // Field i's values as TEXELS x TEXELS RGBA texels, south row first: each
    // value's four bytes in little-endian order. Empty for an unknown field.
    static engine::Image image(const CityFields& fields, int i);
    // The overlay's material: the shader with its defaults, ALPHA set.
    static engine::Material base_material();

private:
    void use_mesh(std::shared_ptr<engine::Mesh> mesh);
    // A blank texture of side x side texels, sampled as the field's.
    static std::shared_ptr<engine::Texture> field_texture(int side);

    CityFields* fields_ = nullptr;
    int field_ = -1;
    engine::Material material_;
    std::shared_ptr<engine::Mesh> mesh_;
    std::shared_ptr<engine::Texture> texture_;
    std::vector<engine::ScopedConnection> links_;
    engine::DeferredRebuild due_{*this, [this] { refresh(); }};
    int refreshes_ = 0;
};

}  // namespace quarrow
