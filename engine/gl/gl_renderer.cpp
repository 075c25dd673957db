/*
 * Draws a scene tree with OpenGL 3.3 or ES 3.0 into an offscreen frame, which present copies to
 * the window and read_pixels reads back. render builds the render list, draws prepared kinds,
 * fills the shadow map, runs the colour pass over opaque and then translucent items, resolves or
 * scales the result into output and calls the overlay. GPU copies of meshes and instance records
 * are made on first use and refreshed by version. draw_item needs a program from program that
 * set_frame_uniforms has filled for the current pass.
 */
#include "engine/gl/gl_renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/core/log.hpp"
#include "engine/gl/gl_program.hpp"
#include "engine/gl/gl_texture_cache.hpp"
#include "engine/gl/glsl_builder.hpp"
#include "engine/scene/directional_light.hpp"
#include "engine/scene/draw_kind.hpp"
#include "engine/scene/instanced_mesh.hpp"
#include "engine/scene/render_list.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/shader_globals.hpp"
#include "engine/scene/srgb.hpp"

namespace engine {

namespace {

// The first two units belong to the renderer; the samplers of user shaders count up from the
// third, so a shader with two of its own uses units 2 and 3.
constexpr GLuint TEXTURE_UNIT_ALBEDO = 0;
constexpr GLuint TEXTURE_UNIT_SHADOW = 1;
constexpr GLuint TEXTURE_UNIT_USER = 2;

// Signed normalised 10:10:10:2 normal.
std::uint32_t pack_normal(const glm::vec3& n) {
    // Scales to -511..511 and keeps the low ten bits as two's complement: 1 becomes 0x1ff and -1
    // becomes -511, stored as 0x201. NaN and infinities turn into 0 first, as rounding them to an
    // integer has no dependable result. The top two bits, the w of the attribute, stay 0.
    auto q = [](float v) {
        const float c = std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(c * 511.0f)) & 0x3ff);
    };
    return q(n.x) | (q(n.y) << 10) | (q(n.z) << 20);
}

std::uint32_t pack_color(const glm::vec4& c) {
    // Red goes into the lowest byte, so on a little-endian machine the bytes lie in r, g, b, a
    // order, as the four-byte attribute in setup_surface_attributes reads them. 0.5 becomes 127.5
    // and rounds to 128; values outside 0..1 are clamped.
    auto q = [](float v) {
        const float x = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::lround(x * 255.0f));
    };
    return q(c.r) | (q(c.g) << 8) | (q(c.b) << 16) | (q(c.a) << 24);
}

// One surface's vertices as an interleaved, unindexed triangle list: 12 bytes of position, 4 of
// packed normal, 4 of colour and, with has_uv, 8 of uv, which gives strides of 20 or 28 bytes.
// bytes feeds the video memory figure.
struct SurfaceGpu {
    GLuint vbo = 0;
    GLuint vao = 0;  // for single draws (instance attributes off)
    GLsizei vertices = 0;
    bool has_uv = false;
    std::size_t bytes = 0;
};

struct MeshGpu {
    std::uint64_t version = 0;
    std::vector<SurfaceGpu> surfaces;
    std::uint64_t last_frame = 0;
};

// Instance records of one node together with vertex arrays that join them to a mesh's surfaces.
// Those arrays refer to the mesh's buffers, so mesh_id and mesh_version record which build of the
// mesh they were made for, and colors which record layout.
struct InstanceGpu {
    std::weak_ptr<void> owner;
    GLuint vbo = 0;
    std::size_t capacity = 0;  // bytes
    std::uint64_t version = 0;
    int uploaded = -1;         // records uploaded at that version
    bool colors = false;
    std::uint64_t mesh_id = 0;
    std::uint64_t mesh_version = 0;
    std::vector<GLuint> vaos;  // per surface
    std::uint64_t last_frame = 0;
};

// A uniform declared by a user shader, filled from the material by name in bind_material. unit is
// set for 2D samplers and stays fixed for the program's lifetime.
struct UserUniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    GLint unit = -1;  // samplers
};

// A built program with its uniform locations. A location of -1 means that the linked program has
// no such active uniform; GL ignores writes to it, so the setters need no checks. A failed build
// stays in the cache with ok false.
struct Program {
    GLuint id = 0;
    bool ok = false;
    std::uint64_t pass = 0;  // the pass whose shared uniforms are set
    GLint model = -1, view = -1, projection = -1, albedo = -1, time = -1;
    GLint lit = -1, fog_on = -1, alpha = -1, camera = -1, ambient = -1;
    GLint light_count = -1, light_dir = -1, light_color = -1;
    GLint shadow_light = -1, shadow_map = -1, shadow_matrix = -1, shadow = -1, shadow_texel = -1;
    GLint shadow_far = -1, shadow_depth = -1, shadow_share = -1;
    GLint fog_color = -1, fog = -1, has_texture = -1, texture_premul = -1, texture = -1;
    std::vector<std::pair<std::string, GLint>> globals;
    std::vector<UserUniform> user;
};

// A framebuffer with one colour attachment, either a texture or a renderbuffer, and a
// depth-stencil renderbuffer. fbo == 0 means not made; bytes is an estimate from the formats and
// the sample count.
struct Target {
    GLuint fbo = 0;
    GLuint color_tex = 0;
    GLuint color_rb = 0;
    GLuint depth_rb = 0;
    glm::ivec2 size{0};
    int samples = 0;
    std::size_t bytes = 0;
};

// Names the renderer looks after itself. build_program leaves them out of the user list, so a user
// shader's uniform with a u_ prefix is not looked up in the material.
bool is_builtin_uniform(const std::string& name) {
    return name.rfind("u_", 0) == 0 || name.rfind("gl_", 0) == 0 || name == "TIME" ||
           ShaderGlobals::is_declared(name);
}

}  // namespace

// Holds the GL objects and the per-frame state. The caches are std::map, so the references that
// program, mesh_gpu and instance_gpu return survive later insertions; they end when an entry is
// erased, which evict does after the drawing and program does when the set of shader globals
// changes.
struct GlRenderer::Impl {
    bool gles = false;
    RenderStats stats;
    std::vector<std::string> errors;
    std::function<void(glm::ivec2)> overlay;
    RenderList list;
    std::uint64_t frame = 0;
    std::uint64_t globals_layout = 0;

    std::map<std::pair<std::uint64_t, int>, Program> programs;
    std::map<std::uint64_t, MeshGpu> meshes;
    std::map<const InstancedMesh*, InstanceGpu> instances;
    // Straight-alpha textures go up as they are: the shaders premultiply.
    GlTextureCache textures{GlTextureCache::Alpha::AsStored};

