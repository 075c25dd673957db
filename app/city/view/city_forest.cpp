/*
 * Scatters trees over the terrain from its forest bytes, then hides those that stand where the
 * city has built. City signals only set flags or collect rectangles; refresh later regenerates the
 * scatter if asked and passes groups to check, which updates the hidden flags and calls rebuild to
 * pack the remaining records into the instance buffer. apply_lod then draws a leading part of that
 * buffer by camera distance. One index names the same tree in a group's trees, records and hidden
 * lists, so the three must keep the same order and length.
 */
#include "app/city/view/city_forest.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "app/city/city.hpp"
#include "app/city/city_plots.hpp"
#include "app/city/city_terrain.hpp"
#include "app/city/view/city_look.hpp"
#include "engine/core/rng.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/scene_tree.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

using knotwork::Color;

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;
constexpr int CELL_SIDE = CityTerrain::CELL_SIDE;

// First and second colour of each variant, mixed by the tree's own share.
constexpr std::array<std::array<Color, 2>, CityForest::VARIANTS> TINTS{{
    {knotwork::hex(0x4c7d36), knotwork::hex(0x6c9a44)},
    {knotwork::hex(0x35603a), knotwork::hex(0x4b7444)},
    {knotwork::hex(0x6a8f45), knotwork::hex(0x82a352)},
}};
constexpr Color BARK{0.62f, 0.5f, 0.38f, 1.0f};
using knotwork::WHITE;
constexpr Color CONIFER_TOP{0.92f, 0.96f, 0.92f, 1.0f};

// Tiles are numbered row by row, and tile_rect takes the number apart the same way. A group's
// number is this times VARIANTS plus the variant, which is why g / VARIANTS gives back the tile
// elsewhere.
int tile_index(glm::dvec2 p) {
    const CityTerrain::Tile t = CityTerrain::tile_of(p.x, p.y);
    return t.ty * CityTerrain::TILES + t.tx;
}

PlanRect tile_rect(int tile) {
    const int tx = tile % CityTerrain::TILES, ty = tile / CityTerrain::TILES;
    const glm::dvec2 lo = CityTerrain::sample_pos(tx * CityTerrain::CELLS, ty * CityTerrain::CELLS);
    return {lo, lo + glm::dvec2(CityTerrain::TILE)};
}

