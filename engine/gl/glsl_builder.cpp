/*
 * Assembles complete vertex and fragment sources by joining fixed GLSL blocks with a shader's own
 * text. Each source runs in the order version line, shared prelude, inputs, the shader's common
 * code, its stage code and the engine's main(), since GLSL needs names declared before use. The
 * engine's main() fills globals such as VERTEX or ALBEDO, calls the shader's vertex() or
 * fragment(), and reads the globals back, so a shader changes the result by assigning to them. The
 * uniform and attribute names here are a contract with the code that sets them.
 */
#include "engine/gl/glsl_builder.hpp"

#include "engine/scene/shader.hpp"
#include "engine/scene/shader_globals.hpp"

namespace engine::GlslBuilder {

namespace {

// Seen by both stages: time, the project-wide parameters and colour helpers.
std::string shared_prelude() {
    std::string s = "uniform float TIME;\n";
    // Each project-wide parameter becomes a float uniform under its own name, so the name must be
    // a valid GLSL identifier that clashes with nothing declared later. The list is read when the
    // text is built; a parameter added afterwards is absent from sources already made.
    for (const auto& [name, value] : ShaderGlobals::all()) {
        (void)value;
        s += "uniform float " + name + ";\n";
    }
    // Both helpers compute the linear and the power branch and let mix pick one per channel, so
    // the max() keeps pow away from negative bases. sRGB 0.5 becomes about 0.214 linear. The way
    // back clamps to 0..1 first, so brighter light saturates.
    s += R"(
vec3 srgb_to_linear(vec3 c) {
    vec3 lo = c / 12.92;
    vec3 hi = pow((max(c, vec3(0.0)) + 0.055) / 1.055, vec3(2.4));
    return mix(hi, lo, vec3(lessThan(c, vec3(0.04045))));
}
vec3 linear_to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 lo = c * 12.92;
    vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(hi, lo, vec3(lessThan(c, vec3(0.0031308))));
}
)";
    return s;
}

// The locations are fixed numbers that the vertex array setup has to match: 0 to 3 describe the
// vertex, 4 to 7 the instance. The capitalised globals are plain variables, which is what lets
// vertex() write to them.
const char* VERTEX_INPUTS = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_row0;
layout(location = 5) in vec4 a_row1;
layout(location = 6) in vec4 a_row2;
layout(location = 7) in vec4 a_icolor;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_projection;
uniform vec4 u_albedo;
out vec4 v_color;
out vec3 v_normal;
out vec3 v_world;
out vec2 v_uv;
vec3 VERTEX;
vec3 NORMAL;
vec4 COLOR;
vec2 UV;
vec4 INSTANCE_COLOR;
mat4 MODEL_MATRIX;
mat4 VIEW_MATRIX;
mat4 PROJECTION_MATRIX;
)";

// An instance arrives as three matrix rows, with the translation in each row's w; mat4() takes
// columns, hence the transpose. It applies before u_model. Everything vertex() may change, the
// matrices included, is read only after the call. With scale (2, 1, 1) the cofactor matrix is
// diag(1, 2, 2), which turns normal (1, 1, 0) into (1, 2, 0), still perpendicular to the stretched
// surface. A mirroring transform negates the cofactors, which handed undoes; a normal collapsed to
// zero length falls back to straight up.
const char* VERTEX_MAIN = R"(
void main() {
    mat4 inst = transpose(mat4(a_row0, a_row1, a_row2, vec4(0.0, 0.0, 0.0, 1.0)));
    MODEL_MATRIX = u_model * inst;
    VIEW_MATRIX = u_view;
    PROJECTION_MATRIX = u_projection;
    INSTANCE_COLOR = a_icolor;
    VERTEX = a_position;
    NORMAL = a_normal;
    UV = a_uv;
    COLOR = a_color * a_icolor * u_albedo;
    vertex();
    vec4 world = MODEL_MATRIX * vec4(VERTEX, 1.0);
    // Normals go through the cofactor matrix, right under any scale.
    vec3 c0 = MODEL_MATRIX[0].xyz;
    vec3 c1 = MODEL_MATRIX[1].xyz;
    vec3 c2 = MODEL_MATRIX[2].xyz;
    mat3 cof = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1));
    float handed = dot(c0, cross(c1, c2)) < 0.0 ? -1.0 : 1.0;
    vec3 n = cof * NORMAL * handed;
    float nl = length(n);
    v_normal = nl > 0.0 ? n / nl : vec3(0.0, 1.0, 0.0);
    v_world = world.xyz;
    v_color = COLOR;
    v_uv = UV;
    gl_Position = PROJECTION_MATRIX * VIEW_MATRIX * world;
}
)";