    Target scene;     // multisampled or scaled 3D target (unused when drawing straight to output)
    Target resolve;   // multisample resolve at the 3D size
    Target output;     // the window-sized frame the overlay draws on and read_pixels reads
    GLuint shadow_fbo = 0;
    GLuint shadow_tex = 0;
    glm::ivec2 shadow_size{0};
    bool shadow_16 = false;
    // Each pass (a shadow split, the colour pass) sets the shared uniforms
    // of a program once; the depth passes look through their split's view.
    std::uint64_t pass = 0;
    const ShadowView* depth_view = nullptr;
    GLint max_samples = 0;

    // Cached GL state of the colour pass.
    int cull = -1, depth_test = -1, depth_write = -1, blend = -1;
    GLuint bound_program = 0;

    // The kinds of draw met so far, and how many of the tree's prepared
    // draws have been made ready.
    std::set<DrawKind> kinds;
    std::size_t prepared = 0;
    // A few pixels' worth of triangles drawn for prepared kinds: one vertex
    // buffer with and one without uvs, one instance record, and a vertex
    // array per layout (by VertexLayout flags).
    GLuint scratch_vbo[2] = {0, 0};
    GLuint scratch_instances = 0;
    GLuint scratch_vaos[8] = {};

    ~Impl();
    bool init(std::string& error);
    Program& program(const Shader* shader, GlslBuilder::Pass pass);
    bool build_program(Program& p, const Shader* shader, GlslBuilder::Pass pass);
    MeshGpu& mesh_gpu(const Mesh& mesh);
    InstanceGpu& instance_gpu(const InstancedMesh& im, const MeshGpu& mg, const Mesh& mesh);
    void setup_surface_attributes(const SurfaceGpu& s);
    void ensure_target(Target& t, glm::ivec2 size, int samples, bool texture);
    void free_target(Target& t);
    void ensure_shadow_map(glm::ivec2 size, bool bits16);
    void shadow_pass(const ShadowView& view, const std::vector<DrawItem>& casters, int left,
                     const SceneTree& tree);
    void set_frame_uniforms(Program& p, const SceneTree& tree, bool depth_pass);
    void set_state(bool cull_back, bool depth_test_on, bool depth_write_on, bool blend_on);
    void draw_item(const DrawItem& item, Program& p, bool depth_pass);
    void bind_material(const Material& mat, Program& p, bool depth_pass);
    // Counts a kind met for the first time.
    void meet(const DrawKind& kind);
    // Makes the tree's newly prepared kinds ready: a tiny draw of each into
    // the bound target, which the pass's clear then wipes.
    void prepare_kinds(const SceneTree& tree, DrawKind::Pass pass);
    GLuint scratch_vao(VertexLayout layout);
    void use(const Program& p);
    void evict();
    void render(const SceneTree& tree);
};

// The GL context must be current. GL ignores the name 0 in these calls, so the scratch arrays go
// in one call even when few of them were made.
GlRenderer::Impl::~Impl() {
    for (auto& [key, p] : programs) {
        if (p.id != 0) glDeleteProgram(p.id);
    }
    for (auto& [id, m] : meshes) {
        for (SurfaceGpu& s : m.surfaces) {
            glDeleteBuffers(1, &s.vbo);
            glDeleteVertexArrays(1, &s.vao);
        }
    }
    for (auto& [node, ig] : instances) {
        glDeleteBuffers(1, &ig.vbo);
        if (!ig.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(ig.vaos.size()), ig.vaos.data());
    }
    free_target(scene);
    free_target(resolve);
    free_target(output);
    glDeleteBuffers(2, scratch_vbo);
    if (scratch_instances != 0) glDeleteBuffers(1, &scratch_instances);
    glDeleteVertexArrays(8, scratch_vaos);
    if (shadow_fbo != 0) glDeleteFramebuffers(1, &shadow_fbo);
    if (shadow_tex != 0) glDeleteTextures(1, &shadow_tex);
}

// Checks the version, then creates what the passes take for granted. epoxy_gl_version returns ten
// times the major plus the minor version, so 32 fails the desktop test and is reported as 3.2.
bool GlRenderer::Impl::init(std::string& error) {
    const int version = epoxy_gl_version();
    if (gles ? version < 30 : version < 33) {
        error = std::string("OpenGL ") + (gles ? "ES 3.0" : "3.3") + " is needed, the context offers " +
                std::to_string(version / 10) + "." + std::to_string(version % 10);
        return false;
    }
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    textures.white();
    // A 1 x 1 map stands in until shadows are first enabled: the colour pass binds shadow_tex
    // either way, and the preparing depth draws need a framebuffer.
    ensure_shadow_map({1, 1}, false);
    // Probe the built-in program so that a broken driver is found now.
    Program& p = program(nullptr, GlslBuilder::Pass::Color);
    if (!p.ok) {
        error = "the built-in shader does not build: " + (errors.empty() ? std::string() : errors.back());
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

// Builds one program and looks up its locations once, which spares the draws a query by name. On
// failure p keeps ok false, the message is added to errors and logged, and program falls back to
// the built-in shader.
bool GlRenderer::Impl::build_program(Program& p, const Shader* shader, GlslBuilder::Pass pass) {
    const GlslBuilder::Sources src = GlslBuilder::build(shader, pass, gles);
    const std::string label = shader != nullptr ? shader->name() : std::string("built-in");
    ++stats.program_builds;
    const GlProgram::Result built = GlProgram::build(src.vertex, src.fragment);
    if (built.id == 0) {
        errors.push_back("Shader " + label + " (" + built.stage + "): " + built.log);
        Log::error("%s", errors.back().c_str());
        return false;
    }
    const GLuint prog = built.id;
    p.id = prog;
    p.ok = true;
    auto loc = [prog](const char* n) { return glGetUniformLocation(prog, n); };
    p.model = loc("u_model");
    p.view = loc("u_view");
    p.projection = loc("u_projection");
    p.albedo = loc("u_albedo");
    p.time = loc("TIME");
    p.lit = loc("u_lit");
    p.fog_on = loc("u_fog_on");
    p.alpha = loc("u_alpha");
    p.camera = loc("u_camera");
    p.ambient = loc("u_ambient");
    p.light_count = loc("u_light_count");
    p.light_dir = loc("u_light_dir");
    p.light_color = loc("u_light_color");
    p.shadow_light = loc("u_shadow_light");
    p.shadow_map = loc("u_shadow_map");
    p.shadow_matrix = loc("u_shadow_matrix");
    p.shadow = loc("u_shadow");
    p.shadow_texel = loc("u_shadow_texel");
    p.shadow_far = loc("u_shadow_far");
    p.shadow_depth = loc("u_shadow_depth");
    p.shadow_share = loc("u_shadow_share");
    p.fog_color = loc("u_fog_color");
    p.fog = loc("u_fog");
    p.has_texture = loc("u_has_texture");
    p.texture_premul = loc("u_texture_premultiplied");
    p.texture = loc("u_texture");
    for (const auto& [name, value] : ShaderGlobals::all()) {
        (void)value;
        const GLint l = loc(name.c_str());
        if (l >= 0) p.globals.emplace_back(name, l);
    }
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    GLint unit = static_cast<GLint>(TEXTURE_UNIT_USER);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof(name), &len, &size, &type, name);
        std::string n(name, static_cast<std::size_t>(len));
        // GL reports arrays with an index: weights[0] is cut to weights, the name under which
        // bind_material then asks the material.
        if (const auto bracket = n.find('['); bracket != std::string::npos) n.resize(bracket);
        if (is_builtin_uniform(n)) continue;
        UserUniform u;
        u.name = n;
        u.location = loc(n.c_str());
        u.type = type;
        if (type == GL_SAMPLER_2D) u.unit = unit++;
        if (u.location >= 0) p.user.push_back(std::move(u));
    }
    // glUniform writes into the program in use. Sampler units are program state and persist, so
    // they are set once here and the draws just bind textures to those units.
    glUseProgram(prog);
    bound_program = prog;
    if (p.texture >= 0) glUniform1i(p.texture, static_cast<GLint>(TEXTURE_UNIT_ALBEDO));
    if (p.shadow_map >= 0) glUniform1i(p.shadow_map, static_cast<GLint>(TEXTURE_UNIT_SHADOW));
    for (const UserUniform& u : p.user) {
        if (u.unit >= 0) glUniform1i(u.location, u.unit);
    }
    return true;
}