// Touching edges count as overlap, so a change that lies exactly on a tile border reaches the
// tiles on both sides.
bool overlaps(const PlanRect& a, const PlanRect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

bool inside(const PlanRect& r, glm::dvec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Distance from p to the piece a-b, with the foot of the perpendicular held between the ends. For
// a (0, 0), b (10, 0) and p (13, 4), t is 1.3, clamped to 1, and the distance is 5. A piece of
// zero length is treated as the point a.
double piece_distance(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b) {
    const glm::dvec2 ab = b - a;
    const double len2 = glm::dot(ab, ab);
    const double t = len2 > 0.0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return glm::length(p - (a + ab * t));
}

// A side-cone from a ring of n corners at angle offset `turn` (in steps of
// a corner) to a point on the axis, faces away from the axis.
void cone(knotwork::TrafficMeshBuffer& b, double r, double ring_y, double tip_y, int n, double turn,
          const Color& col) {
    const glm::vec3 tip(0.0f, static_cast<float>(tip_y), 0.0f);
    for (int i = 0; i < n; ++i) {
        auto corner = [&](int k) {
            const double a = TAU * (k + turn) / n;
            return glm::vec3(static_cast<float>(r * std::cos(a)), static_cast<float>(ring_y),
                             static_cast<float>(-r * std::sin(a)));
        };
        const glm::vec3 p = corner(i), q = corner(i + 1);
        glm::vec3 normal = glm::normalize(glm::cross(q - p, tip - p));
        const glm::vec3 out = (p + q) * 0.5f;
        // With the tip below the ring the cross product points toward the axis, so the lower half
        // of a double cone needs this turn. Only the horizontal part is tested, since the vertical
        // part says nothing about inward or outward.
        if (glm::dot(glm::vec3(normal.x, 0.0f, normal.z), glm::vec3(out.x, 0.0f, out.z)) < 0.0f) normal = -normal;
        b.tri(p, q, tip, normal, col);
    }
}

// Two cones set base to base. Both need the same n and turn, or their ring corners at ym would not
// meet and the crown would show gaps.
void double_cone(knotwork::TrafficMeshBuffer& b, double r, double y0, double ym, double y1, int n) {
    cone(b, r, ym, y1, n, 0.5, WHITE);
    cone(b, r, ym, y0, n, 0.5, knotwork::darkened(WHITE, 0.12f));
}

}  // namespace

// The meshes are made once and shared by the groups of a variant; regenerate only hands them to
// new nodes.
CityForest::CityForest() : engine::Node3D("Forest") {
    for (int v = 0; v < VARIANTS; ++v) meshes_[static_cast<std::size_t>(v)] = tree_mesh(v);
}

// ---- the scatter

std::int64_t CityForest::hash(std::int64_t x, std::int64_t y, std::int64_t s) {
    // Unsigned arithmetic keeps the wrap defined for negative coordinates, which record may pass.
    // The mask holds h below 2^31 before the second multiplication, so that product fits in 64
    // bits. Changing a constant here moves the trees of every map.
    const std::uint64_t m = 2147483647u;
    std::uint64_t h = (static_cast<std::uint64_t>(x) * 374761393u + static_cast<std::uint64_t>(y) * 668265263u +
                       static_cast<std::uint64_t>(s) * 2147483647u) &
                      m;
    h = ((h ^ (h >> 13)) * 1274126177u) & m;
    return static_cast<std::int64_t>(h ^ (h >> 16));
}

// Byte 76 is a share of 0.298, below START, and gives 0; byte 147 lies about halfway to FULL and
// gives about a third, because the power thins the middle range; from byte 217 on it is 1.
double CityForest::density(int value) {
    const double f = value / 255.0;
    if (f <= START) return 0.0;
    return std::pow(CityLook::smoothstep(START, FULL, f), DENSE_POW);
}

CityForest::Groups CityForest::spots(const CityTerrain& t) {
    Groups groups;
    if (t.flat()) return groups;
    const auto& res = t.resources();
    // The resource layers lie one after another, each CELL_SIDE squared bytes in rows, so this is
    // where the forest layer starts.
    const std::size_t base = static_cast<std::size_t>(CityTerrain::FOREST) * CELL_SIDE * CELL_SIDE;
    std::array<double, 256> dens{};
    for (int v = 0; v < 256; ++v) dens[static_cast<std::size_t>(v)] = density(v);
    double expected = 0.0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(CELL_SIDE) * CELL_SIDE; ++c)
        expected += dens[res[base + c]] * SLOTS * SLOTS;
    // Scales the densities so that the expected count stays within CAP: 44000 expected trees give
    // 0.5. It bounds the expectation, not the exact count, and is worked out before slots on water
    // are dropped. The inner max avoids dividing by zero on a map without forest.
    const double keep = std::min(1.0, CAP / std::max(expected, 1.0));
    const std::int64_t seed = t.terrain_seed();
    for (int cj = 0; cj < CELL_SIDE; ++cj) {
        for (int ci = 0; ci < CELL_SIDE; ++ci) {
            const double d = dens[res[base + static_cast<std::size_t>(cj) * CELL_SIDE + static_cast<std::size_t>(ci)]] * keep;
            if (d <= 0.0) continue;
            const glm::dvec2 corner = CityTerrain::sample_pos(ci, cj);
            for (int sj = 0; sj < SLOTS; ++sj) {
                for (int si = 0; si < SLOTS; ++si) {
                    // The hash takes the slot's place on the whole map, not in its cell, so a
                    // slot's draw depends only on its place and the seed, never on the order of
                    // the loops.
                    const std::int64_t h = hash(ci * SLOTS + si, cj * SLOTS + sj, seed);
                    // The drawn share stays below 1, so a density of 1 fills the slot for certain;
                    // at 0.25 the low 16 bits must be under 16384.
                    if (static_cast<double>(h & 65535) / 65536.0 >= d) continue;
                    const glm::dvec2 p(corner.x + (si + 0.15 + 0.7 * static_cast<double>((h >> 16) & 255) / 255.0) * SLOT,
                                       corner.y + (sj + 0.15 + 0.7 * static_cast<double>((h >> 24) & 255) / 255.0) * SLOT);
                    if (t.is_water(p.x, p.y)) continue;
                    const double r = static_cast<double>((h >> 8) & 255) / 255.0;
                    // Higher ground favours conifers: the threshold is 0.25 up to 12 m and 0.75
                    // from 35 m. It stays below the bush limit of 0.82, so r above that is a bush
                    // at each height.
                    const double conifer = 0.25 + 0.5 * CityLook::smoothstep(12.0, 35.0, t.height_at(p));
                    const int variant = r < conifer ? CONIFER : (r > 0.82 ? BUSH : BROADLEAF);
                    groups[static_cast<std::size_t>(tile_index(p) * VARIANTS + variant)].push_back(p);
                }
            }
        }
    }
    // The loops above add trees row by row, so without this shuffle a thinned group would lose one
    // side of its tile first. It is seeded by terrain and group to stay repeatable, and the loop
    // does nothing for lists of zero or one tree.
    for (int g = 0; g < GROUPS; ++g) {
        auto& trees = groups[static_cast<std::size_t>(g)];
        engine::Rng rng = engine::Rng::from_values({seed, g, "forest"});
        for (std::size_t i = trees.size(); i-- > 1;) std::swap(trees[i], trees[rng.below(i + 1)]);
    }
    return groups;
}

