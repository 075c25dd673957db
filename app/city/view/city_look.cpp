/*
 * Computes how the map looks: terrain colours, materials, light, fog and the first camera pose.
 * Most of it is pure calculation on its arguments, with two pieces of state kept between calls:
 * the map saturation, which is mirrored into a global shader parameter, and the last water
 * distance grid. A terrain sample's distance to water, slope, noise and shade come from separate
 * functions and meet in ground(), which blends them into one colour. The materials share shaders
 * built on first use, and the saturation parameter has to be declared before those are created.
 */
#include "app/city/view/city_look.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <xxhash.h>

#include "app/city/city_terrain.hpp"
#include "engine/scene/shader.hpp"
#include "engine/scene/shader_globals.hpp"
#include "engine/scene/srgb.hpp"
#include "knotwork/render/traffic_palette.hpp"

namespace quarrow {

using knotwork::Color;

namespace {

Color mixd(const Color& a, const Color& b, double t) {
    return knotwork::mix(a, b, static_cast<float>(t));
}

// The lattice hash of the ground noise, 0..1, in wrapping 64-bit arithmetic.
double lattice(int64_t i, int64_t j, int64_t seed) {
    const uint64_t mask = 2147483647u;
    // Negative indices convert modulo 2^64, so they hash as predictably as positive ones. The mask
    // keeps 31 bits, which leaves room for the next product in 64 bits.
    uint64_t h = (374761393u * static_cast<uint64_t>(i) + 668265263u * static_cast<uint64_t>(j) +
                  1442695041u * static_cast<uint64_t>(seed)) &
                 mask;
    h = ((h ^ (h >> 13)) * 1274126177u) & mask;
    // The low 16 bits over 65535 reach both ends, 0 and 1.
    return static_cast<double>(h & 65535u) / 65535.0;
}

// The same cubic as smoothstep() without its limits, for fractions already in 0..1. Its slope is 0
// at both ends, so neighbouring noise cells join without a crease.
double ease(double f) { return f * f * (3.0 - 2.0 * f); }

}  // namespace

double CityLook::smoothstep(double e0, double e1, double x) {
    // The two early returns also cover e0 == e1: an ordinary x then meets one of them, and the
    // division below is not reached.
    if (x <= e0) return 0.0;
    if (x >= e1) return 1.0;
    const double t = (x - e0) / (e1 - e0);
    return t * t * (3.0 - 2.0 * t);
}

// Paints in layers, each mix covering part of what came before, so the order decides what wins:
// grass, dryness, forest floor, bank, sand, then rock over them all. Noise, hillshade and the tint
// of unowned land act on the finished colour.
Color CityLook::ground(const Sample& s) {
    const double h = s.height;
    const double slope = s.slope;
    const double wet_d = s.wet;
    const double fertile = s.fertile;
    const double forest = s.forest;
    const double noise = s.noise;
    const double shade = s.shade;
    const bool locked = s.locked;
    // 1 at the water and 0 from six sample steps on; three steps away it is 0.5.
    const double moist = 1.0 - smoothstep(0.0, WET_REACH, wet_d);
    Color col = mixd(GRASS, GRASS_LUSH, std::clamp(0.7 * fertile + 0.3 * moist, 0.0, 1.0));
    // Height or poor soil is enough by itself, and the stronger of the two counts. At 29 m,
    // halfway between DRY_FROM and DRY_FULL, height alone gives 0.5.
    const double dry =
        std::max(smoothstep(DRY_FROM, DRY_FULL, h), 1.0 - smoothstep(0.05, 0.3, fertile));
    // Moisture cancels dryness, so ground at the water's edge stays green however high it lies.
    // Even the driest ground keeps 15 % of the grass colour.
    col = mixd(col, DRY, dry * (1.0 - moist) * 0.85);
    col = mixd(col, FOREST_FLOOR, smoothstep(0.25, 0.65, forest));
    const double water_level = CityTerrain::WATER_LEVEL;
    // Limits the shore colours to low ground: full up to 1.5 m above the water level, gone at 5 m,
    // so a high edge beside water gets no beach.
    const double low = 1.0 - smoothstep(water_level + 1.5, water_level + 5.0, h);
    col = mixd(col, BANK, (1.0 - smoothstep(1.0, 2.5, wet_d)) * low);
    // Sand goes over the bank and fades out within one step. Low ground is pure sand at distance
    // 0, pure bank at 1, and about a quarter bank at 2.
    col = mixd(col, SAND, (1.0 - smoothstep(0.0, 1.0, wet_d)) * low);
    // The buildable slope limit and 1.8 times it.
    col = mixd(col, ROCK, smoothstep(CityTerrain::MAX_SLOPE, CityTerrain::MAX_SLOPE * 1.8, slope));
    // The sign picks the function and the amount handed over is not negative. Full noise of 1 or
    // -1 shifts the colour by 0.06.
    if (noise > 0.0) {
        col = knotwork::lightened(col, static_cast<float>(noise * NOISE));
    } else {
        col = knotwork::darkened(col, static_cast<float>(-noise * NOISE));
    }
    const auto k = static_cast<float>(shade);
    col = Color(col.r * k, col.g * k, col.b * k, 1.0f);
    // The tint comes last, so the luminance it greys toward already includes noise and shade.
    return locked ? locked_tint(col) : col;
}

Color CityLook::locked_tint(const Color& col) {
    const float grey = knotwork::luminance(col);
    const Color greyed = mixd(col, Color(grey, grey, grey, col.a), LOCKED_GREY);
    return knotwork::darkened(greyed, static_cast<float>(LOCKED_DARKEN));
}

double CityLook::hillshade(const glm::dvec3& n) {
    // 0.82 is the upward part of SUN_DIR, which is the dot product for level ground, so flat land
    // gets a factor of exactly 1. A slope facing the sun would reach about 1.22 and is held at
    // 1.12; the lower limit of 0.7 is met at a dot product of 0.57.
    return std::clamp(1.0 + (glm::dot(n, SUN_DIR) - 0.82) * SHADE_GAIN, SHADE_MIN, SHADE_MAX);
}

double CityLook::slope_of(const glm::dvec3& n) {
    // For a unit normal n.y is the cosine of the tilt and the root its sine: n.y = 0.8 gives 0.6 /
    // 0.8 = 0.75. The first max absorbs rounding that lifts n.y just over 1, the second keeps a
    // vertical face from dividing by 0.
    return std::sqrt(std::max(0.0, 1.0 - n.y * n.y)) / std::max(n.y, 0.000001);
}

double CityLook::noise(int64_t i, int64_t j, int64_t seed) {
    // Lattice points lie three samples apart, and the samples between them blend the four corners
    // around them. Index 4 falls in cell 1 at fraction 1/3, which ease() turns into about 0.26.
    const double x = static_cast<double>(i) / 3.0;
    const double y = static_cast<double>(j) / 3.0;
    const double fi = std::floor(x), fj = std::floor(y);
    const auto i0 = static_cast<int64_t>(fi), j0 = static_cast<int64_t>(fj);
    const double fx = ease(x - fi), fy = ease(y - fj);
    const double a = lattice(i0, j0, seed), b = lattice(i0 + 1, j0, seed);
    const double c = lattice(i0, j0 + 1, seed), d = lattice(i0 + 1, j0 + 1, seed);
    const double bottom = a + (b - a) * fx;
    const double top = c + (d - c) * fx;
    const double r = bottom + (top - bottom) * fy;
    return 2.0 * r - 1.0;
}

// --- materials ------------------------------------------------------------

namespace {

// Vertex colours arrive as sRGB and are interpolated in linear light
// (srgb_to_linear is the engine's, seen by every stage).
constexpr const char* MAP_VERTEX = R"(
void vertex() {
    COLOR.rgb = srgb_to_linear(COLOR.rgb);
}
)";

// Greys in linear light, after the vertex stage has converted the colour. A map_saturation of 1
// leaves the colour alone and 0 leaves only its grey.
constexpr const char* MAP_FRAGMENT = R"(
void fragment() {
    float grey = dot(COLOR.rgb, vec3(0.2126, 0.7152, 0.0722));
    ALBEDO = mix(vec3(grey), COLOR.rgb, map_saturation);
}
)";