// Finds or builds the program for a shader and pass. A failed build is cached like a good one, so
// a broken shader is not compiled and logged again on every draw; its draws get the built-in
// program of the same pass. The returned reference lasts until a later call notices a new globals
// layout.
Program& GlRenderer::Impl::program(const Shader* shader, GlslBuilder::Pass pass) {
    if (globals_layout != ShaderGlobals::layout_version()) {
        // A new shader global: every program is built again with it.
        for (auto& [key, p] : programs) {
            if (p.id != 0) glDeleteProgram(p.id);
        }
        programs.clear();
        bound_program = 0;
        globals_layout = ShaderGlobals::layout_version();
    }
    const std::pair<std::uint64_t, int> key{shader != nullptr ? shader->id() : 0,
                                            static_cast<int>(pass)};
    auto it = programs.find(key);
    if (it == programs.end()) {
        it = programs.emplace(key, Program{}).first;
        build_program(it->second, shader, pass);
    }
    if (!it->second.ok && shader != nullptr) return program(nullptr, pass);
    return it->second;
}

// Describes the interleaved vertex layout to the vertex array that the caller has bound; mesh_gpu
// must pack the same offsets. glVertexAttribPointer captures the buffer bound at that moment,
// which is why s.vbo is bound first. Without uvs, attribute 3 is turned off and reads the constant
// that render sets with glVertexAttrib4f.
void GlRenderer::Impl::setup_surface_attributes(const SurfaceGpu& s) {
    const GLsizei stride = s.has_uv ? 28 : 20;
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride,
                          reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
    if (s.has_uv) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(20));
    } else {
        glDisableVertexAttribArray(3);
    }
}

// Returns the GPU copy of a mesh, rebuilding the surfaces when the geometry version differs. The
// frame stamp comes before the early return, so that an unchanged mesh counts as used and evict
// keeps it. A rebuild makes new buffers and vertex arrays, and instance_gpu notices that through
// mg.version.
MeshGpu& GlRenderer::Impl::mesh_gpu(const Mesh& mesh) {
    MeshGpu& mg = meshes[mesh.id()];
    mg.last_frame = frame;
    if (mg.version == mesh.geometry_version()) return mg;
    for (SurfaceGpu& s : mg.surfaces) {
        glDeleteBuffers(1, &s.vbo);
        glDeleteVertexArrays(1, &s.vao);
    }
    mg.surfaces.clear();
    mg.version = mesh.geometry_version();
    std::vector<std::uint8_t> bytes;
    for (std::size_t si = 0; si < mesh.surface_count(); ++si) {
        const Surface& surf = mesh.surface(si);
        SurfaceGpu s;
        s.has_uv = !surf.uvs.empty();
        s.vertices = static_cast<GLsizei>(surf.positions.size());
        const std::size_t stride = s.has_uv ? 28 : 20;
        bytes.resize(surf.positions.size() * stride);
        for (std::size_t v = 0; v < surf.positions.size(); ++v) {
            std::uint8_t* at = bytes.data() + v * stride;
            std::memcpy(at, &surf.positions[v], 12);
            glm::vec3 n;
            if (!surf.normals.empty()) {
                n = surf.normals[v];
            } else {
                // Fronts are clockwise: the face normal is (c - a) x (b - a).
                const std::size_t t = v - v % 3;
                // Vertex 7 gives t = 6, so corners 6, 7 and 8 get the same normal and the triangle
                // is shaded flat.
                n = glm::cross(surf.positions[t + 2] - surf.positions[t],
                               surf.positions[t + 1] - surf.positions[t]);
                const float len = glm::length(n);
                // A triangle without area has a zero cross product; up is used in its place, as
                // dividing by the length would give NaN.
                n = len > 0.0f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
            }
            const std::uint32_t pn = pack_normal(n);
            std::memcpy(at + 12, &pn, 4);
            const std::uint32_t pc = surf.colors.empty() ? 0xffffffffu : pack_color(surf.colors[v]);
            std::memcpy(at + 16, &pc, 4);
            if (s.has_uv) std::memcpy(at + 20, &surf.uvs[v], 8);
        }
        glGenBuffers(1, &s.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(),
                     GL_STATIC_DRAW);
        s.bytes = bytes.size();
        ++stats.buffer_uploads;
        stats.uploaded_bytes += bytes.size();
        glGenVertexArrays(1, &s.vao);
        glBindVertexArray(s.vao);
        setup_surface_attributes(s);
        // Attributes 4 to 7 carry instance data; turned off, a single draw reads the identity rows
        // and the white colour that render sets as constants.
        for (GLuint a = 4; a <= 7; ++a) glDisableVertexAttribArray(a);
        glBindVertexArray(0);
        mg.surfaces.push_back(s);
    }
    return mg;
}

