/*
 * Shows round badges above buildings that have lacked a utility for some time. problems() picks
 * the buildings and the icon for each, instances() places them in the world, and fill() packs the
 * result into the buffer of an instanced mesh made by multimesh(). The quad and the icon atlas are
 * built once and shared. An icon's cell number travels in the alpha of the instance colour, so
 * colour() and the shader have to agree on how it is coded.
 */
#include "app/city/view/city_problem_icons.hpp"

#include <algorithm>

#include "app/city/city.hpp"
#include "app/ui/ui_icons.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/shader.hpp"
#include "engine/scene/ui/svg_rasterizer.hpp"

namespace quarrow {

namespace {

// Places the quad's corners in view space around the instance's origin, so
// that the badge faces the camera and grows with its distance; cuts it round
// and lays the icon of the cell that the colour's alpha carries over it.
const engine::Shader::Code BADGE_CODE{
    R"(
uniform sampler2D atlas;
uniform float cells;
uniform float code;
)",
    R"(
void vertex() {
    mat4 model_view = VIEW_MATRIX * MODEL_MATRIX;
    vec4 origin = model_view * vec4(0.0, 0.0, 0.0, 1.0);
    float s = clamp(0.04 * -origin.z, 3.0, 80.0);
    vec4 corner = origin + vec4(VERTEX.x * s, VERTEX.y * s, 0.0, 0.0);
    VERTEX = (inverse(model_view) * corner).xyz;
}
)",
    R"(
void fragment() {
    vec2 p = 2.0 * UV - 1.0;
    float r = length(p);
    if (r > 1.0) discard;
    float cell = floor(COLOR.a * code);
    vec2 q = (UV - 0.5) / 0.62 + 0.5;
    float inside = step(0.0, q.x) * step(q.x, 1.0) * step(0.0, q.y) * step(q.y, 1.0);
    float g = inside * texture(atlas, vec2((cell + clamp(q.x, 0.0, 1.0)) / cells, clamp(q.y, 0.0, 1.0))).a;
    float rim = smoothstep(0.82, 0.88, r);
    ALBEDO = srgb_to_linear(mix(COLOR.rgb, vec3(1.0), max(g, rim)));
    ALPHA = 1.0;
}
)"};

}  // namespace

// A building gets a single badge: when it lacks several utilities, the one that comes first in
// ORDER wins. The result is -1 if none of ORDER is lacking.
int CityProblemIcons::icon_for(UtilitySet lacks) {
    for (int cell = 0; cell < CELLS; ++cell)
        if (lacks.has(ORDER[static_cast<std::size_t>(cell)])) return cell;
    return -1;
}

std::vector<CityProblemIcons::Problem> CityProblemIcons::problems(const City& city) {
    std::vector<Problem> out;
    const CityDecline& decline = city.decline;
    for (const auto& [building, bits] : decline.missing_bits) {
        // Tested before anything is added, so the list never exceeds MAX_ICONS. Buildings later in
        // the order of missing_bits are then left out, however long they have been lacking.
        if (out.size() >= MAX_ICONS) break;
        const std::int64_t ticks = decline.missing_for(building);
        // A lack shorter than SHOW_TICKS shows no badge; from WARN_TICKS on the badge is marked as
        // warned, which turns it from amber to red.
        if (ticks < SHOW_TICKS) continue;
        const int cell = icon_for(bits);
        if (cell < 0) continue;
        out.push_back({building, cell, ticks >= CityDecline::WARN_TICKS});
    }
    return out;
}

std::vector<CityProblemIcons::Instance> CityProblemIcons::instances(const City& city) {
    std::vector<Instance> out;
    const CityBuildings& b = city.buildings;
    for (const Problem& p : problems(city)) {
        const std::int32_t row = b.row(p.building);
        // A building without a row has no centre or height to read, so the result can be shorter
        // than the list of problems.
        if (row < 0) continue;
        const auto r = static_cast<std::size_t>(row);
        const glm::dvec2 c(b.centre[r]);
        // Ground height at the centre, plus the building's own height, plus a gap: ground at 12 m
        // under a 20 m building puts the badge at 32 m + LIFT.
        const double h = city.terrain.height_at(c) + b.height[r] + LIFT;
        out.push_back({engine::Transform3D::translation(
                           glm::vec3(static_cast<float>(c.x), static_cast<float>(h), static_cast<float>(-c.y))),
                       colour(p.cell, p.warned)});
    }
    return out;
}

void CityProblemIcons::fill(engine::InstancedMesh& mm, const City& city) {
    const std::vector<Instance> list = instances(city);
    // Colours must be on before stride() is read, because every record below has four colour
    // floats behind its transform.
    if (!mm.use_colors()) mm.set_use_colors(true);
    // One block for all instances; record i starts at i * stride. With no problems the block is
    // empty, and assigning it clears the old badges.
    std::vector<float> records(list.size() * mm.stride());
    for (std::size_t i = 0; i < list.size(); ++i) {
        float* at = records.data() + i * mm.stride();
        list[i].transform.write_rows(std::span<float, engine::InstancedMesh::TRANSFORM_FLOATS>(
            at, engine::InstancedMesh::TRANSFORM_FLOATS));
        std::copy_n(&list[i].colour[0], 4, at + engine::InstancedMesh::TRANSFORM_FLOATS);
    }
    mm.assign_buffer(records);
    mm.set_visible_instance_count(-1);
}

