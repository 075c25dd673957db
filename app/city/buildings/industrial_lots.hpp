#pragma once
#include "app/city/buildings/lot_span.hpp"
#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

// The fenced yards of the industrial model keys, one for each density x 6 +
// variant: the site (ground, gate apron, verge, fences, one gate leaf, two
// trees and, at HIGH, gate posts and lamps), two or three pieces of stock
// along the back edge and an oil stain on the front strip. Lot space and
// levels as the commercial lots' prop kit, which it builds on. HIGH from
// quality 2; anything lower draws the MEDIUM form. Stateless.
class IndustrialLots {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;

    static constexpr Color ASPHALT = knotwork::hex(0x4b4e53);
    static constexpr Color CONCRETE = knotwork::hex(0xbdbcb5);
    static constexpr Color GRAVEL = knotwork::hex(0xb3ab98);
    static constexpr Color VERGE = knotwork::hex(0x6f9a4c);
    static constexpr Color MESH = knotwork::hex(0x97a19b);
    static constexpr Color POST = knotwork::hex(0x6c757b);
    static constexpr Color OIL = knotwork::hex(0x2e3033);
    static constexpr float GATE_W = 5.0f;  // m

    // The span is not read: the yards are fixed plans in lot space.
    static void draw(int density, int v, int q, const LotSpan& span, Buffer& b);

    static void site(Buffer& b, const Color& ground, bool hi, float gate_x, int style,
                     int gate_col);
    static void fence(Buffer& b, float x0, float y0, float x1, float y1, const Color& col, bool hi,
                      int style, int posts);
    // A vertical rectangle between two plan points from G + h0 to G + h1, seen from both sides.
    static void vquad(Buffer& b, float x0, float y0, float x1, float y1, float h0, float h1,
                      const Color& col);
    static void light(Buffer& b, float x, float y);

    static void oil(Buffer& b, float x, float y);
    static void lorry(Buffer& b, float x, float y, int ci, bool hi);
    static void trailer(Buffer& b, float x, float y, int ci, bool hi);
    static void flatbed(Buffer& b, float x, float y, bool hi);
    static void tipper(Buffer& b, float x, float y, bool hi);
    static void bowser(Buffer& b, float x, float y);
    static void container(Buffer& b, float x, float y, const Color& col, float lift, bool hi);
    static void pallets(Buffer& b, float x, float y, bool hi);
    static void drums(Buffer& b, float x, float y, int n, bool hi);
    static void skip(Buffer& b, float x, float y, const Color& col);
    static void planks(Buffer& b, float x, float y, bool hi);
    static void steel(Buffer& b, float x, float y, bool hi);
    static void pipes(Buffer& b, float x, float y, bool hi);
    static void heap(Buffer& b, float x, float y, const Color& col);
    static void fuel_pump(Buffer& b, float x, float y);
    static void tyres(Buffer& b, float x, float y, bool hi);
};

}  // namespace quarrow