// Keeps a node's records and vertex arrays in step, in two stages. The buffer is uploaded when its
// version, the number drawn or the layout calls for it; the vertex arrays are made again when the
// layout or the mesh behind them changed. A new buffer version alone leaves the arrays as they
// are, and a new mesh alone leaves the records as they are.
InstanceGpu& GlRenderer::Impl::instance_gpu(const InstancedMesh& im, const MeshGpu& mg,
                                            const Mesh& mesh) {
    InstanceGpu& ig = instances[&im];
    // Neither owner coming before the other means the same control block, so the test catches a
    // different node at a known address. A default weak_ptr is expired, which sends a new entry
    // the same way.
    if (ig.owner.expired() || ig.owner.owner_before(im.life()) || im.life().owner_before(ig.owner)) {
        // A new node (possibly at the address of a freed one).
        if (ig.vbo != 0) glDeleteBuffers(1, &ig.vbo);
        if (!ig.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(ig.vaos.size()), ig.vaos.data());
        ig = InstanceGpu{};
        ig.owner = im.life();
        glGenBuffers(1, &ig.vbo);
    }
    ig.last_frame = frame;
    const int drawn = im.drawn_count();
    const bool layout_changed = ig.colors != im.use_colors();
    // Just the drawn records are uploaded. Going from 100 to 150 drawn at the same version
    // therefore needs another upload, while going down to 50 does not. uploaded starts at -1, so a
    // new entry passes the test even with nothing to draw.
    if (ig.version != im.buffer_version() || drawn > ig.uploaded || layout_changed) {
        const std::size_t floats = static_cast<std::size_t>(drawn) * im.stride();
        const std::size_t size = floats * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, ig.vbo);
        if (size > ig.capacity) {
            // Grows by at least half: with 1000 bytes held, a need of 1100 allocates 1500, so that
            // slowly rising counts don't reallocate each time. A need of 4000 allocates 4000.
            const std::size_t cap = std::max<std::size_t>(size, ig.capacity + ig.capacity / 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cap), nullptr, GL_DYNAMIC_DRAW);
            ig.capacity = cap;
        }
        if (size > 0) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), im.buffer().data());
        }
        ++stats.buffer_uploads;
        stats.uploaded_bytes += size;
        ig.version = im.buffer_version();
        ig.uploaded = drawn;
    }
    if (layout_changed || ig.mesh_id != mesh.id() || ig.mesh_version != mg.version ||
        ig.vaos.size() != mg.surfaces.size()) {
        if (!ig.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(ig.vaos.size()), ig.vaos.data());
        ig.vaos.assign(mg.surfaces.size(), 0);
        if (!ig.vaos.empty()) glGenVertexArrays(static_cast<GLsizei>(ig.vaos.size()), ig.vaos.data());
        const GLsizei stride = static_cast<GLsizei>(im.stride() * sizeof(float));
        for (std::size_t i = 0; i < mg.surfaces.size(); ++i) {
            glBindVertexArray(ig.vaos[i]);
            setup_surface_attributes(mg.surfaces[i]);
            glBindBuffer(GL_ARRAY_BUFFER, ig.vbo);
            // A record starts with three rows of four floats, 16 bytes apart, on attributes 4 to
            // 6, followed by an optional colour at byte 48. A divisor of 1 advances them per
            // instance and not per vertex. They must capture the instance buffer, hence the bind
            // after setup_surface_attributes.
            for (GLuint r = 0; r < 3; ++r) {
                glEnableVertexAttribArray(4 + r);
                glVertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r * 16)));
                glVertexAttribDivisor(4 + r, 1);
            }
            if (im.use_colors()) {
                glEnableVertexAttribArray(7);
                glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(48)));
                glVertexAttribDivisor(7, 1);
            } else {
                glDisableVertexAttribArray(7);
            }
        }
        glBindVertexArray(0);
        ig.colors = im.use_colors();
        ig.mesh_id = mesh.id();
        ig.mesh_version = mg.version;
    }
    return ig;
}

void GlRenderer::Impl::free_target(Target& t) {
    if (t.fbo != 0) glDeleteFramebuffers(1, &t.fbo);
    if (t.color_tex != 0) glDeleteTextures(1, &t.color_tex);
    if (t.color_rb != 0) glDeleteRenderbuffers(1, &t.color_rb);
    if (t.depth_rb != 0) glDeleteRenderbuffers(1, &t.depth_rb);
    t = Target{};
}

// Makes the target again when the size or the sample count changed. The texture flag is not part
// of that test, so a target has to be asked for with the same flag at the same sample count, as
// render does. Making one leaves its framebuffer bound.
void GlRenderer::Impl::ensure_target(Target& t, glm::ivec2 size, int samples, bool texture) {
    if (t.fbo != 0 && t.size == size && t.samples == samples) return;
    free_target(t);
    t.size = size;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (samples > 0 || !texture) {
        glGenRenderbuffers(1, &t.color_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.color_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color_rb);
    } else {
        glGenTextures(1, &t.color_tex);
        glBindTexture(GL_TEXTURE_2D, t.color_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color_tex, 0);
    }
    glGenRenderbuffers(1, &t.depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
    // Four bytes of colour and four of depth and stencil per sample: 1920 x 1080 with 4 samples is
    // 2,073,600 x 32 = 66,355,200 bytes.
    const std::size_t per_pixel = 8u * static_cast<std::size_t>(std::max(1, samples));
    t.bytes = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * per_pixel;
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("Render target %dx%d (%d samples) is incomplete: 0x%x", size.x, size.y, samples,
                   status);
    }
}

