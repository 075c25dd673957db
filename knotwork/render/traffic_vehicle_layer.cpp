/*
 * Draws the vehicles of a traffic state as instances: one layer for each kind, one for ground
 * shadows and one for siren lamps. The constructor adds these layers as children, empty at first,
 * over meshes that are built once and shared. update_from_state blends the previous and current
 * state into one buffer of float records a layer, and apply uploads the buffers. The kind code is
 * the common index of KINDS, paints, buffers and layers.
 */
#include "knotwork/render/traffic_vehicle_layer.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine/scene/mesh.hpp"
#include "engine/scene/transform3d.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace knotwork {

namespace {

// A kind byte is its own index in KINDS.
constexpr bool kinds_in_code_order() {
    for (std::size_t k = 0; k < TrafficVehicleLayer::KINDS.size(); ++k)
        if (TrafficVehicleLayer::KINDS[k].code != static_cast<int>(k)) return false;
    return true;
}
// A KINDS row out of place stops the build; otherwise a vehicle would take its size and mesh from
// another kind's row.
static_assert(kinds_in_code_order());

constexpr Color GLASS = hex(0x3c4852);
constexpr Color TYRE = hex(0x2a2c2e);

// Paints by KINDS index; the vehicle's paint byte picks one.
const std::array<std::vector<Color>, VehicleKind::COUNT>& paints() {
    // Rows stand in kind order and none may be empty, because paint_color takes a remainder by the
    // row's size.
    static const std::array<std::vector<Color>, VehicleKind::COUNT> p{{
        {hex(0xd94f45), hex(0x3d7fd9), hex(0xf2f0ea), hex(0x3a3d42), hex(0x9aa3ab), hex(0x2f8f6a),
         hex(0xe0b84a), hex(0x6a4fa3)},
        {hex(0x2f8f83), hex(0xe3a33b)},
        {hex(0xe8e4da), hex(0x4f86c6)},
        {hex(0xc9ccd1), hex(0x3f6fb0), hex(0xb8483e), hex(0x4d8a4f)},
        {hex(0xf1efe9), hex(0xd8d2c4)},
        {hex(0x8fb34a)},
        {hex(0xd8403f), hex(0xf2f0ea)},
    }};
    return p;
}

// A vehicle drawn in its own frame: length along +x, width along world z,
// standing on height 0. The body is white so that the paint (the instance
// colour) shows; glass and tyres stay dark.
std::shared_ptr<const engine::Mesh> vehicle_mesh(const TrafficVehicleLayer::KindInfo& k) {
    TrafficMeshBuffer b;
    const float l = k.length, w = k.width, h = k.height;
    const float clear = 0.25f;  // ride height of the body
    if (k.code == VehicleKind::CAR || k.code == VehicleKind::EMERGENCY) {
        const float body = h * 0.55f;
        b.box(-l / 2, -w / 2, l, w, body - clear, WHITE, clear);
        b.box(-l * 0.28f, -w * 0.45f, l * 0.5f, w * 0.9f, h - body, GLASS, body);
    } else if (k.code == VehicleKind::LORRY || k.code == VehicleKind::SERVICE) {
        // A vehicle 6 long gets a cab of 1.8, one 10 long the full 2.4. The load box ends 0.3
        // behind the cab, leaving a gap.
        const float cab = std::min(2.4f, l * 0.3f);
        b.box(l / 2 - cab, -w / 2, cab, w, h * 0.8f - clear, WHITE, clear);
        b.box(l / 2 - cab * 0.35f, -w * 0.45f, cab * 0.3f, w * 0.9f, h * 0.2f, GLASS, h * 0.55f);
        b.box(-l / 2, -w / 2, l - cab - 0.3f, w, h - clear, WHITE, clear);
    } else {
        b.box(-l / 2, -w / 2, l, w, h - clear, WHITE, clear);
        // A window band along both sides and the front.
        b.box(-l / 2 + 0.4f, -w / 2 - 0.03f, l - 0.8f, w + 0.06f, h * 0.25f, GLASS, h * 0.55f);
    }
    // Wheels as dark blocks at either end.
    for (float x : {-l / 2 + 0.6f, l / 2 - 1.4f}) b.box(x, -w / 2 + 0.05f, 0.8f, w - 0.1f, clear, TYRE);
    auto mesh = engine::Mesh::create();
    b.commit_to(*mesh, TrafficPalette::lit());
    return mesh;
}

// A soft dark rectangle of unit size, scaled to the vehicle by its transform.
std::shared_ptr<const engine::Mesh> make_shadow_mesh() {
    TrafficMeshBuffer b;
    // Unit sides let a record's scale be the shadow's size in metres. The opacity is this 0.32
    // times the material's 1.
    b.flat_rect(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, hex(0x1b2026, 0.32f));
    auto mesh = engine::Mesh::create();
    engine::Material m = TrafficPalette::see_through(1.0f, 0);
    m.fog = true;
    b.commit_to(*mesh, m);
    return mesh;
}

// A light bar across the roof.
std::shared_ptr<const engine::Mesh> make_siren_mesh() {
    TrafficMeshBuffer b;
    // The bar stands on height 0, so its record has to lift it to the roof. The two lamps leave
    // 0.1 free at the middle.
    b.box(-0.2f, -0.55f, 0.4f, 0.5f, 0.16f, hex(0xff3b30));
    b.box(-0.2f, 0.05f, 0.4f, 0.5f, 0.16f, hex(0x2f7bff));
    auto mesh = engine::Mesh::create();
    b.commit_to(*mesh, engine::Material::unlit());
    return mesh;
}

// The colors flag must agree with what push_record writes for the layer, 12 floats or 16 with a
// colour, since apply cuts the buffer by the mesh's stride.
engine::InstancedMesh* add_layer(TrafficVehicleLayer& parent, const char* name,
                                 std::shared_ptr<const engine::Mesh> mesh, bool colors) {
    auto* m = parent.add<engine::InstancedMesh>(name);
    m->set_mesh(std::move(mesh));
    m->set_use_colors(colors);
    m->set_visible_instance_count(0);
    return m;
}

// The equivalent turn within -pi .. pi, so that a blend goes the short way round.
double wrapped_turn(double a) { return std::remainder(a, 2.0 * 3.14159265358979323846); }

// Appends one record: the turned and scaled basis, origin and maybe a colour.
void push_record(std::vector<float>& out, double heading, glm::vec3 scale, glm::vec3 origin,
                 const Color* col) {
    // At heading pi / 2 the vehicle's +x lands on world -z, north. The basis is a pure turn, so
    // positive scales keep the winding that back-face culling relies on.
    const auto c = static_cast<float>(std::cos(heading));
    const auto s = static_cast<float>(std::sin(heading));
    // Plan heading h turns local +x onto world (cos h, 0, -sin h).
    const glm::mat3 basis(glm::vec3(c, 0.0f, -s) * scale.x, glm::vec3(0.0f, scale.y, 0.0f),
                          glm::vec3(s, 0.0f, c) * scale.z);
    std::array<float, 12> rows{};
    engine::Transform3D(basis, origin).write_rows(rows);
    out.insert(out.end(), rows.begin(), rows.end());
    if (col) out.insert(out.end(), {col->r, col->g, col->b, col->a});
}

}  // namespace