// Set by water_material(). The fragment stage multiplies red by deep_at to get metres back: red
// 0.5 at 6 m means a depth of 3 m. Foam is full up to 0.5 m and gone at 0.8 m.
constexpr const char* WATER_COMMON = R"(
uniform vec3 water_shallow;
uniform vec3 water_deep;
uniform float deep_at;
)";

// The vertex colour is data: red the depth over deep_at, green 1 on land
// not owned.
constexpr const char* WATER_FRAGMENT = R"(
void fragment() {
    float red = clamp(COLOR.r, 0.0, 1.0);
    float depth = red * deep_at;
    vec3 col = mix(water_shallow, water_deep, smoothstep(0.0, 1.0, red));
    float foam = 1.0 - smoothstep(0.5, 0.8, depth);
    col = mix(col, vec3(0.93, 0.96, 0.96), 0.55 * foam);
    col *= 1.0 + 0.035 * sin(0.05 * WORLD_POSITION.x + 0.6 * TIME)
                       * sin(0.043 * WORLD_POSITION.z - 0.45 * TIME);
    vec3 weights = vec3(0.299, 0.587, 0.114);
    float grey = dot(col, weights);
    col = mix(col, mix(col, vec3(grey), 0.35) * 0.92, clamp(COLOR.g, 0.0, 1.0));
    ALBEDO = mix(vec3(dot(col, weights)), col, map_saturation);
    ALPHA = 1.0;
}
)";