// One share k, hashed from the position in eighths of a metre, sets size, turn, height and tint,
// so a tree looks the same wherever the shuffle puts it. At k = 0.5 the scale is 0.85 both ways
// and the turn is 3.5 rounds. Seven rounds over the range keep trees of similar size from facing
// alike.
std::array<float, CityForest::STRIDE> CityForest::record(int variant, glm::dvec2 p, double ground) {
    const double k = static_cast<double>(hash(std::lround(p.x * 8.0), std::lround(p.y * 8.0), 91) & 1023) / 1023.0;
    const double s = SCALE_MIN + (SCALE_MAX - SCALE_MIN) * k;
    const double a = k * TAU * 7.0;
    const double sy = s * (0.95 + 0.1 * k);
    const double c = std::cos(a), sn = std::sin(a);
    // Basis columns: x axis (c, 0, -sn) s, y axis (0, sy, 0), z axis (sn, 0, c) s.
    const auto& tint = TINTS[static_cast<std::size_t>(std::clamp(variant, 0, VARIANTS - 1))];
    const Color col = knotwork::mix(tint[0], tint[1], static_cast<float>(k));
    // Three rows of a 3 by 4 transform, each ending in a coordinate of the origin, then the
    // colour. Plan y becomes world -z.
    return {static_cast<float>(c * s),  0.0f, static_cast<float>(sn * s),  static_cast<float>(p.x),
            0.0f, static_cast<float>(sy), 0.0f, static_cast<float>(ground - SINK),
            static_cast<float>(-sn * s), 0.0f, static_cast<float>(c * s),  static_cast<float>(-p.y),
            col.r, col.g, col.b, 1.0f};
}

std::shared_ptr<engine::Mesh> CityForest::tree_mesh(int variant) {
    knotwork::TrafficMeshBuffer b;
    // Each trunk's tip ends inside the crown, above its lowest point, so no gap shows between
    // them. An unknown variant becomes a broadleaf, as it does in triangles.
    switch (variant) {
        case CONIFER:
            cone(b, 0.35, 0.0, 2.2, 3, 0.0, BARK);
            cone(b, 2.3, 1.4, 6.8, 6, 0.0, WHITE);
            cone(b, 1.6, 4.4, 9.6, 6, 0.0, CONIFER_TOP);
            break;
        case BUSH:
            cone(b, 0.25, 0.0, 1.0, 3, 0.0, BARK);
            double_cone(b, 1.7, 0.5, 1.6, 3.6, 5);
            break;
        default:
            cone(b, 0.4, 0.0, 3.0, 3, 0.0, BARK);
            double_cone(b, 2.7, 1.9, 4.0, 7.4, 7);
            break;
    }
    auto mesh = engine::Mesh::create();
    b.commit_to(*mesh, CityLook::map_lit());
    return mesh;
}

