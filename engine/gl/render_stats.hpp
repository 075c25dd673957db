#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

// What the backend did in its last frame, and what it holds on the GPU.
struct RenderStats {
    std::size_t draw_calls = 0;         // colour and shadow passes together
    std::size_t shadow_draw_calls = 0;
    std::uint64_t primitives = 0;       // triangles drawn, every instance counted
    std::size_t items = 0;              // surfaces drawn in the colour pass
    std::size_t culled = 0;             // surfaces left out by the camera's view
    std::size_t buffer_uploads = 0;     // vertex and instance buffers written this frame
    std::uint64_t uploaded_bytes = 0;
    std::size_t texture_uploads = 0;
    std::size_t program_builds = 0;     // shader programs compiled this frame
    // Draws of a kind (DrawKind: program, render state, vertex layout,
    // samplers) met for the first time: the driver may build code for each,
    // which can stall the frame. Kinds the scene prepared ahead are not counted.
    std::size_t new_draw_kinds = 0;
    std::size_t prepared_kinds = 0;     // kinds the scene declared, made ready this frame
    std::uint64_t video_memory = 0;     // bytes of buffers, textures and targets held
};

}  // namespace engine
