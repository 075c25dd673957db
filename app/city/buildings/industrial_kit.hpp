#pragma once
#include <initializer_list>

#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The drawing kit of the industrial building models, in the unit footprint
// (+y the street front; heights in the units of the buffer drawn into:
// fractions of the building's height in the body, metres in the cap). Flat
// pieces face the side they are given; front details stand a little proud of
// their wall (bands 0.504 to 0.505, door frames 0.507, doors and windows
// `FRONT`, slats 0.516 for a wall at y 0.5).
class IndustrialKit {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    static constexpr int LOW = 0;
    static constexpr int MED = 1;
    static constexpr int HIGH = 2;
    static constexpr float FRONT = 0.512f;
    static constexpr float SIDE = 0.512f;
    static constexpr Color GLASS = knotwork::hex(0xc4e4f0);
    static constexpr Color DARK = knotwork::hex(0x5a646c);

    // The side count of a model's main round parts: 5, 8 or 12.
    static int seg(int q);

    // A closed box over x0..x1, y0..y1 from h0 to h1.
    static void block(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                      const Color& col);
    // A post s square centred on x, from y to y + s, h high from base.
    static void post(Buffer& b, float x, float y, float s, float h, const Color& col,
                     float base = 0.0f);
    // A face at plane y over x0..x1 and h0..h1, facing +y (f 1) or -y (f -1).
    static void fq(Buffer& b, float x0, float x1, float h0, float h1, float y, const Color& col,
                   float f = 1.0f);
    // A face at plane x over y0..y1 and h0..h1, facing +x (f 1) or -x (f -1).
    static void sq(Buffer& b, float x, float y0, float y1, float h0, float h1, const Color& col,
                   float f = 1.0f);
    // A row of n panes at plane y facing +y, with an optional dark surround behind each.
    static void wins(Buffer& b, float x0, float x1, int n, float h0, float h1, float y,
                     const Color& col, bool frame = false);
    // The same on a side plane x facing f; x 0 stands for f x SIDE.
    static void swins(Buffer& b, float x, float y0, float y1, int n, float h0, float h1,
                      const Color& col, float f, bool frame = false);
    // A door surround from the ground to h1 + 1.6 m, m beyond each side.
    static void frame(Buffer& b, float x0, float x1, float h1, const Color& col, float y = 0.507f,
                      float m = 0.012f);
    // n horizontal strips 0.012 high across x0..x1, evenly spaced over h0..h1.
    static void slats(Buffer& b, float x0, float x1, float h0, float h1, int n, const Color& col,
                      float y = 0.516f);
    // n vertical strips 0.01 wide at plane y, one in the middle of each n-th of x0..x1.
    static void ribs_f(Buffer& b, float x0, float x1, int n, float h0, float h1, const Color& col,
                       float y = 0.508f);
    // The same along y0..y1 on both side walls (x -0.508 and 0.508).
    static void ribs_s(Buffer& b, float y0, float y1, int n, float h0, float h1, const Color& col);
    // Downpipes at the front corners (the -x one only unless both).
    static void downpipes(Buffer& b, float h = 0.96f, float y = 0.5f, bool both = true);
    // LOW: a face over the whole front; MEDIUM and HIGH: a band on three sides.
    static void plinth(Buffer& b, float h, const Color& col, int q);
    // A ground slab over the whole plan: a quad at LOW, a low box above.
    static void pad(Buffer& b, const Color& col, int q);
    // Yellow posts 0.024 square at each x, from y, h high.
    static void bollards(Buffer& b, std::initializer_list<float> xs, float y, float h,
                         const Color& col);
    static void bollards_cap(Buffer& c, std::initializer_list<float> xs, float h);
    // In the cap: a box s square and 0.5 m high with a dark grille on top.
    static void fan(Buffer& c, float x, float y, float s, float base, const Color& col);
    // In the cap: glass panes 0.03 above the slope of a gable roof of that rise
    // whose ridge runs along x at ridge_y, half_depth from each eave.
    static void skylights(Buffer& c, std::initializer_list<float> xs, float hw, float rise,
                          float ya, float yb, float ridge_y = 0.0f, float half_depth = 0.5f);
    static void band3(Buffer& b, float h0, float h1, const Color& col);
    // A band on the front (plane y1 + 0.004) and both sides (x +-0.504) of a
    // block over the whole width and y0..y1.
    static void band3_to(Buffer& b, float h0, float h1, const Color& col, float y0, float y1);
    // An open band of n outward quads round a circle.
    static void ring(Buffer& b, float x, float y, float r, float base, float h, int n,
                     const Color& col);
    // n sawtooth bays over the depth y0..y1, glazing facing away from the street.
    static void saw(Buffer& c, float x0, float x1, float y0, float y1, int n, float rise,
                    const Color& slope, const Color& glass);
    // An inclined slab t thick across x0..x1 from (ya, ha) to (yb, hb): its two
    // sides and its top (lightened by 0.15); nothing when t is 0 or less.
    static void ramp(Buffer& b, float x0, float x1, float ya, float ha, float yb, float hb,
                     float t, const Color& col);
};

}  // namespace quarrow