// Prepares the mesh, colours and culling but adds no instances; those come from fill().
std::unique_ptr<engine::InstancedMesh> CityProblemIcons::multimesh() {
    auto mm = std::make_unique<engine::InstancedMesh>("Problems");
    mm->set_use_colors(true);
    mm->set_mesh(badge_model());
    mm->cast_shadow = engine::ShadowCasting::Off;
    // The shader grows a badge up to MAX_SIZE across around its origin.
    mm->cull_margin = MAX_SIZE;
    return mm;
}

std::shared_ptr<const engine::Mesh> CityProblemIcons::badge_model() {
    static const std::shared_ptr<const engine::Mesh> mesh = [] {
        engine::Surface s;
        // Two triangles over the unit square in the plane z = 0, uv (0, 0) at
        // the top left as the atlas's rows run.
        const glm::vec3 tl(-0.5f, 0.5f, 0.0f), tr(0.5f, 0.5f, 0.0f), br(0.5f, -0.5f, 0.0f), bl(-0.5f, -0.5f, 0.0f);
        // The corners only give the shape: the vertex stage rebuilds their positions in view space
        // from x and y, so the quad has to stay centred on its origin.
        s.positions = {tl, bl, br, tl, br, tr};
        s.uvs = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
        s.normals.assign(6, glm::vec3(0.0f, 0.0f, 1.0f));
        s.material = material();
        auto m = engine::Mesh::create();
        m->add_surface(std::move(s));
        return m;
    }();
    return mesh;
}

// Returns a new material on each call, while the shader and the atlas behind it are created once
// and shared.
engine::Material CityProblemIcons::material() {
    static const std::shared_ptr<const engine::Shader> shader = engine::Shader::create("problem_badge", BADGE_CODE);
    engine::Material m;
    m.shading = engine::Material::Shading::Unlit;
    m.cull = engine::Material::Cull::Disabled;
    // Drawn after the opaque scene and over it: no depth test, fully opaque.
    m.blend = engine::Material::Blend::Alpha;
    m.order = 100;
    m.depth_test = false;
    m.depth_write = false;
    m.fog = false;
    m.shader = shader;
    m.set_uniform("atlas", atlas());
    // cells and code must come from the same constants that atlas() and colour() use, or the
    // shader would cut the wrong part of the strip.
    m.set_uniform("cells", static_cast<float>(CELLS));
    m.set_uniform("code", CELLS_CODE);
    return m;
}

// The side of a square atlas cell in pixels. atlas() rasterises at the same SCALE, so an icon UNIT
// units wide fills its cell.
int CityProblemIcons::cell_px() { return static_cast<int>(static_cast<float>(UiIcons::UNIT) * UiIcons::SCALE); }

std::shared_ptr<const engine::Texture> CityProblemIcons::atlas() {
    static const std::shared_ptr<const engine::Texture> tex = [] {
        const int px = cell_px();
        // One row of CELLS squares, in the order of ICONS, so that cell n begins at pixel n * px.
        engine::Image img(px * CELLS, px);
        for (int cell = 0; cell < CELLS; ++cell) {
            const auto icon = engine::ui::SvgRasterizer::rasterize(
                UiIcons::svg(ICONS[static_cast<std::size_t>(cell)]), UiIcons::SCALE);
            if (!icon) continue;  // the cell stays clear
            // Bounded by both the cell and the icon: a larger icon is cropped and does not spill
            // into the next cell, a smaller one leaves the rest as it was.
            for (int y = 0; y < std::min(px, icon->height); ++y)
                for (int x = 0; x < std::min(px, icon->width); ++x) img.set(cell * px + x, y, icon->at(x, y));
        }
        auto t = engine::Texture::from_image(img);
        t->mipmaps = true;
        return std::shared_ptr<const engine::Texture>(std::move(t));
    }();
    return tex;
}

CityProblemIcons::Color CityProblemIcons::colour(int cell, bool warned) {
    Color c = warned ? RED : AMBER;
    // Half a step is added so that the value sits mid-range and small rounding cannot change the
    // cell. Cell 2 is stored as 2.5 / CELLS_CODE; the shader multiplies by the same number and
    // takes the floor of 2.5, which is 2.
    c.a = (static_cast<float>(cell) + 0.5f) / CELLS_CODE;
    return c;
}

CityProblemIcons::Warning CityProblemIcons::warning(int cell) {
    // The case numbers are the cell indices that icon_for() returns, so a change to the order of
    // ORDER has to be made here and in ICONS as well. Any other number, -1 included, gives two
    // empty texts.
    switch (cell) {
        case 0:
            return {"No power",
                    "Some buildings have had no power for a month. Join them to a power plant with power lines, or "
                    "people will leave."};
        case 1:
            return {"No water",
                    "Some buildings have had no water for a month. Lay water pipes from a water pump to them, or "
                    "people will leave."};
        case 2:
            return {"No sewage",
                    "Some buildings have had no sewage for a month. Join their pipes to a sewage outflow, or people "
                    "will leave."};
        case 3:
            return {"Garbage piling up",
                    "Some buildings have had no garbage collection for a month. Build a landfill near them, or "
                    "people will leave."};
        default:
            return {"", ""};
    }
}

}  // namespace quarrow