// Counted by hand from the cones in tree_mesh, one triangle per ring corner, so a change of corner
// counts there must be repeated here.
int CityForest::triangles(int variant) {
    switch (variant) {
        case CONIFER: return 3 + 6 + 6;
        case BUSH: return 3 + 2 * 5;
        default: return 3 + 2 * 7;
    }
}

// Falls in a straight line from 1 at LOD_NEAR to LOD_MIN at LOD_FAR and stays level outside: at
// 2100 m, halfway, it is 0.6.
double CityForest::lod_fraction(double distance) {
    const double t = std::clamp((distance - LOD_NEAR) / (LOD_FAR - LOD_NEAR), 0.0, 1.0);
    return 1.0 + (LOD_MIN - 1.0) * t;
}

// ---- following the city

void CityForest::bind(City& city) {
    // Dropping the old connections first stops a previously bound city from triggering refreshes.
    // The city is held by plain pointer, so it must outlive its use here.
    links_.clear();
    city_ = &city;
    links_.push_back(city.terrain_changed.connect_scoped([this] {
        // A regeneration needs the full check with it: regenerate leaves the nodes hidden and
        // their buffers empty, and only the check fills them.
        regen_ = true;
        full_check_ = true;
        refresh_due_.mark();
    }));
    links_.push_back(city.changed.connect_scoped([this] { on_roads(); }));
    links_.push_back(city.zones_changed.connect_scoped([this] { on_zones(); }));
    regen_ = true;
    full_check_ = true;
    refresh();
}

void CityForest::on_roads() {
    // Without plots, or when they were all redone, there is no list of changed places to go by, so
    // the whole map is checked.
    if (!city_->plots || city_->plots->full) {
        full_check_ = true;
    } else {
        rects_.insert(rects_.end(), city_->plots->changed.begin(), city_->plots->changed.end());
    }
    refresh_due_.mark();
}

void CityForest::on_zones() {
    const PlanRect& r = city_->zones_area;
    if (r.empty()) {
        full_check_ = true;
    } else {
        // Grown by half a metre on each side, so trees right at the edge of the zoned area are
        // checked too.
        rects_.push_back({r.min - glm::dvec2(0.5), r.max + glm::dvec2(0.5)});
    }
    refresh_due_.mark();
}

// Compares the old and new boxes by key. A facility that moved counts as one gone and one new, so
// both places are checked. boxes_ must be replaced before the refresh, because covered reads it.
void CityForest::facilities_changed() {
    if (!city_) return;
    std::map<FacilityKey, PlanRect> now = facility_boxes();
    for (const auto& [key, box] : now)
        if (!boxes_.count(key)) rects_.push_back(box);
    for (const auto& [key, box] : boxes_)
        if (!now.count(key)) rects_.push_back(box);
    boxes_ = std::move(now);
    refresh_due_.mark();
}

std::map<CityForest::FacilityKey, PlanRect> CityForest::facility_boxes() const {
    std::map<FacilityKey, PlanRect> out;
    if (!facilities) return out;
    for (const Footprint& f : facilities()) {
        if (!f.centre || !f.front || !f.size) continue;
        const glm::dvec2 centre = *f.centre, front = *f.front, size = *f.size;
        // Starts inside out, so the first corner sets both ends. The result is aligned to the axes
        // and can be larger than a turned footprint: 20 by 20 m at 45 degrees gives about 30.3 m a
        // side with the margin.
        PlanRect box{glm::dvec2(1e300), glm::dvec2(-1e300)};
        for (const glm::dvec2& c : CityPlots::corners(centre, front, size)) {
            box.min = glm::min(box.min, c);
            box.max = glm::max(box.max, c);
        }
        box.min -= glm::dvec2(FACILITY_MARGIN);
        box.max += glm::dvec2(FACILITY_MARGIN);
        // The key holds the exact numbers of the footprint, so the slightest change makes it a
        // different facility, and identical footprints share one entry.
        out[{centre.x, centre.y, front.x, front.y, size.x, size.y}] = box;
    }
    return out;
}

