#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "knotwork/render/color.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class City;
class CityTerrain;

// Every piece of road geometry the map shows, built in one pass into two
// buffers: pavements, carriageways and junction discs into a lit one, lane
// markings and one-way arrows into an unlit one, with deck sides, parapets,
// piers and tunnel portals where a road leaves the ground. Also the flat
// map's ground and the shapes of the road tool's preview (highlights, the
// ghost of a road being drawn, guides, rings, handles and markers).
//
// Builders draw at their layer height above zero in plan metres (+y north)
// into world buffers (x, height, -y). `build` lays its result onto the
// terrain itself (`CityTerrainMesh::drape`); the preview shapes are left for
// the caller to drape.
// Static only; main thread only.
class CityRoadMesh {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Color = knotwork::Color;
    using Line = std::span<const glm::dvec2>;
    using Profile = std::span<const glm::dvec3>;

    // The lit and the unlit half of one road drawing.
    struct Built {
        Buffer lit;
        Buffer unlit;
    };

    // Layer heights above the ground, before draping (m).
    static constexpr double H_PAVE = 0.12;
    static constexpr double H_ROAD = 0.2;  // also where vehicles are drawn
    static constexpr double H_MARK = 0.26;
    static constexpr double H_PREVIEW = 0.34;
    static constexpr double H_GUIDE = 0.35;
    static constexpr double H_HANDLE = 0.36;  // rings, handles and markers
    static constexpr double H_HANDLE_CENTRE = 0.37;
    static constexpr double H_GRID = 0.02;

    // Sizes (m).
    static constexpr double PAVE = 2.0;  // pavement on each side of a carriageway
    static constexpr double KERB = 0.25;  // asphalt beyond the carriageway, both sides together
    static constexpr double DASH = 3.0;
    static constexpr double GAP = 3.0;
    static constexpr double SOLID = 6.0;  // a solid line is laid in pieces this long...
    static constexpr double SOLID_DRAWN = 6.1;  // ...each drawn this long, so they overlap
    static constexpr double MARK_WIDTH = 0.15;
    static constexpr double END_TRIM = 1.0;
    static constexpr double JUNCTION_TRIM = 1.0;  // beyond half the junction's width
    static constexpr double JUNCTION_REACH = 0.5;  // an end this close to a junction is trimmed by it
    static constexpr double ARROW_LEN = 3.0;
    static constexpr double ARROW_WIDTH = 1.2;
    static constexpr double ARROW_FIRST = 15.0;
    static constexpr double ARROW_EVERY = 30.0;
    static constexpr int DISC_SIDES = 20;
    static constexpr double DRAPE_STEP = 8.0;  // lines are cut this fine before draping or raising
    static constexpr double GRID_LINE = 0.25;
    static constexpr double GRID_DARKEN = 0.06;
    static constexpr double GRID_TOLERANCE = 0.01;
    static constexpr double FLAT_RISE = 0.01;  // a node rise smaller than this is none

    // Structures (m).
    static constexpr double DECK_DEPTH = 1.2;
    static constexpr double DECK_FROM = 0.05;  // deck sides show above this rise
    static constexpr double PARAPET_H = 0.9;
    static constexpr double PARAPET_W = 0.35;
    static constexpr double PARAPET_MIN = 1.0;
    static constexpr double PIER_MIN = 3.0;
    static constexpr double PIER_FIRST = 15.0;
    static constexpr double PIER_EVERY = 30.0;
    static constexpr double PIER_LEN = 1.6;
    static constexpr double PIER_ACROSS = 0.45;  // of the structure's width
    static constexpr double PIER_HEAD_LEN = 2.2;
    static constexpr double PIER_HEAD_ACROSS = 0.8;
    static constexpr double PIER_HEAD_H = 0.6;
    static constexpr double COLUMN_R = 1.1;  // under a raised junction
    static constexpr int COLUMN_SIDES = 8;
    static constexpr double PORTAL_AT = -0.3;
    static constexpr double PORTAL_H = 6.5;
    static constexpr double PORTAL_OPEN = 5.2;
    static constexpr double PORTAL_POST = 1.0;
    static constexpr double PORTAL_DARK = 1.05;  // the dark wall's depth into the tunnel

    // The road tool's preview (m).
    static constexpr double GHOST_LINE = 0.45;
    static constexpr double GHOST_EDGE = 0.25;
    static constexpr double GHOST_CASING = 0.55;
    static constexpr double GHOST_EDGE_ALPHA = 0.4;
    static constexpr double GUIDE_DASH = 3.0;
    static constexpr double GUIDE_GAP = 3.0;
    static constexpr double HANDLE_CENTRE = 0.55;  // of the handle's radius
    static constexpr Color HANDLE_CENTRE_COLOUR{0.094f, 0.129f, 0.169f, 0.9f};
    // Points closer than this to the one before are one point.
    static constexpr double SAME_POINT = 1e-4;

    // Every segment and node of the city, draped onto its terrain.
    static Built build(const City& city);
    // The flat map's ground square from -half to half with grid lines every step metres.
    static Built ground(double half, double step);

    // A flat band of width centred on a plan polyline at height h, with
    // mitred corners; nothing for fewer than two distinct points.
    static void strip(Buffer& b, Line line, double width, double h, const Color& col);
    // The polyline moved d to the left (negative d: right) with the corners of `strip`.
    static std::vector<glm::dvec2> offset_line(Line line, double d);
    // Raises every vertex of b from index from by the rise of the profile
    // (elevation less the terrain height) at the nearest point of its line.
    static void raise_along(Buffer& b, Profile p3, const CityTerrain& terrain, std::size_t from = 0);
    // The profile with points lerped in so that no piece is longer than step in plan.
    static std::vector<glm::dvec3> densify3(Profile p3, double step);
    // Deck sides, parapets, piers and tunnel portals along a profile for a
    // road of that full width, at heights relative to the terrain.
    static void structure(Buffer& b, Profile p3, double width, const CityTerrain& terrain);
    // Lane lines and one-way arrows of a carriageway of width w with forward
    // and backward lanes, inside trims of its two ends.
    static void markings(Buffer& b, Line line, double w, int forward, int backward, double trim_start,
                         double trim_end);

    // A strip at H_PREVIEW with a disc of half its width at both ends.
    static Buffer highlight(Line line, double width, const Color& col);
    // The ghost of a road being drawn: a bad flag per piece (pieces past
    // the flags are good), its width, colours and a casing colour that is
    // left out when fully transparent.
    static void ghost(Buffer& b, Line line, std::span<const std::uint8_t> bad, double width, const Color& col,
                      const Color& bad_col, const Color& casing);
    static void ghost(Buffer& b, Line line, std::span<const std::uint8_t> bad, double width, const Color& col,
                      const Color& bad_col);
    // A straight guide of dashes from a toward c; nothing when they nearly meet.
    static void dashed(Buffer& b, glm::dvec2 a, glm::dvec2 c, double width, const Color& col);
    static void ring(Buffer& b, glm::dvec2 p, double r, double width, const Color& col);
    // A disc with a dark centre.
    static void handle(Buffer& b, glm::dvec2 p, double r, const Color& col);
    static void marker(Buffer& b, glm::dvec2 p, double r, const Color& col);
};

}  // namespace quarrow
