#pragma once

namespace quarrow {

// The room the largest building of a zone and density takes on its plot, in
// lot units: half its frontage, the y of its front face and the y of the
// deepest building's back face.
struct LotSpan {
    float x = 0.0f;
    float front = 0.0f;
    float back = 0.0f;
};

}  // namespace quarrow