// Makes the depth texture and its framebuffer again when the size or the precision changed. The
// old contents are lost, so in a frame it has to run before the clear and the shadow passes.
void GlRenderer::Impl::ensure_shadow_map(glm::ivec2 size, bool bits16) {
    if (shadow_tex != 0 && shadow_size == size && shadow_16 == bits16) return;
    if (shadow_fbo != 0) glDeleteFramebuffers(1, &shadow_fbo);
    if (shadow_tex != 0) glDeleteTextures(1, &shadow_tex);
    shadow_size = size;
    shadow_16 = bits16;
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, bits16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, size.x, size.y, 0,
                 GL_DEPTH_COMPONENT, bits16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Lookups through a shadow sampler compare their reference depth with the stored one and give
    // 1 where it is less or equal; with linear filtering the driver may blend neighbouring
    // results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    // Without a colour image the draw and read buffers must be none, or desktop GL 3.3 calls the
    // framebuffer incomplete.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The shortcut holds as long as bound_program matches GL, so build_program and render update it
// beside their own glUseProgram calls.
void GlRenderer::Impl::use(const Program& p) {
    if (bound_program != p.id) {
        glUseProgram(p.id);
        bound_program = p.id;
    }
}

// Makes p current and writes the values shared by the draws of a pass, once per program and pass.
// Programs start at pass 0 while render raises the counter before the first draw, so a new program
// is not taken as already filled. Depth passes stop after the matrices, the time and the globals,
// and take their matrices from depth_view, which must be set by then.
void GlRenderer::Impl::set_frame_uniforms(Program& p, const SceneTree& tree, bool depth_pass) {
    use(p);
    if (p.pass == pass) return;
    p.pass = pass;
    const RenderList& l = list;
    const glm::mat4& view = depth_pass ? depth_view->view : l.view;
    const glm::mat4& proj = depth_pass ? depth_view->projection : l.projection;
    glUniformMatrix4fv(p.view, 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, glm::value_ptr(proj));
    glUniform1f(p.time, static_cast<float>(tree.time()));
    for (const auto& [name, location] : p.globals) {
        glUniform1f(location, ShaderGlobals::get(name).value_or(0.0f));
    }
    if (depth_pass) return;
    const Environment& env = l.environment;
    glUniform3fv(p.camera, 1, glm::value_ptr(l.camera_position));
    const glm::vec3 ambient = srgb_to_linear(env.ambient_color) * env.ambient_energy;
    glUniform3fv(p.ambient, 1, glm::value_ptr(ambient));
    glm::vec3 dirs[RenderList::MAX_LIGHTS];
    glm::vec3 colors[RenderList::MAX_LIGHTS];
    for (std::size_t i = 0; i < l.lights.size(); ++i) {
        dirs[i] = l.lights[i].direction;
        colors[i] = srgb_to_linear(l.lights[i].color) * l.lights[i].energy;
    }
    const auto n = static_cast<GLsizei>(l.lights.size());
    glUniform1i(p.light_count, n);
    if (n > 0) {
        glUniform3fv(p.light_dir, n, glm::value_ptr(dirs[0]));
        glUniform3fv(p.light_color, n, glm::value_ptr(colors[0]));
    }
    const bool shadow = l.shadow.enabled;
    // With shadows off the index is -1, which matches no light, and the other shadow uniforms keep
    // their old values.
    glUniform1i(p.shadow_light, shadow ? l.shadow.light_index : -1);
    if (shadow) {
        const auto* light = l.lights[static_cast<std::size_t>(l.shadow.light_index)].light;
        // Maps clip coordinates from -1..1 to the 0..1 of a texture lookup: -1 gives -0.5 + 0.5 =
        // 0 and 1 gives 1. glm takes the numbers column by column, so the last four are the
        // offset.
        const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
        const ShadowView& far_view = l.shadow_far.enabled ? l.shadow_far : l.shadow;
        const glm::mat4 m[2] = {bias * l.shadow.projection * l.shadow.view, bias * far_view.projection * far_view.view};
        glUniformMatrix4fv(p.shadow_matrix, 2, GL_FALSE, glm::value_ptr(m[0]));
        // Biases in each split's own depth units and texels.
        auto depth_bias = [light](const ShadowView& sv) {
            // A shadow_bias of 0.1 over a depth range of 200 becomes 0.0005 of the map's 0..1
            // depth. The lower limit on the range avoids a division by zero.
            return std::max(0.0f, light->shadow_bias) / std::max(sv.depth_range, 1e-3f);
        };
        auto normal_offset = [light](const ShadowView& sv) {
            return std::max(0.0f, light->shadow_normal_bias) * sv.texel_world;
        };
        glUniform4f(p.shadow, std::clamp(light->shadow_opacity, 0.0f, 1.0f), depth_bias(l.shadow),
                    normal_offset(l.shadow), std::max(0.0f, light->shadow_blur));
        glUniform4f(p.shadow_far, depth_bias(far_view), normal_offset(far_view), l.shadow_split,
                    l.shadow_far.enabled ? 1.0f : 0.0f);
        // View depth = -(third row of the view matrix) . (point, 1).
        glUniform4f(p.shadow_depth, -l.view[0][2], -l.view[1][2], -l.view[2][2], -l.view[3][2]);
        // Two splits lie side by side in the atlas, so each spans half its width.
        glUniform1f(p.shadow_share, l.shadow_far.enabled ? 0.5f : 1.0f);
        glUniform2f(p.shadow_texel, 1.0f / static_cast<float>(std::max(1, shadow_size.x)),
                    1.0f / static_cast<float>(std::max(1, shadow_size.y)));
    }
    const glm::vec3 fog_color = srgb_to_linear(env.fog_color);
    glUniform3fv(p.fog_color, 1, glm::value_ptr(fog_color));
    glUniform4f(p.fog, env.fog_depth_begin, env.fog_depth_end, env.fog_density, env.fog_curve);
}

// Draws one split's casters into its part of the map. Raising pass makes set_frame_uniforms write
// the matrices again; without it the far split would be drawn with the near split's view. With two
// splits the parts are squares of the map's height: an atlas of 4096 x 2048 holds them at x = 0
// and x = 2048.
void GlRenderer::Impl::shadow_pass(const ShadowView& view, const std::vector<DrawItem>& casters, int left,
                                   const SceneTree& tree) {
    ++pass;
    depth_view = &view;
    const int width = list.shadow_far.enabled ? shadow_size.y : shadow_size.x;
    glViewport(left, 0, width, shadow_size.y);
    for (const DrawItem& item : casters) {
        Program& p = program(item.surface().material.shader.get(), GlslBuilder::Pass::Depth);
        set_frame_uniforms(p, tree, true);
        draw_item(item, p, true);
    }
}

// Sends GL just the switches that differ from the cached ones. render resets the cache to -1,
// which equals neither 0 nor 1, so an unknown switch is sent on its next use. Code that changes
// one of these switches directly between draws must update the cache too.
void GlRenderer::Impl::set_state(bool cull_back, bool depth_test_on, bool depth_write_on,
                                 bool blend_on) {
    if (cull != static_cast<int>(cull_back)) {
        if (cull_back) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
        cull = cull_back;
    }
    if (depth_test != static_cast<int>(depth_test_on)) {
        if (depth_test_on) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
        depth_test = depth_test_on;
    }
    if (depth_write != static_cast<int>(depth_write_on)) {
        glDepthMask(depth_write_on ? GL_TRUE : GL_FALSE);
        depth_write = depth_write_on;
    }
    if (blend != static_cast<int>(blend_on)) {
        if (blend_on) glEnable(GL_BLEND); else glDisable(GL_BLEND);
        blend = blend_on;
    }
}

// insert reports whether the kind was new. Kinds that prepare_kinds has already drawn are in the
// set, so new_draw_kinds counts those that came up unprepared.
void GlRenderer::Impl::meet(const DrawKind& kind) {
    if (kinds.insert(kind).second) ++stats.new_draw_kinds;
}

// Draws one surface with p, which must be current and hold this pass's shared values. Missing or
// empty surfaces return before anything is counted. The mesh is brought up to date first, because
// the layout and the vertex arrays depend on its GPU copy.
void GlRenderer::Impl::draw_item(const DrawItem& item, Program& p, bool depth_pass) {
    const Surface& surf = item.surface();
    const Material& mat = surf.material;
    MeshGpu& mg = mesh_gpu(*item.mesh);
    if (item.surface_index >= mg.surfaces.size()) return;
    const SurfaceGpu& sg = mg.surfaces[item.surface_index];
    if (sg.vertices == 0) return;

    const VertexLayout layout{sg.has_uv, item.instanced != nullptr,
                              item.instanced != nullptr && item.instanced->use_colors()};
    meet(DrawKind::of(mat, layout, depth_pass ? DrawKind::Pass::Depth : DrawKind::Pass::Color));
    glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(item.model));
    bind_material(mat, p, depth_pass);

    if (item.instanced != nullptr) {
        const InstanceGpu& ig = instance_gpu(*item.instanced, mg, *item.mesh);
        if (item.surface_index >= ig.vaos.size()) return;
        glBindVertexArray(ig.vaos[item.surface_index]);
        glDrawArraysInstanced(GL_TRIANGLES, 0, sg.vertices, item.instances);
    } else {
        glBindVertexArray(sg.vao);
        glDrawArrays(GL_TRIANGLES, 0, sg.vertices);
    }
    ++stats.draw_calls;
    if (depth_pass) ++stats.shadow_draw_calls;
    // 36 vertices drawn for 10 instances count as 12 x 10 = 120 triangles.
    stats.primitives += static_cast<std::uint64_t>(sg.vertices / 3) *
                        static_cast<std::uint64_t>(std::max(1, item.instances));
}

