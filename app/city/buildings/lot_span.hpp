#pragma once

namespace quarrow {

// The room taken by the largest building of a zone and density, in lot
// units: half its frontage, the y of its front face and of the back face of
// the deepest one.
struct LotSpan {
    float x = 0.0f;
    float front = 0.0f;
    float back = 0.0f;
};

}  // namespace quarrow
