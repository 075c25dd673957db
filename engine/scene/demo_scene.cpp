/*
 * Builds a small scene tree in code: helpers turn corner points into coloured triangles, and
 * build() wraps those in meshes, hangs them under one root and adds sun, environment and camera.
 * Geometry goes from box() through quad() to tri(), which alone settles the winding, so the
 * callers only have to supply the right normal. The caller owns the returned root; Parts only
 * gives direct access to what was built.
 */
#include "engine/scene/demo_scene.hpp"

#include <array>

#include <glm/geometric.hpp>

#include "engine/scene/camera.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/mesh_instance.hpp"
#include "engine/scene/shader_globals.hpp"
#include "engine/scene/world_environment.hpp"

namespace engine {

namespace {

// Appends one triangle facing along n, with the game's clockwise fronts
// (cross(b - a, c - a) points against the normal).
void tri(Surface& s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n, glm::vec4 col) {
    // A positive dot product means counter-clockwise seen from the normal's side, so two corners
    // trade places. For the 10 m box, the +z face gives cross (0, 0, 100) against normal (0, 0,
    // 1), so it is swapped; the -z face gives -100 and stays.
    if (glm::dot(glm::cross(b - a, c - a), n) > 0.0f) std::swap(b, c);
    for (const glm::vec3& p : {a, b, c}) {
        s.positions.push_back(p);
        s.normals.push_back(n);
        s.colors.push_back(col);
    }
}

// The corners must run around the outline in either direction, since both triangles share the
// diagonal a to c. Corners given crosswise would overlap instead of filling the quad.
void quad(Surface& s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n, glm::vec4 col) {
    tri(s, a, b, c, n, col);
    tri(s, a, c, d, n, col);
}

// A closed box from lo to hi with outward faces.
void box(Surface& s, glm::vec3 lo, glm::vec3 hi, glm::vec4 col) {
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                            {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                            {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    quad(s, p[0], p[1], p[2], p[3], {0, 0, -1}, col);
    quad(s, p[4], p[5], p[6], p[7], {0, 0, 1}, col);
    quad(s, p[0], p[4], p[7], p[3], {-1, 0, 0}, col);
    quad(s, p[1], p[5], p[6], p[2], {1, 0, 0}, col);
    quad(s, p[3], p[2], p[6], p[7], {0, 1, 0}, col);
    quad(s, p[0], p[1], p[5], p[4], {0, -1, 0}, col);
}

std::shared_ptr<Mesh> surface_mesh(Surface s) {
    auto mesh = Mesh::create();
    mesh->add_surface(std::move(s));
    return mesh;
}

}  // namespace

std::shared_ptr<Shader> DemoScene::map_shader() {
    Shader::Code code;
    code.vertex = "void vertex() { COLOR.rgb = srgb_to_linear(COLOR.rgb); }\n";
    // The weights add up to 1, so grey input keeps its value. Linear red (1, 0, 0) has grey
    // 0.2126, and with map_saturation at 0.5 becomes (0.6063, 0.1063, 0.1063); at 1 the colour is
    // unchanged, at 0 fully grey.
    code.fragment =
        "void fragment() {\n"
        "    float grey = dot(COLOR.rgb, vec3(0.2126, 0.7152, 0.0722));\n"
        "    ALBEDO = mix(vec3(grey), COLOR.rgb, map_saturation);\n"
        "}\n";
    return Shader::create("demo_map", std::move(code));
}

std::unique_ptr<Node> DemoScene::build(Parts* parts) {
    // Declared only once, so building a second scene leaves the current declaration alone.
    if (!ShaderGlobals::is_declared("map_saturation")) ShaderGlobals::declare("map_saturation", 1.0f);
    Parts local;
    // Without a caller's Parts the local one takes the pointers, so the code below needs no null
    // checks. Apart from the environment they are raw pointers into the tree and dangle once the
    // root is destroyed.
    Parts& p = parts != nullptr ? *parts : local;

    auto root = std::make_unique<Node>("Demo");
    p.root = root.get();
    const auto shader = map_shader();
    // Each surface below that uses the map look takes its own copy of this material, all sharing
    // one shader object.
    Material map = Material::lit();
    map.shader = shader;

    {
        Surface s;
        s.material = map;
        const float h = GROUND_HALF;
        quad(s, {-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, {0, 1, 0}, GROUND_COLOR);
        p.ground = root->add<MeshInstance>("Ground");
        p.ground->set_mesh(surface_mesh(std::move(s)));
        p.ground->cast_shadow = ShadowCasting::Off;
    }
    {
        Surface s;
        s.material = map;
        const glm::vec3 half(BOX_SIZE * 0.5f);
        // With its centre at y 5 and half size 5 the box spans y 0 to 10, so it stands exactly on
        // the ground plane.
        box(s, BOX_CENTER - half, BOX_CENTER + half, {0.85f, 0.82f, 0.75f, 1.0f});
        p.box = root->add<MeshInstance>("Box");
        p.box->set_mesh(surface_mesh(std::move(s)));
    }
    {
        Surface s;
        s.material = map;
        const glm::vec3 half(INSTANCE_SIZE * 0.5f);
        // Built around the origin, so each instance's translation is the centre of its box: y 2
        // with half size 2 rests on the ground, and x -18 covers -20 to -16.
        box(s, -half, half, glm::vec4(1.0f));
        p.instances = root->add<InstancedMesh>("Instances");
        p.instances->set_mesh(surface_mesh(std::move(s)));
        p.instances->set_use_colors(true);
        p.instances->set_instance_count(3);
        for (int i = 0; i < 3; ++i) {
            p.instances->set_instance_transform(i, Transform3D::translation(INSTANCE_POSITIONS[i]));
            p.instances->set_instance_color(i, INSTANCE_COLORS[i]);
        }
    }
    {
        Surface s;
        s.material = Material::translucent(1.0f, 1);
        // Lifted off the ground at y 0, because two surfaces in one plane would flicker against
        // each other in the depth test.
        const float y = 0.3f;
        quad(s, {-STRIP_HALF_X, y, STRIP_Z0}, {STRIP_HALF_X, y, STRIP_Z0}, {STRIP_HALF_X, y, STRIP_Z1},
             {-STRIP_HALF_X, y, STRIP_Z1}, {0, 1, 0}, STRIP_COLOR);
        p.strip = root->add<MeshInstance>("Strip");
        p.strip->set_mesh(surface_mesh(std::move(s)));
        p.strip->cast_shadow = ShadowCasting::Off;
    }

    p.sun = root->add<DirectionalLight>("Sun");
    p.sun->color = glm::vec3(1.0f, 0.96f, 0.88f);
    p.sun->energy = 1.0f;
    p.sun->shadow = true;
    p.sun->shadow_max_distance = 200.0f;
    p.sun->shine_along(SUN_DIRECTION);

    p.environment = Environment::create();
    // Same colour as the fog: at density 1 the ground is pure fog colour from 420 m on, so its
    // edge at 1500 m blends into the background.
    p.environment->background = FOG_COLOR;
    p.environment->ambient_color = glm::vec3(0.45f, 0.5f, 0.58f);
    p.environment->ambient_energy = 0.6f;
    p.environment->fog_enabled = true;
    p.environment->fog_color = FOG_COLOR;
    p.environment->fog_density = 1.0f;
    p.environment->fog_depth_begin = FOG_BEGIN;
    p.environment->fog_depth_end = FOG_END;
    root->add<WorldEnvironment>(p.environment)->set_name("Environment");

    p.camera = root->add<Camera>("Camera");
    p.camera->fov = 60.0f;
    p.camera->near = 0.5f;
    p.camera->far = 3000.0f;
    p.camera->set_transform(Transform3D::looking_at(CAMERA_POSITION, CAMERA_TARGET));
    // The root is not in a tree yet, so this request is made ahead of the camera entering one.
    p.camera->make_current();
    return root;
}

}  // namespace engine