// Writes a material's values into the current program and binds its textures. Depth passes skip
// shading, fog, alpha and the material's own texture but still get the user uniforms. Uniform
// values persist in the program from draw to draw, so the types handled below are written even
// when the material lacks the value or holds another type; otherwise the previous material's value
// would show.
void GlRenderer::Impl::bind_material(const Material& mat, Program& p, bool depth_pass) {
    glUniform4fv(p.albedo, 1, glm::value_ptr(mat.albedo));
    if (!depth_pass) {
        glUniform1i(p.lit, mat.shading == Material::Shading::Lit ? 1 : 0);
        glUniform1i(p.fog_on, mat.fog && list.environment.fog_enabled ? 1 : 0);
        glUniform1f(p.alpha, mat.is_translucent() ? mat.alpha : 1.0f);
        glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_ALBEDO);
        if (mat.texture) {
            glBindTexture(GL_TEXTURE_2D, textures.get(*mat.texture, frame));
            glUniform1i(p.has_texture, 1);
            glUniform1i(p.texture_premul, mat.texture->premultiplied ? 1 : 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, textures.white());
            glUniform1i(p.has_texture, 0);
        }
    }
    for (const UserUniform& u : p.user) {
        const UniformValue* v = mat.uniform(u.name);
        switch (u.type) {
            // An int is accepted for a float, and a float for an int below, where the cast cuts
            // 2.9 to 2.
            case GL_FLOAT: {
                float f = 0.0f;
                if (v != nullptr) {
                    if (auto* x = std::get_if<float>(v)) f = *x;
                    else if (auto* xi = std::get_if<int>(v)) f = static_cast<float>(*xi);
                }
                glUniform1f(u.location, f);
                break;
            }
            case GL_INT:
            case GL_BOOL: {
                int i = 0;
                if (v != nullptr) {
                    if (auto* x = std::get_if<int>(v)) i = *x;
                    else if (auto* xf = std::get_if<float>(v)) i = static_cast<int>(*xf);
                }
                glUniform1i(u.location, i);
                break;
            }
            case GL_FLOAT_VEC2: {
                glm::vec2 x(0.0f);
                if (v != nullptr) {
                    if (auto* p2 = std::get_if<glm::vec2>(v)) x = *p2;
                }
                glUniform2fv(u.location, 1, glm::value_ptr(x));
                break;
            }
            case GL_FLOAT_VEC3: {
                glm::vec3 x(0.0f);
                if (v != nullptr) {
                    if (auto* p3 = std::get_if<glm::vec3>(v)) x = *p3;
                    else if (auto* p4 = std::get_if<glm::vec4>(v)) x = glm::vec3(*p4);
                }
                glUniform3fv(u.location, 1, glm::value_ptr(x));
                break;
            }
            case GL_FLOAT_VEC4: {
                glm::vec4 x(0.0f);
                if (v != nullptr) {
                    // A vec3 gets 1 as its missing fourth component, while a vec4 given for a vec3
                    // loses its own.
                    if (auto* p4 = std::get_if<glm::vec4>(v)) x = *p4;
                    else if (auto* p3 = std::get_if<glm::vec3>(v)) x = glm::vec4(*p3, 1.0f);
                }
                glUniform4fv(u.location, 1, glm::value_ptr(x));
                break;
            }
            case GL_FLOAT_MAT4: {
                glm::mat4 x(1.0f);
                if (v != nullptr) {
                    if (auto* m = std::get_if<glm::mat4>(v)) x = *m;
                }
                glUniformMatrix4fv(u.location, 1, GL_FALSE, glm::value_ptr(x));
                break;
            }
            case GL_SAMPLER_2D: {
                // glBindTexture acts on the active unit, so the sampler's unit is chosen first; a
                // missing or null texture leaves white bound.
                glActiveTexture(GL_TEXTURE0 + static_cast<GLuint>(u.unit));
                GLuint id = textures.white();
                if (v != nullptr) {
                    if (auto* t = std::get_if<std::shared_ptr<const Texture>>(v); t != nullptr && *t) {
                        id = textures.get(**t, frame);
                    }
                }
                glBindTexture(GL_TEXTURE_2D, id);
                break;
            }
            default:
                break;
        }
    }
}

// Returns the vertex array of the layout, making it and the buffers it needs on first use. The
// index packs the layout as bits, 1 for uv, 2 for instances and 4 for instance colours, so uv with
// instances is 3. The colour flag counts just with instances, as an array without them has
// attribute 7 turned off either way; indices 4 and 5 stay unused.
GLuint GlRenderer::Impl::scratch_vao(VertexLayout layout) {
    const int index = (layout.uv ? 1 : 0) | (layout.instanced ? 2 : 0) | (layout.instanced && layout.instance_colors ? 4 : 0);
    GLuint& vao = scratch_vaos[index];
    if (vao != 0) return vao;
    const int uv = layout.uv ? 1 : 0;
    if (scratch_vbo[uv] == 0) {
        // Two triangles over the target's corner pixels, one of each
        // winding so that culling leaves one; positions are clip space
        // (the draw's model matrix undoes the view and projection).
        const glm::vec3 corner[6] = {{-1.0f, -1.0f, 0.0f}, {-0.99f, -1.0f, 0.0f}, {-1.0f, -0.99f, 0.0f},
                                     {-1.0f, -1.0f, 0.0f}, {-1.0f, -0.99f, 0.0f}, {-0.99f, -1.0f, 0.0f}};
        const std::size_t stride = layout.uv ? 28 : 20;
        std::vector<std::uint8_t> bytes(6 * stride, 0);
        const std::uint32_t up = pack_normal({0.0f, 1.0f, 0.0f});
        const std::uint32_t white = 0xffffffffu;
        for (std::size_t v = 0; v < 6; ++v) {
            std::memcpy(bytes.data() + v * stride, &corner[v], 12);
            std::memcpy(bytes.data() + v * stride + 12, &up, 4);
            std::memcpy(bytes.data() + v * stride + 16, &white, 4);
        }
        glGenBuffers(1, &scratch_vbo[uv]);
        glBindBuffer(GL_ARRAY_BUFFER, scratch_vbo[uv]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    }
    if (layout.instanced && scratch_instances == 0) {
        // One identity transform in three rows, then white. Layouts without colours read the front
        // of the same buffer; with a single record the different stride does not matter.
        const float record[InstancedMesh::TRANSFORM_FLOATS + InstancedMesh::COLOR_FLOATS] = {
            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};
        glGenBuffers(1, &scratch_instances);
        glBindBuffer(GL_ARRAY_BUFFER, scratch_instances);
        glBufferData(GL_ARRAY_BUFFER, sizeof(record), record, GL_STATIC_DRAW);
    }
    SurfaceGpu s;
    s.vbo = scratch_vbo[uv];
    s.has_uv = layout.uv;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    setup_surface_attributes(s);
    if (layout.instanced) {
        // The instance attributes as instance_gpu sets them up.
        const std::size_t floats =
            InstancedMesh::TRANSFORM_FLOATS + (layout.instance_colors ? InstancedMesh::COLOR_FLOATS : 0);
        const auto stride = static_cast<GLsizei>(floats * sizeof(float));
        glBindBuffer(GL_ARRAY_BUFFER, scratch_instances);
        for (GLuint r = 0; r < 3; ++r) {
            glEnableVertexAttribArray(4 + r);
            glVertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r * 16)));
            glVertexAttribDivisor(4 + r, 1);
        }
        if (layout.instance_colors) {
            glEnableVertexAttribArray(7);
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(48));
            glVertexAttribDivisor(7, 1);
        } else {
            glDisableVertexAttribArray(7);
        }
    } else {
        for (GLuint a = 4; a <= 7; ++a) glDisableVertexAttribArray(a);
    }
    glBindVertexArray(0);
    return vao;
}