// Kept beside the shader parameter, so that the value survives a reset of the declarations and
// map_saturation() can answer without asking the engine.
double saturation_value = 1.0;

// The parameter is declared before any map shader is built, and again if
// the declarations were reset.
void declare_saturation() {
    if (!engine::ShaderGlobals::is_declared(CityLook::MAP_SATURATION)) {
        engine::ShaderGlobals::declare(CityLook::MAP_SATURATION, 1.0f);
        engine::ShaderGlobals::set(CityLook::MAP_SATURATION, static_cast<float>(saturation_value));
    }
}

const std::shared_ptr<const engine::Shader>& map_shader() {
    // Runs on each call, not just when the shader is built, so asking for a material also restores
    // a parameter that was reset since.
    declare_saturation();
    static const std::shared_ptr<const engine::Shader> shader = engine::Shader::create(
        "map", engine::Shader::Code{"", MAP_VERTEX, MAP_FRAGMENT});
    return shader;
}

const std::shared_ptr<const engine::Shader>& water_shader() {
    declare_saturation();
    static const std::shared_ptr<const engine::Shader> shader =
        engine::Shader::create("water", engine::Shader::Code{WATER_COMMON, "", WATER_FRAGMENT});
    return shader;
}

// The water shader uses its colour uniforms as they come, so they have to be made linear here; the
// map shader converts its vertex colours itself.
glm::vec3 linear_rgb(const Color& c) { return engine::srgb_to_linear(glm::vec3(c)); }

glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

engine::Material map_material(engine::Material::Shading shading) {
    engine::Material m = shading == engine::Material::Shading::Lit ? engine::Material::lit()
                                                                   : engine::Material::unlit();
    m.cull = engine::Material::Cull::Back;
    m.blend = engine::Material::Blend::Opaque;
    m.shader = map_shader();
    return m;
}

}  // namespace

engine::Material CityLook::map_lit() { return map_material(engine::Material::Shading::Lit); }

engine::Material CityLook::map_unlit() { return map_material(engine::Material::Shading::Unlit); }

engine::Material CityLook::water_material() {
    engine::Material m = engine::Material::unlit();
    m.cull = engine::Material::Cull::Disabled;
    m.blend = engine::Material::Blend::Opaque;
    m.shader = water_shader();
    m.set_uniform("water_shallow", linear_rgb(WATER_SHALLOW));
    m.set_uniform("water_deep", linear_rgb(WATER_DEEP));
    m.set_uniform("deep_at", static_cast<float>(DEEP_AT));
    return m;
}

void CityLook::set_map_saturation(double s) {
    // Stored before the declaration, which copies saturation_value if it has to declare the
    // parameter. The set below covers the usual case where it was declared already.
    saturation_value = s;
    declare_saturation();
    engine::ShaderGlobals::set(MAP_SATURATION, static_cast<float>(s));
}

double CityLook::map_saturation() { return saturation_value; }

// --- lights and fog ---------------------------------------------------------

