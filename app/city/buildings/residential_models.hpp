#pragma once

#include "app/city/buildings/building_models.hpp"
#include "knotwork/render/traffic_mesh_buffer.hpp"

namespace quarrow {

class ResidentialKit;

// The 18 residential building models: six houses (LOW density), six blocks
// (MEDIUM) and six towers (HIGH), drawn into a body and a cap buffer in the
// model space of BuildingModels, which grades and commits them.
//
// Window detail: every window element (a pane drawn through the kit's rows
// and grids) gains one quad a detail step, from the bare pane (0) through
// sill, frame and mullion to transom (4). At MEDIUM and HIGH a dry run at
// detail 0 counts the model's triangles t0 and window elements n, and the
// model is then drawn at the highest detail d up to the level's top (2 at
// MEDIUM, 4 at HIGH) whose count t0 + 2nd stays within the level's budget
// (175 and 480 triangles). LOW skips the dry run and stays at 0.
class ResidentialModels {
public:
    using Buffer = knotwork::TrafficMeshBuffer;
    using Quality = BuildingModels::Quality;

    static constexpr int BUDGET_MEDIUM = 175;
    static constexpr int BUDGET_HIGH = 480;

    // What the dry run of one model finds.
    struct Plan {
        int triangles = 0;  // t0: body and cap at detail 0
        int windows = 0;    // n: window elements
        int detail = 0;     // the detail the model is drawn at
    };

    // Draws the model of density (0 houses, 1 blocks, any other towers) and
    // variant (0..4, any other 5) at level q into the empty buffers.
    static void draw(int density, int variant, Quality q, Buffer& body, Buffer& cap);
    // The dry run of that model at q (at LOW: its counts, detail 0).
    static Plan plan(int density, int variant, Quality q);
    // The budget rule: the detail that t0 triangles and n window elements reach at q.
    static int detail_for(int t0, int n, Quality q);
    static int top_detail(Quality q);
    static int budget(Quality q);

private:
    static void draw_with(int density, int variant, ResidentialKit& kit);

    static void low0(ResidentialKit& m);
    static void low1(ResidentialKit& m);
    static void low2(ResidentialKit& m);
    static void low3(ResidentialKit& m);
    static void low4(ResidentialKit& m);
    static void low5(ResidentialKit& m);
    static void med0(ResidentialKit& m);
    static void med1(ResidentialKit& m);
    static void med2(ResidentialKit& m);
    static void med3(ResidentialKit& m);
    static void med4(ResidentialKit& m);
    static void med5(ResidentialKit& m);
    static void high0(ResidentialKit& m);
    static void high1(ResidentialKit& m);
    static void high2(ResidentialKit& m);
    static void high3(ResidentialKit& m);
    static void high4(ResidentialKit& m);
    static void high5(ResidentialKit& m);
};

}  // namespace quarrow
