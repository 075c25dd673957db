/*
 * Draws 2D draw lists with one shader program, keeping a vertex array and two buffers per list
 * between frames. draw_layers is the frame's entry: it advances the frame counter, zeroes the
 * counts, draws the tree's layers in order and then evicts what was not used; install hooks it
 * into the renderer as the overlay, so it runs on the finished 3D frame. draw stamps its list with
 * the current frame, refreshes the buffers when the version differs and walks the commands with
 * shared blend and scissor state.
 */
#include "engine/gl/gl_canvas.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/gl/gl_program.hpp"
#include "engine/gl/gl_renderer.hpp"
#include "engine/gl/gl_texture_cache.hpp"
#include "engine/gl/glsl_builder.hpp"
#include "engine/scene/scene_tree.hpp"
#include "engine/scene/texture.hpp"

namespace engine {

namespace {

// Maps pixels with y down from the top left to clip space: on an 800 x 600 target, (0, 0) becomes
// (-1, 1) and (800, 600) becomes (1, -1).
const char* VERTEX = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_size;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_position.x / u_size.x * 2.0 - 1.0, 1.0 - a_position.y / u_size.y * 2.0, 0.0, 1.0);
}
)";

const char* FRAGMENT = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    o_color = texture(u_texture, v_uv) * v_color;
}
)";

// GPU copy of one DrawList. vbo_bytes and ibo_bytes are the allocated sizes, which grow but don't
// shrink while the entry lives, and used is the frame of the last draw.
struct ListGpu {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    std::uint64_t version = 0;
    std::uint64_t used = 0;
    std::size_t vbo_bytes = 0;
    std::size_t ibo_bytes = 0;
};

}  // namespace

struct GlCanvas::Impl {
    bool gles = false;
    GLuint program = 0;
    GLint u_size = -1;
    GLint u_texture = -1;
    std::map<const DrawList*, ListGpu> lists;
    GlTextureCache textures{GlTextureCache::Alpha::Premultiply};
    std::uint64_t frame = 0;

    ~Impl() {
        for (auto& [k, l] : lists) release(l);
        if (program != 0) glDeleteProgram(program);
    }

    // Lists are known by address only: one not drawn this frame may be gone,
    // and a new list could take its address, so its buffers go at once.
    void evict() {
        std::erase_if(lists, [this](const auto& entry) {
            if (entry.second.used == frame) return false;
            release(entry.second);
            return true;
        });
        textures.evict(frame, GlTextureCache::EVICT_AFTER_FRAMES);
    }

    static void release(const ListGpu& l) {
        glDeleteVertexArrays(1, &l.vao);
        glDeleteBuffers(1, &l.vbo);
        glDeleteBuffers(1, &l.ibo);
    }
};

GlCanvas::GlCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GlCanvas::~GlCanvas() = default;

GlCanvas::Result GlCanvas::create(bool gles) {
    auto impl = std::make_unique<Impl>();
    impl->gles = gles;
    const std::string head = GlslBuilder::header(gles);
    const GlProgram::Result built = GlProgram::build(head + VERTEX, head + FRAGMENT);
    if (built.id == 0) {
        return {nullptr, built.stage == "link" ? "2D shader: the program does not link" : "2D shader: " + built.log};
    }
    const GLuint prog = built.id;
    impl->program = prog;
    impl->u_size = glGetUniformLocation(prog, "u_size");
    impl->u_texture = glGetUniformLocation(prog, "u_texture");
    impl->textures.white();
    return {std::unique_ptr<GlCanvas>(new GlCanvas(std::move(impl))), {}};
}