std::vector<std::unique_ptr<engine::DirectionalLight>> CityLook::lights() {
    auto out = knotwork::TrafficPalette::lights();
    // Only the first light is treated as the sun; others keep the palette's settings, and an empty
    // list is returned as it is.
    if (!out.empty()) {
        out[0]->color = rgb(SUN_COLOUR);
        // SUN_DIR points from the ground to the sun and light travels the other way, hence the
        // minus.
        out[0]->shine_along(-glm::vec3(SUN_DIR));
    }
    return out;
}

std::shared_ptr<engine::Environment> CityLook::environment() {
    auto env = knotwork::TrafficPalette::environment();
    env->ambient_color += (rgb(SKY_AMBIENT) - env->ambient_color) * 0.35f;
    env->fog_enabled = true;
    env->fog_color = rgb(FOG);
    env->fog_density = static_cast<float>(FOG_MAX);
    // A starting range, until fog() is called with another distance: it begins at 720 m and ends
    // at 2100 m.
    fog(*env, 300.0);
    return env;
}

void CityLook::fog(engine::Environment& e, double dist) {
    // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
    if (!(dist > 0.0) || !std::isfinite(dist)) return;
    e.fog_depth_begin = static_cast<float>(FOG_BEGIN * dist);
    e.fog_depth_end = static_cast<float>(FOG_END * dist);
}

// --- water distance ---------------------------------------------------------

std::vector<uint8_t> CityLook::water_distance_of(std::span<const uint8_t> water, int cells) {
    if (cells < 1) return {};
    const int side = cells + 1;
    const auto cap = static_cast<uint8_t>(WET_REACH);
    // Everything starts at the cap, so samples the search never reaches already hold their final
    // value.
    std::vector<uint8_t> dist(static_cast<size_t>(side) * static_cast<size_t>(side), cap);
    if (water.size() != static_cast<size_t>(cells) * static_cast<size_t>(cells)) return dist;
    std::vector<int> queue;
    queue.reserve(dist.size());
    auto seed = [&](int i, int j) {
        const int k = j * side + i;
        // A corner can belong to four water cells; the test for 0 queues it just once.
        if (dist[static_cast<size_t>(k)] != 0) {
            dist[static_cast<size_t>(k)] = 0;
            queue.push_back(k);
        }
    };
    for (int cj = 0; cj < cells; ++cj) {
        for (int ci = 0; ci < cells; ++ci) {
            if (water[static_cast<size_t>(cj) * static_cast<size_t>(cells) + static_cast<size_t>(ci)] == 0)
                continue;
            seed(ci, cj);
            seed(ci + 1, cj);
            seed(ci, cj + 1);
            seed(ci + 1, cj + 1);
        }
    }
    // Breadth first: every sample is queued at its final distance.
    for (size_t q = 0; q < queue.size(); ++q) {
        const int k = queue[q];
        const int d = dist[static_cast<size_t>(k)] + 1;
        // A sample at distance 5 would pass on 6, which is the cap its neighbours start with, so
        // the search ends there.
        if (d >= WET_REACH) continue;
        const int i = k % side, j = k / side;
        for (int dj = -1; dj <= 1; ++dj) {
            for (int di = -1; di <= 1; ++di) {
                const int ni = i + di, nj = j + dj;
                if ((di == 0 && dj == 0) || ni < 0 || nj < 0 || ni >= side || nj >= side) continue;
                auto& v = dist[static_cast<size_t>(nj * side + ni)];
                // The queue runs in order of distance, so the first value below the cap is the
                // smallest. The strict comparison then keeps a sample from being queued again.
                if (v > d) {
                    v = static_cast<uint8_t>(d);
                    queue.push_back(nj * side + ni);
                }
            }
        }
    }
    return dist;
}