// The light arrays hold 4 entries, the same bound as the loop in FRAGMENT_MAIN; change them
// together. sampler2DShadow carries its own highp because GLES gives that type no default
// precision and header() sets none.
const char* FRAGMENT_INPUTS = R"(
in vec4 v_color;
in vec3 v_normal;
in vec3 v_world;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
uniform int u_lit;
uniform int u_fog_on;
uniform float u_alpha;
uniform vec3 u_camera;
uniform vec3 u_ambient;
uniform int u_light_count;
uniform vec3 u_light_dir[4];
uniform vec3 u_light_color[4];
uniform int u_shadow_light;
uniform highp sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix[2];  // world to the near and far split's 0..1 box
uniform vec4 u_shadow;  // opacity, depth bias, normal offset (m), blur (texels)
uniform vec4 u_shadow_far;  // far split: depth bias, normal offset (m), view depth it starts at, 1 when on
uniform vec4 u_shadow_depth;  // a point's view depth = dot(xyz, point) + w
uniform float u_shadow_share;  // the atlas width one split takes (1 with one split)
uniform vec2 u_shadow_texel;
uniform vec3 u_fog_color;
uniform vec4 u_fog;  // begin, end, density, curve
uniform int u_has_texture;
uniform int u_texture_premultiplied;
uniform sampler2D u_texture;
vec4 COLOR;
vec3 NORMAL;
vec3 WORLD_POSITION;
vec2 UV;
vec3 ALBEDO;
float ALPHA;
)";

// engine_shadow averages nine depth comparisons in a 3 x 3 grid spaced by the blur; points outside
// the split's box count as lit. With a share of 0.5 the far split starts at x = 0.5, and the clamp
// keeps taps inside it. Premultiplied texels are divided by alpha first because srgb_to_linear
// needs straight colour. fragment() runs before lighting, so its NORMAL and ALBEDO are lit.
// Opacity 0.6 in full shadow leaves 0.4 of that light. Fog from 10 to 50 gives 0.5 at distance 30,
// before curve and density; an empty span makes a hard step.
const char* FRAGMENT_MAIN = R"(
float engine_shadow(vec3 world, vec3 n) {
    float depth = dot(u_shadow_depth.xyz, world) + u_shadow_depth.w;
    bool far_split = u_shadow_far.w > 0.5 && depth > u_shadow_far.z;
    vec2 bias = far_split ? u_shadow_far.xy : u_shadow.yz;
    vec4 s = (far_split ? u_shadow_matrix[1] : u_shadow_matrix[0]) * vec4(world + n * bias.y, 1.0);
    float ref = s.z - bias.x;
    // The split's own part of the atlas; the filter stays off its neighbour.
    float left = far_split ? u_shadow_share : 0.0;
    float margin = u_shadow_texel.x * (u_shadow.w + 1.0);
    vec2 at = vec2(left + s.x * u_shadow_share, s.y);
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 p = at + vec2(float(x), float(y)) * u_shadow_texel * u_shadow.w;
            p.x = clamp(p.x, left + margin, left + u_shadow_share - margin);
            lit += textureLod(u_shadow_map, vec3(p, ref), 0.0);
        }
    }
    bool inside = s.x > 0.0 && s.x < 1.0 && s.y > 0.0 && s.y < 1.0 && s.z < 1.0;
    return inside ? lit / 9.0 : 1.0;
}