TrafficVehicleLayer::TrafficVehicleLayer() : TrafficVehicleLayer("Vehicles") {}

TrafficVehicleLayer::TrafficVehicleLayer(std::string name) : engine::Node3D(std::move(name)) {
    // Static, so the first layer object built pays for the meshes and later ones share them.
    static const auto meshes = [] {
        std::array<std::shared_ptr<const engine::Mesh>, VehicleKind::COUNT> m;
        for (std::size_t k = 0; k < KINDS.size(); ++k) m[k] = vehicle_mesh(KINDS[k]);
        return m;
    }();
    static const auto shadow = make_shadow_mesh();
    static const auto siren = make_siren_mesh();
    for (std::size_t k = 0; k < KINDS.size(); ++k)
        kind_meshes_[k] = add_layer(*this, KINDS[k].name, meshes[k], true);
    shadow_mesh_ = add_layer(*this, SHADOWS, shadow, false);
    shadow_mesh_->cast_shadow = engine::ShadowCasting::Off;
    siren_mesh_ = add_layer(*this, SIRENS, siren, true);
    siren_mesh_->cast_shadow = engine::ShadowCasting::Off;
}

// An unknown kind is drawn as a car, whereas kind_mesh answers it with null.
int TrafficVehicleLayer::kind_index(int kind) {
    return kind >= 0 && kind < VehicleKind::COUNT ? kind : VehicleKind::CAR;
}

