#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "knotwork/render/color.hpp"

namespace engine {
class Mesh;
struct Material;
}  // namespace engine

namespace knotwork {

// A growing list of non-indexed, vertex-coloured triangles in world
// coordinates (x, height, -y), from which every procedural mesh is built.
//
// Winding rule: a triangle's front is the side its normal points to, and
// seen from that side its corners run clockwise (the ground's triangles are
// clockwise seen from above). Every shape faces outward, flat shapes up, and
// the materials cull back faces. In right-handed world axes this means
// cross(b - a, c - a) points against the normal.
//
// Shapes only append: the arrays before a shape's first vertex are never
// touched, so callers may note `vertices.size()` and edit what follows.
// A direction of zero length counts as +x; a polygon side count below 3 is
// raised to 3; no shape produces a NaN from finite input.
//
// Every shape adds a fixed number of triangles, whatever its sizes (a shape
// of no extent adds the same count of empty triangles), so that callers can
// budget a mesh by counting its calls. With n the side count after raising
// to 3, or the number of points given:
//
//   box, oriented_box            12  (four walls, top and bottom)
//   frustum                      3n  (n side quads and an n-triangle top)
//   frustum with r_top 0 (cone)  n   (n side triangles, no top)
//   roof                         8   (two slopes, two gable ends, underside)
//   prism                        3n - 2  (n wall quads and a fan top); 0 below 3 points
//   flat_quad                    2, or 1 when c equals d
//   flat_rect, flat_segment      2
//   disc                         n
//   annulus                      2n
//   face                         n - 2  (a fan); 0 below 3 points
//   tri                          1
class TrafficMeshBuffer {
public:
    // Parallel arrays, three entries a triangle.
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<Color> colors;

    // The world point of plan point (x, y) at height h.
    static glm::vec3 to3(float x, float y, float h) { return {x, h, -y}; }
    // The level world direction of plan direction d.
    static glm::vec3 to3(glm::dvec2 d) { return {static_cast<float>(d.x), 0.0f, static_cast<float>(-d.y)}; }
    // The world's up.
    static constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};

    // Closed box over the plan rectangle with minimum corner (x, y), w along x,
    // d along y, from base to base + h.
    void box(float x, float y, float w, float d, float h, const Color& col, float base = 0.0f);
    // Closed box centred on (cx, cy), length along the direction, width across.
    void oriented_box(float cx, float cy, float dir_x, float dir_y, float length, float width,
                      float height, const Color& col, float base = 0.0f);
    // Upward quad at height h through four plan corners (counter-clockwise);
    // c equal to d gives one triangle.
    void flat_quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, float h, const Color& col);
    // Upward rectangle centred on (cx, cy), length along the direction.
    void flat_rect(float cx, float cy, float dir_x, float dir_y, float length, float width, float h,
                   const Color& col);
    // Upward band of that width centred on the segment a to b.
    void flat_segment(glm::vec2 a, glm::vec2 b, float width, float h, const Color& col);
    // Upward regular polygon with its corners on the circle.
    void disc(float cx, float cy, float r, float h, int sides, const Color& col);
    // Upward flat ring between the two radii.
    void annulus(float cx, float cy, float r_inner, float r_outer, float h, int sides,
                 const Color& col);
    // Upright frustum from base to base + height, sides and top closed (no
    // bottom); r_top 0 makes a cone. Corner i of each ring lies at plan angle
    // rot + 2 pi i / sides from +x toward +y.
    void frustum(float cx, float cy, float r_bottom, float r_top, float base, float height,
                 int sides, const Color& col, float rot = 0.0f);
    // Closed gable roof over the plan rectangle (minimum corner, w, d): eaves at
    // base, ridge rise higher, along x at mid-depth when along_x, else along y
    // at mid-width; both gable ends and the underside included.
    void roof(float x, float y, float w, float d, float base, float rise, bool along_x,
              const Color& col);
    // Upright extrusion of a convex plan polygon between two heights, top
    // closed (no bottom).
    void prism(std::span<const glm::vec2> points, float bottom, float top, const Color& col);
    // One flat polygon of 3 or more coplanar world points (a fan; four points
    // give two triangles) facing away from the world point inside.
    void face(std::span<const glm::vec3> points, const Color& col, glm::vec3 inside);
    // One triangle facing along normal whatever the corner order.
    void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal, const Color& col);

    // Adds the triangles to mesh as one new surface with that material; an
    // empty buffer adds nothing. Arrays that are not parallel whole triangles
    // or a vertex that is not finite (after callers' own edits) add nothing
    // either: that is logged and answered false.
    bool commit_to(engine::Mesh& mesh, const engine::Material& material) const;

    bool is_empty() const { return vertices.empty(); }
    std::size_t triangle_count() const { return vertices.size() / 3; }

private:
    // Appends one triangle wound so that its front faces along n (unit).
    void emit(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n, const Color& col);
    // Two triangles over the quad a b c d (in ring order) facing along n.
    void emit_quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n,
                   const Color& col);
    // Two upward triangles over the plan quad a b c d at height h.
    void up_quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, float h, const Color& col);
    // Quad a b c d facing away from the point inside, normal from its corners.
    void outward_quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 inside,
                      const Color& col);
};

}  // namespace knotwork