// Draws a tiny triangle pair for each prepared kind not met yet, so that its first real draw finds
// the program built and the state combination already used once. The depth call leaves prepared as
// it was, because the colour call later in the same frame has to walk the same entries; that one
// moves the mark to the end. Program, shared uniforms, state and material are set in the order of
// a real draw.
void GlRenderer::Impl::prepare_kinds(const SceneTree& tree, DrawKind::Pass pass) {
    const std::vector<SceneTree::PreparedDraw>& all = tree.prepared_draws();
    if (prepared > all.size()) prepared = 0;  // another tree
    if (prepared == all.size()) return;
    const bool depth = pass == DrawKind::Pass::Depth;
    const glm::mat4& view = depth ? depth_view->view : list.view;
    const glm::mat4& projection = depth ? depth_view->projection : list.projection;
    const glm::mat4 clip_to_world = glm::inverse(projection * view);
    for (std::size_t i = prepared; i < all.size(); ++i) {
        const SceneTree::PreparedDraw& d = all[i];
        if (depth && !d.shadow) continue;
        const DrawKind kind = DrawKind::of(d.material, d.layout, pass);
        if (kinds.contains(kind)) continue;
        const GlslBuilder::Pass glsl = depth ? GlslBuilder::Pass::Depth : GlslBuilder::Pass::Color;
        Program& p = program(d.material.shader.get(), glsl);
        set_frame_uniforms(p, tree, depth);
        if (depth) {
            set_state(false, true, true, false);
        } else {
            set_state(d.material.cull == Material::Cull::Back, d.material.depth_test, d.material.depth_write,
                      d.material.is_translucent());
        }
        glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(clip_to_world));
        bind_material(d.material, p, depth);
        glBindVertexArray(scratch_vao(d.layout));
        if (d.layout.instanced) {
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
        } else {
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        // Entered directly and not through meet, so the kind adds to prepared_kinds and not to
        // new_draw_kinds.
        kinds.insert(kind);
        ++stats.prepared_kinds;
    }
    glBindVertexArray(0);
    if (!depth) prepared = all.size();
}

// Lets go of the GPU entries not used for GlTextureCache::EVICT_AFTER_FRAMES
// (a mesh is keyed by an identity that is never given twice, so a stale entry
// is never reused).
void GlRenderer::Impl::evict() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (frame - it->second.last_frame > GlTextureCache::EVICT_AFTER_FRAMES) {
            for (SurfaceGpu& s : it->second.surfaces) {
                glDeleteBuffers(1, &s.vbo);
                glDeleteVertexArrays(1, &s.vao);
            }
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    // The key is an address that is not followed here, as the node may be gone. An expired owner
    // frees the entry at once, without the waiting time that meshes get.
    for (auto it = instances.begin(); it != instances.end();) {
        InstanceGpu& ig = it->second;
        if (ig.owner.expired() || frame - ig.last_frame > GlTextureCache::EVICT_AFTER_FRAMES) {
            glDeleteBuffers(1, &ig.vbo);
            if (!ig.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(ig.vaos.size()), ig.vaos.data());
            it = instances.erase(it);
        } else {
            ++it;
        }
    }
    textures.evict(frame, GlTextureCache::EVICT_AFTER_FRAMES);
}