std::shared_ptr<const std::vector<uint8_t>> CityLook::water_distance(const CityTerrain& t) {
    // Terrain objects are values that are copied and replaced, so the one
    // kept result is found again by the contents of the water grid it came
    // from, never by the object's address.
    struct Kept {
        bool flat = true;
        XXH64_hash_t water_hash = 0;
        std::shared_ptr<const std::vector<uint8_t>> dist;
    };
    static Kept kept;
    const auto& water = t.water();
    // A flat terrain does not look at its water grid. The flat flag is compared along with the
    // hash, so a grid that happened to hash to 0 would not be taken for a flat map.
    const XXH64_hash_t h = t.flat() ? 0 : XXH3_64bits(water.data(), water.size());
    if (kept.dist && kept.flat == t.flat() && kept.water_hash == h) return kept.dist;
    std::vector<uint8_t> dist;
    if (t.flat()) {
        dist.assign(static_cast<size_t>(CityTerrain::SIDE) * CityTerrain::SIDE,
                    static_cast<uint8_t>(WET_REACH));
    } else {
        dist = water_distance_of(water, CityTerrain::CELL_SIDE);
    }
    // Replaces the single kept entry. Callers still holding the old vector keep it alive and
    // unchanged through their shared pointer.
    kept = Kept{t.flat(), h, std::make_shared<const std::vector<uint8_t>>(std::move(dist))};
    return kept.dist;
}

// --- opening view -----------------------------------------------------------

CityLook::Pose CityLook::start_view(const CityTerrain& t, const Pose& fallback) {
    if (t.flat()) return fallback;
    StartGround g;
    // These lambdas hold t by reference, which is enough because they are used only during the
    // call below.
    g.is_water = [&t](double x, double y) { return t.is_water(x, y); };
    g.height = [&t](double x, double y) { return t.height_at(x, y); };
    g.forest = [&t](double x, double y) {
        return static_cast<double>(t.resource_at(CityTerrain::FOREST, x, y));
    };
    return start_view(g, fallback);
}

CityLook::Pose CityLook::start_view(const StartGround& g, const Pose& fallback) {
    // Calling an empty std::function throws, so all three are checked before the search.
    if (!g.is_water || !g.height || !g.forest) return fallback;
    constexpr int DIRECTIONS = 16;
    constexpr double STEP = 40.0;
    const int steps = static_cast<int>(START_REACH / STEP);  // 40 m .. 920 m
    bool found = false;
    double best_score = -std::numeric_limits<double>::infinity();
    double best_dx = 0.0, best_dy = 0.0, best_water = 0.0;
    // Walks out from the centre along 16 rays, 22.5 degrees apart, until each meets water or runs
    // out of steps. k = 0 points along plan x and k = 4 along plan y.
    for (int k = 0; k < DIRECTIONS; ++k) {
        const double a = 2.0 * std::numbers::pi * k / DIRECTIONS;
        const double dx = std::cos(a), dy = std::sin(a);
        double forest = 0.0;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        double water_d = -1.0;
        for (int s = 1; s <= steps; ++s) {
            const double r = STEP * s;
            const double x = dx * r, y = dy * r;
            if (g.is_water(x, y)) {
                water_d = r;
                break;
            }
            forest += g.forest(x, y) / 255.0;
            const double h = g.height(x, y);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        // A ray that found no water cannot win, whatever forest or hills it crossed.
        if (water_d < 0.0) continue;
        // Water at the first step leaves no dry range: its term is 0.
        const double range = hi >= lo ? std::clamp(hi - lo, 0.0, 30.0) : 0.0;
        // Near water, forest on the way and varied height raise the score. Water at 400 m behind
        // nine dry steps with a forest sum of 4.5 and a 20 m range scores -4 + 2.25 + 2 = 0.25.
        const double score = -water_d / 100.0 + 0.5 * forest + 0.1 * range;
        // A tie keeps the earlier direction, so the same ground gives the same view.
        if (!found || score > best_score) {
            found = true;
            best_score = score;
            best_dx = dx;
            best_dy = dy;
            best_water = water_d;
        }
    }
    if (!found) return fallback;
    Pose p = fallback;
    // Places the pose 60 % of the way to the water. For water at 400 m that is 240 m from the
    // centre, with a distance of 300 m; water at 920 m would ask for 690 m and is held at 650 m.
    const double fx = best_dx * 0.6 * best_water, fy = best_dy * 0.6 * best_water;
    p.x = fx;
    // Plan y runs north while world z runs south.
    p.z = -fy;
    p.dist = std::clamp(0.75 * best_water, 260.0, 650.0);
    p.pitch = START_PITCH;
    // Looking along the world direction (gx, gz) = (dx, -dy).
    p.yaw = std::atan2(-best_dx, best_dy);
    return p;
}

}  // namespace quarrow