// Paint 10 in a list of eight picks entry 2; a negative paint picks entry 0.
Color TrafficVehicleLayer::paint_color(int k, int paint) {
    const auto& list = paints()[static_cast<std::size_t>(kind_index(k))];
    return list[static_cast<std::size_t>(std::max(paint, 0)) % list.size()];
}

engine::InstancedMesh* TrafficVehicleLayer::kind_mesh(int k) const {
    return k >= 0 && k < VehicleKind::COUNT ? kind_meshes_[static_cast<std::size_t>(k)] : nullptr;
}

void TrafficVehicleLayer::update_from_state(const State& state, double alpha) {
    // The test is negated because NaN fails every ordered comparison and would slip past a plain
    // alpha < 0.
    if (!(alpha >= 0.0)) alpha = alpha < 0.0 ? 0.0 : 1.0;  // NaN shows the current state
    alpha = std::min(alpha, 1.0);
    for (auto& b : buffers_) b.clear();
    shadow_buffer_.clear();
    siren_buffer_.clear();
    std::array<int, VehicleKind::COUNT> counts{};
    int sirens = 0;
    // A vehicle needs a kind and a position to be drawn; the other arrays may be shorter, and each
    // has its own fallback below.
    const std::size_t n = std::min(state.kinds.size(), state.positions.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int k = kind_index(state.kinds[i]);
        const KindInfo& info = KINDS[static_cast<std::size_t>(k)];
        const glm::dvec2 p = state.positions[i];
        // Entries pair by index, so both states must list the vehicles in the same order. A
        // vehicle without a previous position stands at its current one.
        const glm::dvec2 pp = i < state.previous_positions.size() ? state.previous_positions[i] : p;
        const glm::dvec2 at = pp + (p - pp) * alpha;
        const double h = i < state.headings.size() ? state.headings[i] : 0.0;
        const double ph = i < state.previous_headings.size() ? state.previous_headings[i] : h;
        // From 3.0 to -3.0 the raw difference is -6.0 but the turn is about 0.283, so alpha 0.5
        // gives about 3.14 instead of 0.
        const double heading = ph + wrapped_turn(h - ph) * alpha;
        const int paint = i < state.paints.size() ? state.paints[i] : 0;
        const Color col = paint_color(k, paint);
        const auto x = static_cast<float>(at.x), z = static_cast<float>(-at.y);
        push_record(buffers_[static_cast<std::size_t>(k)], heading, glm::vec3(1.0f),
                    {x, 0.0f, z}, &col);
        ++counts[static_cast<std::size_t>(k)];
        // A vehicle 4 by 2 gets a shadow of 4.2 by 2.2. SHADOW_OFFSET is in plan axes, so its y is
        // subtracted from world z.
        push_record(shadow_buffer_, heading, {info.length * 1.05f, 1.0f, info.width * 1.1f},
                    {x + SHADOW_OFFSET.x, SHADOW_H, z - SHADOW_OFFSET.y}, nullptr);
        if (TrafficPalette::is_emergency(info.code)) {
            // White leaves the lamps' own colours as they are; the siren layer uses colours, so
            // its records must carry one.
            const Color lamp(1.0f);
            push_record(siren_buffer_, heading, glm::vec3(1.0f), {x, info.height, z}, &lamp);
            ++sirens;
        }
    }
    apply(counts, static_cast<int>(n), sirens);
}

void TrafficVehicleLayer::apply(std::span<const int> counts, int shadows, int sirens) {
    auto upload = [](engine::InstancedMesh* mesh, const std::vector<float>& buf, int count) {
        const std::size_t stride = mesh->stride();
        // Whole records only, and no more than the buffer holds: 40 floats at a stride of 16 give
        // 2 even when count is 3.
        const std::size_t records =
            std::min(buf.size() / stride, static_cast<std::size_t>(std::max(count, 0)));
        mesh->assign_buffer(std::span<const float>(buf.data(), records * stride));
        mesh->set_visible_instance_count(static_cast<int>(records));
    };
    // A kind beyond the end of counts is emptied rather than left showing its earlier vehicles.
    for (std::size_t k = 0; k < kind_meshes_.size(); ++k)
        upload(kind_meshes_[k], buffers_[k], k < counts.size() ? counts[k] : 0);
    upload(shadow_mesh_, shadow_buffer_, shadows);
    upload(siren_mesh_, siren_buffer_, sirens);
}

}  // namespace knotwork