// Draws one frame into output and gathers its figures. The shadow map must be complete before the
// colour pass samples it, and the overlay comes after the resolve so that it is drawn at the
// viewport's resolution and not scaled with the 3D image.
void GlRenderer::Impl::render(const SceneTree& tree) {
    ++frame;
    stats = RenderStats{};
    textures.reset_counters();

    const RenderSettings& rs = tree.render_settings();
    const glm::ivec2 size = glm::max(glm::ivec2(tree.viewport_size()), glm::ivec2(1));
    // A scale that is NaN or infinite counts as 1; others are limited to 0.1..2. Adding 0.5 before
    // the cut to int rounds the size: 1366 x 0.75 = 1024.5 becomes 1025. The lower limit of one
    // pixel keeps the targets valid when the viewport has no size.
    const float scale = std::clamp(std::isfinite(rs.scale_3d) ? rs.scale_3d : 1.0f, 0.1f, 2.0f);
    const glm::ivec2 size3d = glm::max(glm::ivec2(glm::vec2(size) * scale + 0.5f), glm::ivec2(1));
    // An msaa of 0 or 1 gives 0, no multisampling; 8 on a driver with a maximum of 4 gives 4.
    const int samples = rs.msaa > 1 ? std::min(rs.msaa, static_cast<int>(max_samples)) : 0;

    list.build(tree, glm::vec2(size));
    stats.culled = list.culled;

    // The constant inputs of disabled attribute arrays: identity instance
    // rows, white instance colour, zero uv.
    glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(4, 1.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(5, 0.0f, 1.0f, 0.0f, 0.0f);
    glVertexAttrib4f(6, 0.0f, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(7, 1.0f, 1.0f, 1.0f, 1.0f);
    glFrontFace(GL_CW);  // the game's meshes list their fronts clockwise
    glCullFace(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDepthFunc(GL_LEQUAL);
    // Alpha has its own factors so that the frame stays opaque: a source alpha of 0.25 over 1
    // gives 0.25 + 0.75 = 1, where the colour factors would give 0.0625 + 0.75 = 0.8125.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The overlay and other GL code may have changed these since the last frame, so the caches
    // forget what they knew.
    cull = depth_test = depth_write = blend = -1;
    bound_program = 0;
    glUseProgram(0);

    // Kinds of draw prepared since the last frame, for the shadow pass:
    // drawn into the map, which its pass clears (unused while shadows are off).
    if (prepared != tree.prepared_draws().size()) {
        ++pass;
        depth_view = &list.shadow;
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glViewport(0, 0, shadow_size.x, shadow_size.y);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        prepare_kinds(tree, DrawKind::Pass::Depth);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // Shadow passes: one map, or two splits side by side in the atlas.
    if (list.shadow.enabled) {
        const int atlas = std::clamp(rs.shadow_map_size, 16, 8192);
        const bool split = list.shadow_far.enabled;
        ensure_shadow_map({atlas, split ? atlas / 2 : atlas}, rs.shadow_16_bits);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glViewport(0, 0, shadow_size.x, shadow_size.y);
        // glClear obeys the depth mask, so depth writes have to be on before it.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths slightly away from the light, so that surfaces are less likely
        // to shadow themselves through rounding.
        glPolygonOffset(1.0f, 1.0f);
        set_state(false, true, true, false);
        shadow_pass(list.shadow, list.shadow_casters, 0, tree);
        if (split) shadow_pass(list.shadow_far, list.shadow_casters_far, shadow_size.y, tree);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // A new pass number, as the shared uniforms now come from the camera's view.
    ++pass;

    // Colour pass: straight into the final frame unless it is scaled or
    // multisampled.
    ensure_target(output, size, 0, true);
    const bool direct = samples == 0 && size3d == size;
    if (direct) {
        free_target(scene);
        free_target(resolve);
    } else {
        ensure_target(scene, size3d, samples, samples == 0);
        // A multisampled framebuffer can't be resolved and scaled in one blit, so that combination
        // goes through a single-sampled copy at the 3D size.
        if (samples > 0 && size3d != size) ensure_target(resolve, size3d, 0, true);
        else free_target(resolve);
    }
    // Bound after every target exists: making one binds its texture on the
    // active unit.
    glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_SHADOW);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT_ALBEDO);
    const Target& draw_target = direct ? output : scene;
    glBindFramebuffer(GL_FRAMEBUFFER, draw_target.fbo);
    glViewport(0, 0, draw_target.size.x, draw_target.size.y);
    // And for the colour pass, into the target the clear below wipes.
    prepare_kinds(tree, DrawKind::Pass::Color);
    const glm::vec3 bg = list.environment.background;
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    // prepare_kinds may have turned depth writes off, and the clear would then leave the depth
    // buffer as it was. The cached value is set along with the mask, so that set_state still
    // compares against the truth.
    glDepthMask(GL_TRUE);
    depth_write = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (const DrawItem& item : list.opaque) {
        const Material& m = item.surface().material;
        Program& p = program(m.shader.get(), GlslBuilder::Pass::Color);
        set_frame_uniforms(p, tree, false);
        set_state(m.cull == Material::Cull::Back, m.depth_test, m.depth_write, false);
        draw_item(item, p, false);
        ++stats.items;
    }
    // Translucent surfaces come after the opaque ones, so the depth they are tested against and
    // the colour they blend with are already there.
    for (const DrawItem& item : list.translucent) {
        const Material& m = item.surface().material;
        Program& p = program(m.shader.get(), GlslBuilder::Pass::Color);
        set_frame_uniforms(p, tree, false);
        set_state(m.cull == Material::Cull::Back, m.depth_test, m.depth_write, true);
        draw_item(item, p, false);
        ++stats.items;
    }
    glBindVertexArray(0);
    set_state(false, false, true, false);

    if (!direct) {
        const Target* from = &scene;
        if (samples > 0 && size3d != size) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve.fbo);
            glBlitFramebuffer(0, 0, size3d.x, size3d.y, 0, 0, size3d.x, size3d.y, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            from = &resolve;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output.fbo);
        glBlitFramebuffer(0, 0, size3d.x, size3d.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT,
                          size3d == size ? GL_NEAREST : GL_LINEAR);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    bound_program = 0;
    if (overlay) overlay(size);
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);

    // Read after the overlay, but GlCanvas has a texture cache of its own, so its uploads are not
    // in these numbers.
    stats.texture_uploads = textures.counters().uploads;
    stats.uploaded_bytes += textures.counters().bytes;
    evict();
    std::uint64_t mem = scene.bytes + resolve.bytes + output.bytes +
                        static_cast<std::uint64_t>(shadow_size.x) * static_cast<std::uint64_t>(shadow_size.y) *
                            (shadow_16 ? 2u : 4u);
    for (const auto& [id, m] : meshes) {
        for (const SurfaceGpu& s : m.surfaces) mem += s.bytes;
    }
    for (const auto& [node, ig] : instances) mem += ig.capacity;
    mem += textures.bytes();
    stats.video_memory = mem;
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlRenderer::~GlRenderer() = default;

// Returns an error and no renderer when init fails; the partly set up Impl is then destroyed on
// return, so its GL objects go while the context is still current.
GlRenderer::Result GlRenderer::create(bool gles) {
    auto impl = std::make_unique<Impl>();
    impl->gles = gles;
    Result r;
    if (!impl->init(r.error)) return r;
    r.renderer = std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
    return r;
}

void GlRenderer::render(const SceneTree& tree) { impl_->render(tree); }

// Copies output to the window's framebuffer, and does nothing before the first render. When the
// window's size in pixels differs from the frame's, the copy is stretched with linear filtering.
// The swap is left to the caller.
void GlRenderer::present(glm::ivec2 window_size) {
    const Target& f = impl_->output;
    if (f.fbo == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, f.size.x, f.size.y, 0, 0, window_size.x, window_size.y,
                      GL_COLOR_BUFFER_BIT, f.size == window_size ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns the last frame with its overlay, or a default Image before the first render. GL delivers
// rows from the bottom up, so they are copied in reverse: at a height of 720, image row 0 comes
// from GL row 719. The copy relies on Image holding four bytes per pixel.
Image GlRenderer::read_pixels() const {
    const Target& f = impl_->output;
    if (f.fbo == 0) return Image{};
    Image img(f.size.x, f.size.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rows(img.pixels.size());
    glReadPixels(0, 0, f.size.x, f.size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(f.size.x) * 4u;
    for (int y = 0; y < f.size.y; ++y) {
        std::memcpy(img.pixels.data() + static_cast<std::size_t>(y) * stride,
                    rows.data() + static_cast<std::size_t>(f.size.y - 1 - y) * stride, stride);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return img;
}

// Replaces the previous overlay. render calls it once a frame, so what it refers to must live as
// long as it is set.
void GlRenderer::set_overlay(std::function<void(glm::ivec2)> overlay) {
    impl_->overlay = std::move(overlay);
}

const RenderStats& GlRenderer::stats() const { return impl_->stats; }

// Messages collect over the renderer's life; a broken shader that is built again after a change of
// globals is listed again.
const std::vector<std::string>& GlRenderer::shader_errors() const { return impl_->errors; }

bool GlRenderer::is_gles() const { return impl_->gles; }

}  // namespace engine