void CityForest::refresh() {
    if (!city_) return;
    // Regeneration comes first because it replaces the trees that the checks below go through.
    if (regen_) {
        regen_ = false;
        regenerate();
    }
    if (full_check_) {
        full_check_ = false;
        // The full check covers the collected rectangles as well, so they are dropped.
        rects_.clear();
        boxes_ = facility_boxes();
        for (int g = 0; g < GROUPS; ++g) check(g, {});
        return;
    }
    if (rects_.empty()) return;
    const std::vector<PlanRect> rects = std::exchange(rects_, {});
    for (int tile = 0; tile < TILE_COUNT; ++tile) {
        const PlanRect square = tile_rect(tile);
        std::vector<PlanRect> here;
        for (const PlanRect& r : rects)
            if (overlaps(r, square)) here.push_back(r);
        // An empty list would tell check to go through the whole group and rebuild it, so
        // untouched tiles must be skipped here.
        if (here.empty()) continue;
        for (int v = 0; v < VARIANTS; ++v) check(tile * VARIANTS + v, here);
    }
}

void CityForest::regenerate() {
    // This removes the old group nodes, so each group's node pointer is stale until the loop sets
    // it. Groups without trees get a node too.
    clear_children();
    const CityTerrain& t = city_->terrain;
    Groups all = spots(t);
    for (int g = 0; g < GROUPS; ++g) {
        Group& group = groups_[static_cast<std::size_t>(g)];
        group.trees = std::move(all[static_cast<std::size_t>(g)]);
        group.records.clear();
        group.records.reserve(group.trees.size());
        const int variant = g % VARIANTS;
        for (const glm::dvec2& p : group.trees) group.records.push_back(record(variant, p, t.height_at(p)));
        group.hidden.assign(group.trees.size(), 0);
        group.shown = 0;
        auto node = std::make_unique<engine::InstancedMesh>("Trees" + std::to_string(g / VARIANTS) + "_" +
                                                            std::to_string(variant));
        node->set_mesh(meshes_[static_cast<std::size_t>(variant)]);
        node->set_use_colors(true);
        node->cast_shadow = engine::ShadowCasting::Off;
        node->set_visible(false);
        group.node = add_child(std::move(node));
    }
    last_camera_.reset();
}

// Tests roads, then zoned plots, then facility boxes. It reads the city's present state, so its
// answer for a tree lasts only until the next change there.
bool CityForest::covered(glm::dvec2 p) const {
    if (!city_) return false;
    bool near_road = false;
    for (const knotwork::SegmentId id : city_->segments_near(p, PLOT_REACH)) {
        const auto& line = city_->segment_line(id);
        // Measured from the centre line: a 10 m wide road keeps trees 5 m plus the pavement plus
        // ROAD_CLEAR away.
        const double clear = city_->segment_width(id) / 2.0 + CityPlots::PAVE + ROAD_CLEAR;
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            const double d = piece_distance(p, line[k], line[k + 1]);
            if (d <= clear) return true;
            // Only noted, not returned, since a later piece or segment may still be close enough
            // to cover p by itself.
            if (d <= PLOT_REACH) near_road = true;
        }
    }
    if (near_road && city_->zone_at(p) != City::NONE && city_->plots && city_->plots->at(p) >= 0) return true;
    for (const auto& [key, box] : boxes_)
        if (inside(box, p)) return true;
    return false;
}

// An empty list means the whole group, which is rebuilt even if no flag changed, as its buffer may
// not have been filled yet. Otherwise trees outside the rectangles keep their flags, and the
// buffer is left alone unless a flag changed.
void CityForest::check(int g, const std::vector<PlanRect>& rects) {
    Group& group = groups_[static_cast<std::size_t>(g)];
    bool changed = false;
    for (std::size_t i = 0; i < group.trees.size(); ++i) {
        const glm::dvec2 p = group.trees[i];
        if (!rects.empty() && std::none_of(rects.begin(), rects.end(), [&](const PlanRect& r) { return inside(r, p); }))
            continue;
        const std::uint8_t hide = covered(p) ? 1 : 0;
        if (hide != group.hidden[i]) {
            group.hidden[i] = hide;
            changed = true;
        }
    }
    if (changed || rects.empty()) rebuild(g);
}

