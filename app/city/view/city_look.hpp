#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/directional_light.hpp"
#include "engine/scene/environment.hpp"
#include "engine/scene/material.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_camera_view.hpp"

namespace quarrow {

class CityTerrain;

// The map's look: the colour of every terrain sample, the shared map and
// water materials, the sun and the fog that follows the camera, the map
// saturation that greys the map under an information view, and the opening
// camera pose of a new hilly map. Static only; main thread only.
struct CityLook {
    using Color = knotwork::Color;
    using Pose = knotwork::TrafficCameraView::Pose;

    // Colours (sRGB).
    static constexpr Color GRASS = knotwork::hex(0x7fa65c);
    static constexpr Color GRASS_LUSH = knotwork::hex(0x8fb36a);
    static constexpr Color DRY = knotwork::hex(0xb5b27a);
    static constexpr Color FOREST_FLOOR = knotwork::hex(0x5e8a4a);
    static constexpr Color ROCK = knotwork::hex(0x9a9384);
    static constexpr Color SAND = knotwork::hex(0xd9cba0);
    static constexpr Color BANK = knotwork::hex(0xb9b08c);
    static constexpr Color WATER_SHALLOW = knotwork::hex(0x6fb3c8);
    static constexpr Color WATER_DEEP = knotwork::hex(0x2f6f8f);
    static constexpr Color SUN_COLOUR = knotwork::hex(0xfff4e0);
    static constexpr Color SKY_AMBIENT = knotwork::hex(0xc9dcef);
    static constexpr Color FOG = knotwork::hex(0xdfe9f0);

    static constexpr double NOISE = 0.06;
    static constexpr double LOCKED_GREY = 0.35;
    static constexpr double LOCKED_DARKEN = 0.08;
    static constexpr double DRY_FROM = 20.0;  // m
    static constexpr double DRY_FULL = 38.0;  // m
    static constexpr double DEEP_AT = 6.0;    // water depth at which water is fully deep, m
    static constexpr int WET_REACH = 6;       // sample steps
    // From the ground toward the sun, world axes (x, up, z = -north).
    static constexpr glm::dvec3 SUN_DIR{-0.42, 0.82, 0.39};
    static constexpr double SHADE_GAIN = 1.2;
    static constexpr double SHADE_MIN = 0.7;
    static constexpr double SHADE_MAX = 1.12;
    static constexpr double FOG_BEGIN = 2.4;
    static constexpr double FOG_END = 7.0;
    static constexpr double FOG_MAX = 0.55;
    static constexpr double START_REACH = 950.0;  // m
    static constexpr double START_PITCH = 0.72;   // rad

    // One terrain sample as the ground colour sees it.
    struct Sample {
        double height = 0.0;   // metres
        double slope = 0.0;    // rise over run
        double wet = 0.0;      // distance to water in sample steps
        double fertile = 0.0;  // resource shares 0..1
        double forest = 0.0;
        double noise = 0.0;    // -1..1
        double shade = 1.0;    // hillshade factor
        bool locked = false;   // the land is not owned
    };
    // The colour of one terrain sample.
    static Color ground(const Sample& s);
    // The colour of land not owned: greyed 35 % toward its luminance, darkened by 0.08.
    static Color locked_tint(const Color& col);
    // The light factor of a surface with unit normal n under the sun.
    static double hillshade(const glm::dvec3& n);
    // Rise over run of a surface with unit normal n.
    static double slope_of(const glm::dvec3& n);
    // Value noise -1..1 over sample indices (never negative).
    static double noise(int64_t i, int64_t j, int64_t seed);
    // The cubic Hermite step: 0 at or below e0, 1 at or above e1.
    static double smoothstep(double e0, double e1, double x);

    // For each terrain sample (index j x 251 + i) the number of steps, diagonal
    // steps counting one, to the nearest corner of a water cell, capped at
    // WET_REACH. Built once for each terrain's water and then shared.
    static std::shared_ptr<const std::vector<uint8_t>> water_distance(const CityTerrain& t);
    // The same from a water cell grid of cells x cells bytes (index cj x cells
    // + ci) over (cells + 1)^2 samples; a grid of the wrong size counts as dry.
    static std::vector<uint8_t> water_distance_of(std::span<const uint8_t> water, int cells);

    // The project-wide shader parameter that greys map colours (1: full colour).
    static constexpr const char* MAP_SATURATION = "map_saturation";

    // A new material on the one shared lit or unlit map shader: vertex colours
    // taken as sRGB, linearised and greyed by "map_saturation"; back faces culled.
    static engine::Material map_lit();
    static engine::Material map_unlit();
    // A new material on the one shared water shader (unshaded, both faces):
    // the vertex colour carries data, red the depth over DEEP_AT and green 1
    // on land not owned.
    static engine::Material water_material();
    // Stores s and hands it to every shader as "map_saturation".
    static void set_map_saturation(double s);
    static double map_saturation();

    // The palette's lights with the sun coloured SUN_COLOUR, shining along -SUN_DIR.
    static std::vector<std::unique_ptr<engine::DirectionalLight>> lights();
    // The palette's environment with its ambient pulled 35 % toward
    // SKY_AMBIENT, fog in FOG at density FOG_MAX, set for a distance of 300 m.
    static std::shared_ptr<engine::Environment> environment();
    // Depth fog from FOG_BEGIN x dist to FOG_END x dist metres; a distance that
    // is not a positive number leaves the fog as it was.
    static void fog(engine::Environment& e, double dist);

    // What the opening view asks of the ground at plan points.
    struct StartGround {
        std::function<bool(double, double)> is_water;
        std::function<double(double, double)> height;
        std::function<double(double, double)> forest;  // resource 0..255
    };
    // The orbit pose for a new map on terrain t, or a copy of fallback on a
    // flat map or where no direction from the centre meets water.
    static Pose start_view(const CityTerrain& t, const Pose& fallback);
    static Pose start_view(const StartGround& ground, const Pose& fallback);
};

}  // namespace quarrow
