#pragma once
#include <array>

#include <glm/vec2.hpp>

#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The drawing kit of the commercial building models: pieces on the walls of a
// block in the unit footprint (+y the street front, heights in the units of
// the buffer drawn into), shopfronts, awnings, cornices, street furniture and
// the flat roofs and fans of the cap. Every flat piece stands `out` from its
// wall and faces away from it; the larger standoff shows in front.
class CommercialKit {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    static constexpr float GLASS_LINE = 0.01f;
    // No frame or no sill: a colour is used only when its alpha is above 0.
    static constexpr Color NONE{0.0f, 0.0f, 0.0f, 0.0f};
    static constexpr int LOW = 0;
    static constexpr int MEDIUM = 1;
    static constexpr int HIGH = 2;

    // The walls a piece can stand on.
    enum Plane : int { FRONT = 0, BACK = 1, WEST = 2, EAST = 3 };

    // Six plan points of a hexagon with a corner on +x, counter-clockwise.
    static std::array<glm::vec2, 6> hexagon(float rx, float ry);

    // A closed box over x0..x1, y0..y1 from h0 to h1.
    static void block(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                      const Color& col);
    // One rectangle on a wall: on FRONT and BACK a0..a1 runs along x, on the
    // sides along y; the wall plane is pos, the piece lies out beyond it.
    static void wall(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                     const Color& col, float out = GLASS_LINE);
    // nx x ny windows over a0..a1 and h0..h1, each fx x fy of its cell, with an
    // optional frame (0.008) behind framed glass (0.012) and a sill (0.016).
    static void grid(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                     int nx, int ny, float fx, float fy, const Color& col,
                     const Color& frame = NONE, const Color& sill = NONE);
    // n vertical strips w wide, evenly spaced with none at the ends.
    static void vlines(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                       int n, float w, const Color& col, float out);
    // n horizontal strips t thick across a0..a1, evenly spaced over h0..h1.
    static void hlines(Buffer& b, int plane, float pos, float a0, float a1, float h0, float h1,
                       int n, float t, const Color& col, float out);
    // Continuous glass bands around a block centred on (cx, 0) with half sizes
    // ex and ey: front and both sides, and the back when back is set.
    static void ribbons(Buffer& b, float cx, float ex, float ey, float h0, float h1, int rows,
                        float fill, const Color& col, bool back);
    // Shop glass over a0..a1 up to h1 on the front with its frame, mullions and
    // a door centred at door_a; HIGH adds the door's pane, handle and step, a
    // transom and three display panels.
    static void shopfront(Buffer& b, float a0, float a1, float h1, const Color& glass,
                          const Color& frame, float door_a, const Color& door_col, int mullions,
                          int q);
    // A canopy sloping from the front wall at h out by depth and down by drop,
    // striped c1, c2, ... (one piece at LOW), with valances and, at HIGH, cheeks.
    static void awning(Buffer& b, float a0, float a1, float h, float drop, float depth,
                       const Color& c1, const Color& c2, int stripes, int q);
    // A slab 0.03 thick, 0.015 wider than the block's half sizes, from base
    // when base is 0 or more, else from h.
    static void cornice(Buffer& b, const Color& col, float h, float ex = 0.5f, float ey = 0.5f,
                        float base = -1.0f);
    // A planter against the front wall centred at x a (or against the +x wall
    // centred at y a when side is set).
    static void planter(Buffer& b, float a, float w, bool side = false);
    // A bench against the front wall centred at x a.
    static void bench(Buffer& b, float a, float w);
    // In the cap: a six-sided drum 0.5 m high with two crossed blades on it.
    static void fan(Buffer& c, float x, float y, float r, float base);
    // In the cap: the flat roof over a block, one box at LOW, a parapet with an
    // inset roof plate above it.
    static void lip(Buffer& c, const Color& trim, const Color& roof, int q, float ex = 0.5f,
                    float ey = 0.5f, float lip_h = 0.5f, float cx = 0.0f, float cy = 0.0f,
                    float inset = 0.035f);
};

}  // namespace quarrow