// Skipping hidden trees keeps the shuffled order of the rest, so the start of the buffer remains
// an even sample.
void CityForest::rebuild(int g) {
    Group& group = groups_[static_cast<std::size_t>(g)];
    std::vector<float> buffer;
    buffer.reserve(group.records.size() * STRIDE);
    int shown = 0;
    for (std::size_t i = 0; i < group.records.size(); ++i) {
        if (group.hidden[i]) continue;
        buffer.insert(buffer.end(), group.records[i].begin(), group.records[i].end());
        ++shown;
    }
    group.shown = shown;
    if (group.node) {
        group.node->assign_buffer(buffer);
        group.node->set_visible_instance_count(shown);
        group.node->set_visible(shown > 0);
    }
    // The node now shows its full count; forgetting the camera makes the next apply_lod thin it
    // again even if the view stands still.
    last_camera_.reset();
}

void CityForest::apply_lod(glm::dvec3 camera) {
    // Compared with the position last applied, not with the last frame, so a slow drift still adds
    // up to an update.
    if (last_camera_ && glm::length(camera - *last_camera_) < LOD_MOVE) return;
    last_camera_ = camera;
    for (int g = 0; g < GROUPS; ++g) {
        Group& group = groups_[static_cast<std::size_t>(g)];
        if (!group.node || group.shown == 0) continue;
        const PlanRect square = tile_rect(g / VARIANTS);
        const glm::dvec2 c = (square.min + square.max) * 0.5;
        const double f = lod_fraction(glm::length(camera - glm::dvec3(c.x, 0.0, -c.y)));
        // Rounded down, but a group with uncovered trees keeps at least one: 100 trees at 0.6 draw
        // 60, while 3 at 0.2 would come to none and draw 1.
        const int count = f >= 1.0 ? group.shown
                                   : std::max(1, static_cast<int>(std::floor(group.shown * f)));
        group.node->set_visible_instance_count(count);
    }
}

void CityForest::process(double /*delta*/) {
    if (!tree()) return;
    if (const engine::Camera* camera = tree()->camera())
        apply_lod(glm::dvec3(camera->global_transform().origin));
}

// ---- queries

int CityForest::instance_count() const {
    int n = 0;
    for (const Group& g : groups_) n += g.shown;
    return n;
}

int CityForest::visible_count() const {
    int n = 0;
    for (const Group& g : groups_)
        if (g.node && g.node->visible()) n += g.node->drawn_count();
    return n;
}

int CityForest::triangle_count() const {
    int n = 0;
    for (int g = 0; g < GROUPS; ++g) {
        const Group& group = groups_[static_cast<std::size_t>(g)];
        if (group.node && group.node->visible()) n += group.node->drawn_count() * triangles(g % VARIANTS);
    }
    return n;
}

int CityForest::group_count() const {
    return static_cast<int>(std::count_if(groups_.begin(), groups_.end(), [](const Group& g) { return !g.trees.empty(); }));
}

// Goes by the hidden flags alone, so a tree that distance thinning leaves undrawn still counts. A
// tree exactly at the radius counts too.
bool CityForest::has_tree_near(glm::dvec2 p, double radius) const {
    for (const Group& g : groups_)
        for (std::size_t i = 0; i < g.trees.size(); ++i)
            if (!g.hidden[i] && glm::length(g.trees[i] - p) <= radius) return true;
    return false;
}

// Returns the uncovered trees group by group, including those that thinning does not draw at the
// moment.
std::vector<glm::dvec2> CityForest::drawn_spots() const {
    std::vector<glm::dvec2> out;
    for (const Group& g : groups_)
        for (std::size_t i = 0; i < g.trees.size(); ++i)
            if (!g.hidden[i]) out.push_back(g.trees[i]);
    return out;
}

}  // namespace quarrow
