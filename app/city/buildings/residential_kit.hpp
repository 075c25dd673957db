#pragma once
#include <initializer_list>
#include <optional>

#include <glm/vec2.hpp>

#include "app/city/buildings/building_models.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The facade, window, roof and wall-prop kit of the residential models, with
// the state of the one model being drawn: its level, its window detail and
// the count of window elements emitted. Model space as in BuildingModels;
// body heights are fractions of the building's height, cap heights metres
// above the wall top. Every piece faces outward.
//
// Sides: 0 front (wall plane y = 0.5 + OUT, across runs along x, outward +y),
// 1 back (y = -0.5 - OUT, x, -y), 2 the -x end (x = -0.5 - OUT, y, -x),
// 3 the +x end (x = 0.5 + OUT, y, +x).
//
// At LOW the kit draws the plainest form: wall quads only on the front,
// single panes, thinned grids, no low bands, no chimneys, solar panels
// without frames.
class ResidentialKit {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;
    using Quality = BuildingModels::Quality;
    using Centres = std::initializer_list<float>;

    // How far facade details stand in front of their wall.
    static constexpr float OUT = 0.008f;
    // The window element's frame margins across and up.
    static constexpr float MU = 0.011f;
    static constexpr float MH = 0.012f;

    // Every colour of the residential models is brightened before use: each
    // channel moved 0.7 of the way to its sRGB encoding taken as if linear.
    static Color k(std::uint32_t rgb);
    // The named colours (brightened).
    static const Color& glass();        // 5a7a94 window glass
    static const Color& glass_light();  // 9cc4de lobby glass
    static const Color& door();         // 6e4a34
    static const Color& trim();         // f4f0e6 door heads, top bands, eaves
    static const Color& sill();         // e0dbcf
    static const Color& frame();        // f6f2e8 frames, mullions, posts
    static const Color& iron();         // 45474c rails, aerials
    static const Color& hedge();        // 68a35c
    static const Color& stone();        // bbb5a6 steps, caps

    ResidentialKit(Quality q, int detail, Buffer& body, Buffer& cap);

    Buffer& body;
    Buffer& cap;

    Quality quality() const { return q_; }
    bool low() const { return q_ == BuildingModels::LOW; }
    bool high() const { return q_ == BuildingModels::HIGH; }
    // MEDIUM and HIGH.
    bool detailed() const { return q_ != BuildingModels::LOW; }
    int detail() const { return wd_; }
    // Window elements emitted so far.
    int windows() const { return nwin_; }

    // The wall plane of a side.
    static float wall(int side);

    // ---- shapes by ranges
    // A closed box over x0..x1, y0..y1 from h0 to h1.
    static void blk(Buffer& b, float x0, float x1, float y0, float y1, float h0, float h1,
                    const Color& col);
    // A box of square plan (side s) centred on (x, y).
    static void post(Buffer& b, float x, float y, float s, float h0, float h1, const Color& col);
    // A flat quad facing up over x0..x1, y0..y1 at h.
    static void flat(Buffer& b, float x0, float x1, float y0, float y1, float h, const Color& col);
    // A quad through four world-plan corners (x, y, h) facing away from inside.
    static void quad(Buffer& b, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3,
                     glm::vec3 inside, const Color& col);

    // ---- facades
    // One vertical quad on a side's plane, facing the side's outward way.
    void pq(Buffer& b, int side, float plane, float u0, float u1, float h0, float h1,
            const Color& col);
    // A band or panel on the side's wall plane; at LOW also dropped below 0.1.
    void w(Buffer& b, int side, float u0, float u1, float h0, float h1, const Color& col);
    // One window element per centre on the side's wall plane.
    void row(Buffer& b, int side, Centres centres, float width, float h0, float h1,
             const Color& col);
    void row(Buffer& b, int side, Centres centres, float width, float h0, float h1) {
        row(b, side, centres, width, h0, h1, glass());
    }
    // The same on another plane, pushed OUT outward from it.
    void rowp(Buffer& b, int side, float plane, Centres centres, float width, float h0, float h1,
              const Color& col);
    void rowp(Buffer& b, int side, float plane, Centres centres, float width, float h0, float h1) {
        rowp(b, side, plane, centres, width, h0, h1, glass());
    }
    // n columns centred over u0..u1, each width wide, in rows equal bands
    // over h0..h1; each window fill x band high, from offset x band above the
    // band's bottom, or centred when offset is negative.
    struct Grid {
        int n;
        float u0, u1, width;
        int rows;
        float h0, h1, fill;
        float offset = -1.0f;
        std::optional<float> plane = std::nullopt;
    };
    void grid(Buffer& b, int side, const Grid& g, const Color& col);
    void grid(Buffer& b, int side, const Grid& g) { grid(b, side, g, glass()); }
    // A quad on the vertical face over plan edge a->b, from t0 to t1 of it and
    // h0 to h1, OUT in front of it away from the centre; at LOW only edges
    // whose middle lies toward the street (y >= 0.2).
    void edge(Buffer& b, glm::vec2 a, glm::vec2 e, float t0, float t1, float h0, float h1,
              const Color& col);
    // n plain edge windows (not window elements), each fill / n of the edge
    // wide, in rows bands of which each fills fill_h, centred.
    void edge_grid(Buffer& b, glm::vec2 a, glm::vec2 e, int n, float fill, int rows, float h0,
                   float h1, float fill_h, const Color& col);

    // ---- roofs and rooftop items (cap; metres)
    // Hipped roof, ridge along x at mid-depth from x0 + inset to x1 - inset.
    static void hip(Buffer& c, float x0, float y0, float x1, float y1, float base, float rise,
                    float inset, const Color& col);
    // The same with the ridge along y at mid-width.
    static void hipy(Buffer& c, float x0, float y0, float x1, float y1, float base, float rise,
                     float inset, const Color& col);
    // n tile courses on the two long slopes of such a roof.
    static void courses(Buffer& c, float x0, float y0, float x1, float y1, float base, float rise,
                        bool along_x, int n, const Color& col, float inset = 0.0f);
    // Ridge caps along x (at y) or along y (at x), 0.03 wide, 0.12 m tall from top - 0.05.
    static void ridge_x(Buffer& c, float x0, float x1, float y, float top, const Color& col);
    static void ridge_y(Buffer& c, float y0, float y1, float x, float top, const Color& col);
    void chimney(float x, float y, float top, const Color& col);
    // A panel on the slope whose eave line y = eave lies at base and whose
    // ridge line y = ym at base + rise.
    void solar(float x0, float x1, float ya, float yb, float eave, float ym, float base,
               float rise);
    void solar_flat(float x, float y, float half_x, float half_y, float h);
    static void parapet(Buffer& c, float x0, float y0, float x1, float y1, float base, float h,
                        const Color& col);
    static void aerial(Buffer& c, float x, float y, float base, float h);

    // ---- wall-side props (body)
    void eaves(const Color& col);
    void porch(float cx, float hw, float canopy, const Color& col);
    void rail(float x0, float x1, float plane, float h, float rh, int n);

private:
    // One window element, counted, on the given plane of a side.
    void win(Buffer& b, int side, float plane, float u0, float u1, float h0, float h1,
             const Color& col);

    Quality q_;
    int wd_;
    int nwin_ = 0;
};

}  // namespace quarrow
