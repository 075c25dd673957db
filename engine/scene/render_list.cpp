/*
 * Turns the scene tree into one frame's draw lists. The build step sets up the camera, then a
 * recursive walk composes transforms downward and sends surfaces, lights and the environment into
 * the list through one shared gathering state. The walk collects shadow casters apart from the
 * camera-culled surfaces, because the shadow boxes can only be fitted once the lights are known.
 * The casters are then culled against those boxes, and the visible surfaces are sorted last.
 */
#include "engine/scene/render_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/frustum.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/world_environment.hpp"

namespace engine {

namespace {

// State carried through the whole walk. It refers to the list being filled, so results land there
// directly and must not outlive it.
struct Gather {
    RenderList& out;
    Frustum view_frustum;
    bool want_shadows;
    std::vector<DrawItem>& shadow_candidates;
    const WorldEnvironment* env = nullptr;
};

// A non-null node_box, in the node's local space, stands in for the box of each surface, so all
// surfaces of an instanced mesh are culled and measured by the same box. Otherwise each surface
// uses its own box, grown by margin.
void add_surfaces(Gather& g, const Mesh& mesh, const Transform3D& global, const Aabb* node_box,
                  float margin, const InstancedMesh* instanced, int instances, ShadowCasting cast) {
    const glm::mat4 model = global.to_mat4();
    for (std::size_t i = 0; i < mesh.surface_count(); ++i) {
        const Surface& s = mesh.surface(i);
        DrawItem item;
        item.mesh = &mesh;
        item.surface_index = i;
        item.instanced = instanced;
        item.model = model;
        item.instances = instances;
        item.world_box = (node_box != nullptr ? *node_box : s.aabb.grown(margin)).transformed(global);
        item.distance = glm::length(item.world_box.center() - g.out.camera_position);
        const bool translucent = s.material.is_translucent();
        // Collected before the camera test, since an object outside the view can still throw a
        // shadow into it. Translucent surfaces cast none.
        if (cast != ShadowCasting::Off && g.want_shadows && !translucent) {
            g.shadow_candidates.push_back(item);
        }
        // Comes after the candidate step, so the surface still casts, and before the cull, so it
        // is not counted in culled.
        if (cast == ShadowCasting::ShadowsOnly) continue;
        if (!g.view_frustum.intersects(item.world_box)) {
            ++g.out.culled;
            continue;
        }
        (translucent ? g.out.translucent : g.out.opaque).push_back(item);
    }
}

// Depth first, parents before children. A hidden node ends the walk for its whole subtree, lights
// and environments included. A node that is not a Node3D hands its parent's transform on
// unchanged.
void visit(Gather& g, const Node& node, const Transform3D& parent_global) {
    if (!node.visible()) return;
    Transform3D global = parent_global;
    if (auto* n3 = dynamic_cast<const Node3D*>(&node)) {
        global = parent_global * n3->transform();
        if (auto* mi = dynamic_cast<const MeshInstance*>(&node)) {
            if (mi->mesh()) {
                add_surfaces(g, *mi->mesh(), global, nullptr, mi->cull_margin, nullptr, 1,
                             mi->cast_shadow);
            }
        } else if (auto* im = dynamic_cast<const InstancedMesh*>(&node)) {
            const int drawn = im->drawn_count();
            if (im->mesh() && drawn > 0) {
                const Aabb box = im->cull_box();
                add_surfaces(g, *im->mesh(), global, &box, 0.0f, im, drawn, im->cast_shadow);
            }
        } else if (auto* light = dynamic_cast<const DirectionalLight*>(&node)) {
            // Lights past the fourth in tree order are dropped, so they can neither light the
            // scene nor be picked to cast the shadow map.
            if (g.out.lights.size() < RenderList::MAX_LIGHTS) {
                LightItem l;
                l.light = light;
                // The light shines along its local -Z axis. A basis scaled to zero has no
                // direction to normalise, so it falls back to straight down.
                const glm::vec3 d = -global.basis[2];
                const float len = glm::length(d);
                l.direction = len > 0.0f ? d / len : glm::vec3(0.0f, -1.0f, 0.0f);
                l.color = light->color;
                l.energy = light->energy;
                g.out.lights.push_back(l);
            }
        }
    } else if (auto* we = dynamic_cast<const WorldEnvironment*>(&node)) {
        // The first visible node in tree order that holds an environment wins; later ones are
        // ignored.
        if (g.env == nullptr && we->environment()) g.env = we;
    }
    for (const auto& c : node.children()) visit(g, *c, global);
}

}  // namespace

// Encloses the view slice in a sphere and the sphere in a square light-space box. A sphere keeps
// its size when the camera turns, so the texel size stays constant too.
ShadowView ShadowView::fit(const glm::mat4& camera_world, float fov_deg, float aspect, float near,
                           float distance, const glm::vec3& light_direction, int map_size) {
    ShadowView sv;
    const float t = std::tan(glm::radians(fov_deg) * 0.5f);
    const float a = aspect > 0.0f ? aspect : 1.0f;
    std::array<glm::vec3, 8> corners;
    // The far depth is at least one metre past near, so the slice keeps some depth even when
    // distance is smaller than near.
    const float depths[2] = {near, std::max(distance, near + 1.0f)};
    for (int k = 0; k < 2; ++k) {
        const float d = depths[k];
        // Bit 0 of c picks left or right, bit 1 bottom or top. With a 90 degree fov t is 1, so at
        // depth 10 and aspect 2 the corners lie at x = ±20, y = ±10.
        for (int c = 0; c < 4; ++c) {
            const glm::vec3 local((c & 1 ? 1.0f : -1.0f) * t * a * d, (c & 2 ? 1.0f : -1.0f) * t * d,
                                  -d);
            corners[static_cast<std::size_t>(k * 4 + c)] =
                glm::vec3(camera_world * glm::vec4(local, 1.0f));
        }
    }
    glm::vec3 center(0.0f);
    for (const glm::vec3& c : corners) center += c;
    center /= 8.0f;
    float radius = 0.0f;
    for (const glm::vec3& c : corners) radius = std::max(radius, glm::length(c - center));
    radius = std::ceil(radius);  // changes only with the view's shape, not its place

    glm::vec3 dir = light_direction;
    const float len = glm::length(dir);
    dir = len > 0.0f ? dir / len : glm::vec3(0.0f, -1.0f, 0.0f);
    // An up vector parallel to dir would leave lookAt without a sideways axis, so a nearly
    // vertical light uses Z instead.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0, 1, 0);
    // A rotation only: the light looks along dir from the world origin.
    const glm::mat4 rot = glm::lookAt(glm::vec3(0.0f), dir, up);
    glm::vec3 c_ls = glm::vec3(rot * glm::vec4(center, 1.0f));
    const int size = std::max(16, map_size);
    sv.texel_world = 2.0f * radius / static_cast<float>(size);
    // Moves the box in whole-texel steps: with texels of 0.5, a centre at 3.7 becomes 3.5 and
    // stays there until it reaches 4.0. Rounding happens in light space because the texel grid is
    // aligned there.
    c_ls.x = std::floor(c_ls.x / sv.texel_world) * sv.texel_world;
    c_ls.y = std::floor(c_ls.y / sv.texel_world) * sv.texel_world;
    // Casters up to this far toward the light still reach the view.
    const float reach = std::max(radius, 300.0f);
    // With c_ls.z = -50, radius 100 and reach 300, z_near is -350 and z_far 150, a depth range of
    // 500. A negative near plane is fine in an orthographic projection.
    const float z_near = -(c_ls.z + radius + reach);  // light space looks along -z
    const float z_far = -(c_ls.z - radius);
    sv.view = rot;
    sv.projection = glm::ortho(c_ls.x - radius, c_ls.x + radius, c_ls.y - radius, c_ls.y + radius,
                               z_near, z_far);
    sv.depth_range = z_far - z_near;
    sv.enabled = true;
    return sv;
}

// Leaves the camera matrices, position and near and far as they were, so those are meaningful only
// while has_camera is true.
void RenderList::clear() {
    has_camera = false;
    opaque.clear();
    translucent.clear();
    shadow_casters.clear();
    shadow_casters_far.clear();
    shadow_far = ShadowView{};
    shadow_split = 0.0f;
    lights.clear();
    environment = Environment{};
    has_environment = false;
    shadow = ShadowView{};
    culled = 0;
}

// Without a camera the walk is skipped, so the surface, light and caster lists stay empty and the
// environment stays at its default.
void RenderList::build(const SceneTree& tree, glm::vec2 viewport) {
    clear();
    const Camera* cam = tree.camera();
    const float aspect = viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
    glm::mat4 cam_world(1.0f);
    if (cam != nullptr) {
        has_camera = true;
        const Transform3D g = cam->global_transform();
        cam_world = g.to_mat4();
        view = g.inverse().to_mat4();
        projection = cam->projection(aspect);
        camera_position = g.origin;
        near = cam->near;
        far = cam->far;
    }
    const RenderSettings& rs = tree.render_settings();
    std::vector<DrawItem>& candidates = shadow_candidates;
    candidates.clear();
    // The frustum is taken from projection * view, so both must be set before this line.
    Gather g{*this, Frustum::from_matrix(projection * view), has_camera && rs.shadows, candidates};
    if (has_camera) visit(g, tree.root(), Transform3D{});
    if (g.env != nullptr) {
        environment = *g.env->environment();
        has_environment = true;
    }

    // The first light with shadow on casts the map.
    for (std::size_t i = 0; i < lights.size() && g.want_shadows; ++i) {
        const DirectionalLight* l = lights[i].light;
        if (!l->shadow) continue;
        // A shadow distance of zero or less means the camera's far plane, which also caps larger
        // values.
        const float dist = std::min(l->shadow_max_distance > 0.0f ? l->shadow_max_distance : far, far);
        if (l->shadow_splits >= 2) {
            // Two slices side by side in the atlas, each a square half as wide.
            const int half = std::max(16, rs.shadow_map_size / 2);
            const float share = std::clamp(l->shadow_split_share, 0.05f, 0.95f);
            // With near 0.5, dist 200 and share 0.25 the slices are 0.5 to 50 and 50 to 200. The
            // near slice is kept at least one metre deep.
            shadow_split = std::max(near + 1.0f, dist * share);
            shadow = ShadowView::fit(cam_world, cam->fov, aspect, near, shadow_split, lights[i].direction, half);
            shadow_far = ShadowView::fit(cam_world, cam->fov, aspect, shadow_split, dist, lights[i].direction, half);
            shadow_far.light_index = static_cast<int>(i);
        } else {
            shadow = ShadowView::fit(cam_world, cam->fov, aspect, near, dist, lights[i].direction,
                                     rs.shadow_map_size);
        }
        shadow.light_index = static_cast<int>(i);
        break;
    }
    // A view that was not fitted is still disabled after clear, so its caster list stays empty.
    // With two slices an item may land in both lists.
    auto cull_casters = [&candidates](const ShadowView& sv, std::vector<DrawItem>& out) {
        if (!sv.enabled) return;
        const Frustum sf = Frustum::from_matrix(sv.projection * sv.view);
        for (const DrawItem& item : candidates) {
            if (sf.intersects(item.world_box)) out.push_back(item);
        }
    };
    cull_casters(shadow, shadow_casters);
    cull_casters(shadow_far, shadow_casters_far);

    // Grouping equal shaders and meshes lets neighbouring draws share state. Ids start at 1, so
    // surfaces without a shader use 0 and come first; the stable sort keeps tree order among
    // equals.
    std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        const Shader* sa = a.surface().material.shader.get();
        const Shader* sb = b.surface().material.shader.get();
        const std::uint64_t ia = sa != nullptr ? sa->id() : 0;
        const std::uint64_t ib = sb != nullptr ? sb->id() : 0;
        if (ia != ib) return ia < ib;
        return a.mesh->id() < b.mesh->id();
    });
    // Blending needs far surfaces drawn before near ones; the material's order overrides distance.
    std::stable_sort(translucent.begin(), translucent.end(), [](const DrawItem& a, const DrawItem& b) {
        const int oa = a.surface().material.order;
        const int ob = b.surface().material.order;
        if (oa != ob) return oa < ob;
        return a.distance > b.distance;
    });
}

}  // namespace engine