void GlCanvas::draw(const DrawList& list, glm::ivec2 fb) {
    if (list.empty() || fb.x <= 0 || fb.y <= 0) return;
    Impl& m = *impl_;
    ListGpu& g = m.lists[&list];
    g.used = m.frame;
    if (g.vao == 0) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // The index buffer binding is part of the vertex array, the GL_ARRAY_BUFFER one is not:
        // the attribute pointers capture the vertex buffer when they are set, and the other branch
        // has to bind it again for the uploads.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        const auto stride = static_cast<GLsizei>(sizeof(Vertex2D));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex2D, color)));
    } else {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    }
    if (g.version != list.version()) {
        const auto v = list.vertices();
        const auto i = list.indices();
        const std::size_t vb = v.size() * sizeof(Vertex2D);
        const std::size_t ib = i.size() * sizeof(std::uint32_t);
        // Storage is reallocated when the data outgrows it. A list going from 4000 to 3000 bytes
        // overwrites the front of the old storage, and a stale tail stays behind the new data.
        if (vb > g.vbo_bytes) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vb), v.data(), GL_DYNAMIC_DRAW);
            g.vbo_bytes = vb;
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), v.data());
        }
        if (ib > g.ibo_bytes) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ib), i.data(), GL_DYNAMIC_DRAW);
            g.ibo_bytes = ib;
        } else {
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), i.data());
        }
        g.version = list.version();
        ++list_uploads_;
    }

    glUseProgram(m.program);
    glUniform2f(m.u_size, static_cast<float>(fb.x), static_cast<float>(fb.y));
    glUniform1i(m.u_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colours arrive premultiplied, so the source counts in full: a half-covered white of (0.5,
    // 0.5, 0.5, 0.5) over black gives 0.5, where a source-alpha factor would give 0.25.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    bool scissor = false;
    for (const DrawCommand& c : list.commands()) {
        if (c.index_count == 0) continue;
        if (c.clip) {
            // Rounds the rectangle outwards to whole pixels and flips it, as glScissor counts y
            // from the bottom: on a height of 600 a clip from y 10.2 to 49.5 covers 10 to 50,
            // giving a lower edge of 550 and a height of 40.
            const int x0 = static_cast<int>(std::floor(c.clip->position.x));
            const int y0 = static_cast<int>(std::floor(c.clip->position.y));
            const int x1 = static_cast<int>(std::ceil(c.clip->end().x));
            const int y1 = static_cast<int>(std::ceil(c.clip->end().y));
            // An empty clip would hide the command, and glScissor rejects negative sizes.
            if (x1 <= x0 || y1 <= y0) continue;
            if (!scissor) glEnable(GL_SCISSOR_TEST);
            scissor = true;
            glScissor(x0, fb.y - y1, x1 - x0, y1 - y0);
        } else if (scissor) {
            glDisable(GL_SCISSOR_TEST);
            scissor = false;
        }
        glBindTexture(GL_TEXTURE_2D, c.texture ? m.textures.get(*c.texture, m.frame) : m.textures.white());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.index_count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.first_index) * sizeof(std::uint32_t)));
        ++draw_calls_;
    }
    // glBlitFramebuffer obeys the scissor test too, so one left on would cut the copy in
    // GlRenderer::present.
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

void GlCanvas::draw_layers(const SceneTree& tree, glm::ivec2 fb) {
    ++impl_->frame;
    draw_calls_ = 0;
    list_uploads_ = 0;
    impl_->textures.reset_counters();
    for (const DrawList* l : tree.canvas_layers()) {
        if (l != nullptr) draw(*l, fb);
    }
    impl_->evict();
}

std::uint32_t GlCanvas::texture_uploads() const {
    return static_cast<std::uint32_t>(impl_->textures.counters().uploads);
}

void GlCanvas::install(GlRenderer& renderer, GlCanvas& canvas, const SceneTree& tree) {
    // The lambda holds both by reference, so canvas and tree must outlive the renderer's use of
    // the overlay; the layers come from this tree, whichever one render is given.
    renderer.set_overlay([&canvas, &tree](glm::ivec2 size) { canvas.draw_layers(tree, size); });
}

}  // namespace engine
