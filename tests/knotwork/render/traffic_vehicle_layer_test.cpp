/*
 * Feeds vehicle states to the layer and reads back the float buffers behind its instanced meshes.
 * update_from_state blends previous and current poses, sorts the vehicles into one buffer per
 * kind, adds a shadow for each vehicle and a siren for the emergency one, and passes through
 * apply, which a derived layer can override to edit the buffers. Within a kind the records keep
 * the order of the state, so a record's index is its rank among its own kind, not its place in the
 * state.
 */
#include "knotwork/render/traffic_vehicle_layer.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/transform3d.hpp"

namespace knotwork {
namespace {

using State = TrafficVehicleLayer::State;
// Floats from one coloured instance to the next. The first 12 are a transform as three rows of
// four, which puts the position at 3, 7 and 11; the colour starts at 12.
constexpr auto STRIDE = TrafficVehicleLayer::STRIDE_COLOR;

engine::Transform3D record(std::span<const float> buf, std::size_t i, std::size_t stride) {
    // The caller must pass an index within the buffer: nothing here checks that 12 floats follow.
    return engine::Transform3D::from_rows(std::span<const float, 12>(buf.data() + i * stride, 12));
}

State sample_state() {
    State s;
    // The two cars are split by a bus, so the tests can tell a vehicle's place in the state from
    // its place among its kind. Only the first car moves, from x = 0 to x = 10.
    s.kinds = {VehicleKind::CAR, VehicleKind::BUS, VehicleKind::CAR, VehicleKind::EMERGENCY};
    s.paints = {0, 1, 2, 3};
    s.positions = {{10, 20}, {0, 0}, {-5, 4}, {100, -50}};
    s.previous_positions = {{0, 20}, {0, 0}, {-5, 4}, {100, -50}};
    s.headings = {0.0f, 1.0f, 0.0f, 0.5f};
    s.previous_headings = {0.0f, 1.0f, 0.0f, 0.5f};
    return s;
}

TEST(TrafficVehicleLayer, MakesItsInstancedMeshesWithTheLayer) {
    TrafficVehicleLayer layer;
    // One child for each kind, plus the shadows and the sirens.
    EXPECT_EQ(layer.child_count(), TrafficVehicleLayer::KINDS.size() + 2);
    for (std::size_t k = 0; k < TrafficVehicleLayer::KINDS.size(); ++k) {
        ASSERT_NE(layer.kind_mesh(static_cast<int>(k)), nullptr);
        EXPECT_EQ(layer.kind_mesh(static_cast<int>(k))->name(), TrafficVehicleLayer::KINDS[k].name);
        EXPECT_TRUE(layer.kind_mesh(static_cast<int>(k))->mesh());
        // Nothing is drawn before the first update.
        EXPECT_EQ(layer.kind_mesh(static_cast<int>(k))->drawn_count(), 0);
    }
    EXPECT_EQ(layer.find_child("Shadows"), layer.shadow_mesh());
    EXPECT_EQ(layer.shadow_mesh()->stride(), TrafficVehicleLayer::STRIDE_PLAIN);
    EXPECT_EQ(layer.siren_mesh()->stride(), TrafficVehicleLayer::STRIDE_COLOR);
}

TEST(TrafficVehicleLayer, FillsEveryBufferInStateOrder) {
    TrafficVehicleLayer layer;
    layer.update_from_state(sample_state(), 0.5);
    const auto* cars = layer.kind_mesh(VehicleKind::CAR);
    ASSERT_EQ(cars->drawn_count(), 2);
    EXPECT_EQ(layer.kind_mesh(VehicleKind::BUS)->drawn_count(), 1);
    EXPECT_EQ(layer.kind_mesh(VehicleKind::EMERGENCY)->drawn_count(), 1);
    EXPECT_EQ(layer.kind_mesh(VehicleKind::LORRY)->drawn_count(), 0);
    // Blended halfway: the first car is at (5, 20), world (5, 0, -20).
    const auto b = cars->buffer();
    EXPECT_FLOAT_EQ(b[3], 5.0f);
    EXPECT_FLOAT_EQ(b[7], 0.0f);
    EXPECT_FLOAT_EQ(b[11], -20.0f);
    EXPECT_FLOAT_EQ(b[STRIDE + 3], -5.0f);  // the second car
    // Plan y = 4 gives z = -4. This car is number 2 in the state but record 1 among the cars.
    EXPECT_FLOAT_EQ(b[STRIDE + 11], -4.0f);
    // Paint byte picks the instance colour.
    const Color paint = TrafficVehicleLayer::paint_color(VehicleKind::CAR, 2);
    EXPECT_FLOAT_EQ(b[STRIDE + 12], paint.r);

    // One shadow per vehicle, in state order, just above the vehicle's base.
    const auto* shadows = layer.shadow_mesh();
    ASSERT_EQ(shadows->drawn_count(), 4);
    const auto sb = shadows->buffer();
    // Record 3 is the emergency vehicle at plan (100, -50). Shadow records carry no colour, so
    // they are 12 floats apart. The offset's y is subtracted because world z is negative plan y.
    EXPECT_FLOAT_EQ(sb[12 * 3 + 3], 100.0f + TrafficVehicleLayer::SHADOW_OFFSET.x);
    EXPECT_FLOAT_EQ(sb[12 * 3 + 7], TrafficVehicleLayer::SHADOW_H);
    EXPECT_FLOAT_EQ(sb[12 * 3 + 11], 50.0f - TrafficVehicleLayer::SHADOW_OFFSET.y);

    // The siren sits on its vehicle's roof.
    ASSERT_EQ(layer.siren_mesh()->drawn_count(), 1);
    const auto sir = layer.siren_mesh()->buffer();
    EXPECT_FLOAT_EQ(sir[3], 100.0f);
    EXPECT_FLOAT_EQ(sir[7], TrafficVehicleLayer::KINDS[VehicleKind::EMERGENCY].height);
}

TEST(TrafficVehicleLayer, HeadingTurnsTheVehicleTheShortWay) {
    TrafficVehicleLayer layer;
    State s;
    s.kinds = {VehicleKind::CAR};
    s.positions = {{0, 0}};
    const float pi = std::numbers::pi_v<float>;
    // Across the half turn the two headings are just 0.2 apart. Averaging the plain numbers would
    // give 0 and turn the car the opposite way.
    s.previous_headings = {pi - 0.1f};
    s.headings = {-pi + 0.1f};
    layer.update_from_state(s, 0.5);
    const auto t = record(layer.kind_mesh(VehicleKind::CAR)->buffer(), 0, STRIDE);
    // Halfway the short way round is the half turn: facing plan -x.
    const glm::vec3 fwd = t.xform_direction({1, 0, 0});
    EXPECT_NEAR(fwd.x, -1.0f, 1e-5f);
    EXPECT_NEAR(fwd.z, 0.0f, 1e-5f);
    // A quarter turn faces plan +y, world -z.
    s.previous_headings = s.headings = {pi / 2};
    layer.update_from_state(s, 1.0);
    const glm::vec3 north =
        record(layer.kind_mesh(VehicleKind::CAR)->buffer(), 0, STRIDE).xform_direction({1, 0, 0});
    EXPECT_NEAR(north.z, -1.0f, 1e-6f);
}

TEST(TrafficVehicleLayer, EmptyShortOrOddStatesStayDefined) {
    TrafficVehicleLayer layer;
    // Fills the buffers first, so the empty state has to bring the counts back to zero instead of
    // finding them there.
    layer.update_from_state(sample_state(), 1.0);
    layer.update_from_state(State{}, 1.0);
    for (std::size_t k = 0; k < TrafficVehicleLayer::KINDS.size(); ++k)
        EXPECT_EQ(layer.kind_mesh(static_cast<int>(k))->drawn_count(), 0);
    EXPECT_EQ(layer.shadow_mesh()->drawn_count(), 0);
    EXPECT_EQ(layer.siren_mesh()->drawn_count(), 0);

    // More kinds than positions, no previous values, an unknown kind byte.
    State s;
    // Three kinds but two positions: the second lorry has no place and is dropped. The unknown
    // kind 250 is drawn as a car.
    s.kinds = {250, VehicleKind::LORRY, VehicleKind::LORRY};
    s.positions = {{1, 2}, {3, 4}};
    layer.update_from_state(s, 0.3);
    EXPECT_EQ(layer.kind_mesh(VehicleKind::CAR)->drawn_count(), 1);
    EXPECT_EQ(layer.kind_mesh(VehicleKind::LORRY)->drawn_count(), 1);
    EXPECT_EQ(layer.shadow_mesh()->drawn_count(), 2);
    // Without previous positions the current one is used as it is; a blend from zero at 0.3 would
    // give 0.9.
    EXPECT_FLOAT_EQ(layer.kind_mesh(VehicleKind::LORRY)->buffer()[3], 3.0f);
}

// An app layer that sets heights over what the base wrote.
class RaisedLayer : public TrafficVehicleLayer {
public:
    std::vector<int> seen_counts;
    // Stays at -1 until apply has run.
    int seen_shadows = -1;

protected:
    void apply(std::span<const int> counts, int shadows, int sirens) override {
        seen_counts.assign(counts.begin(), counts.end());
        seen_shadows = shadows;
        // Index 7 is the height within each record. Shadows are raised by 10 while vehicles are
        // set to 10, so the shadow check also shows that the base had already written SHADOW_H.
        for (std::size_t i = 7; i < shadow_buffer_.size(); i += STRIDE_PLAIN) shadow_buffer_[i] += 10.0f;
        for (auto& b : buffers_)
            for (std::size_t i = 7; i < b.size(); i += STRIDE_COLOR) b[i] = 10.0f;
        // Comes last, since the base call does the upload: edits made after it would miss this
        // update.
        TrafficVehicleLayer::apply(counts, shadows, sirens);
    }
};

TEST(TrafficVehicleLayer, AnOverrideEditsTheBuffersBeforeTheUpload) {
    RaisedLayer layer;
    layer.update_from_state(sample_state(), 1.0);
    ASSERT_EQ(layer.seen_counts.size(), TrafficVehicleLayer::KINDS.size());
    EXPECT_EQ(layer.seen_counts[VehicleKind::CAR], 2);
    EXPECT_EQ(layer.seen_shadows, 4);
    EXPECT_FLOAT_EQ(layer.kind_mesh(VehicleKind::BUS)->buffer()[7], 10.0f);
    EXPECT_FLOAT_EQ(layer.shadow_mesh()->buffer()[7], 10.0f + TrafficVehicleLayer::SHADOW_H);
}

}  // namespace
}  // namespace knotwork