void main() {
    COLOR = v_color;
    NORMAL = normalize(v_normal);
    if (!gl_FrontFacing) NORMAL = -NORMAL;
    WORLD_POSITION = v_world;
    UV = v_uv;
    vec4 base = COLOR;
    if (u_has_texture != 0) {
        vec4 t = texture(u_texture, UV);
        if (u_texture_premultiplied != 0 && t.a > 0.0) t.rgb /= t.a;
        base *= t;
    }
    ALBEDO = srgb_to_linear(base.rgb);
    ALPHA = base.a;
    fragment();
    vec3 col = ALBEDO;
    if (u_lit != 0) {
        vec3 light = u_ambient;
        // The shadow map is read in uniform control flow.
        float shadowed = u_shadow_light >= 0 ? 1.0 - u_shadow.x * (1.0 - engine_shadow(v_world, NORMAL)) : 1.0;
        for (int i = 0; i < 4; ++i) {
            if (i >= u_light_count) break;
            float d = max(dot(NORMAL, -u_light_dir[i]), 0.0);
            light += u_light_color[i] * d * (i == u_shadow_light ? shadowed : 1.0);
        }
        col *= light;
    }
    if (u_fog_on != 0) {
        float dist = length(v_world - u_camera);
        float span = u_fog.y - u_fog.x;
        float t = span > 0.0 ? clamp((dist - u_fog.x) / span, 0.0, 1.0) : step(u_fog.x, dist);
        if (u_fog.w > 0.0 && u_fog.w != 1.0) t = pow(t, u_fog.w);
        col = mix(col, u_fog_color, clamp(t * u_fog.z, 0.0, 1.0));
    }
    o_color = vec4(linear_to_srgb(col), clamp(ALPHA * u_alpha, 0.0, 1.0));
}
)";

// o_color is left unwritten: the depth the rasteriser produces is the only output with a meaning.
const char* DEPTH_MAIN = R"(
void main() {
    COLOR = v_color;
    NORMAL = normalize(v_normal);
    WORLD_POSITION = v_world;
    UV = v_uv;
    ALBEDO = vec3(1.0);
    ALPHA = 1.0;
}
)";

}  // namespace

// GLSL requires the version line before anything else, so this has to open each source. GLES
// fragment shaders have no default float precision and would not compile without these lines.
std::string header(bool gles) {
    if (gles) {
        return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
               "precision highp sampler2D;\n";
    }
    return "#version 330 core\n";
}

Sources build(const Shader* shader, Pass pass, bool gles) {
    const std::string prelude = shared_prelude();
    // common goes into both stages, so it can rely only on names both declare, such as TIME,
    // COLOR, NORMAL and UV.
    const std::string common = shader != nullptr ? shader->code().common : std::string();
    std::string vertex_code = shader != nullptr ? shader->code().vertex : std::string();
    std::string fragment_code = shader != nullptr ? shader->code().fragment : std::string();
    // main() calls both functions unconditionally, so a missing one gets an empty body; a null
    // shader gets both. The search is on plain text: the definition must be spelled "vertex()"
    // with nothing between the brackets.
    if (vertex_code.find("vertex()") == std::string::npos) vertex_code += "\nvoid vertex() {}\n";
    if (fragment_code.find("fragment()") == std::string::npos) fragment_code += "\nvoid fragment() {}\n";

    Sources out;
    out.vertex = header(gles) + prelude + VERTEX_INPUTS + common + "\n" + vertex_code + VERTEX_MAIN;
    // The shader's vertex code is still in the depth program, so displaced vertices keep their
    // place there, while a discard in fragment() has no effect on depth.
    if (pass == Pass::Depth) {
        // The depth pass runs the vertex stage only; fragment() is not needed.
        out.fragment = header(gles) + prelude + FRAGMENT_INPUTS + common + "\n" + DEPTH_MAIN;
    } else {
        out.fragment =
            header(gles) + prelude + FRAGMENT_INPUTS + common + "\n" + fragment_code + FRAGMENT_MAIN;
    }
    return out;
}

}  // namespace engine::GlslBuilder
