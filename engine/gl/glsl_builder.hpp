#pragma once
#include <string>

namespace engine {

class Shader;

// Turns a shader's text into full GLSL programs around the engine's own
// inputs, lighting, shadows, fog and sRGB output. The same text serves
// desktop GL 3.3 core and GLES 3.00; only the version line differs.
namespace GlslBuilder {

enum class Pass { Color, Depth };

struct Sources {
    std::string vertex;
    std::string fragment;
};

// The version line (and precision lines on GLES).
std::string header(bool gles);
// Programs for a shader (null: the built-in vertex-colour shader).
Sources build(const Shader* shader, Pass pass, bool gles);

}  // namespace GlslBuilder

}  // namespace engine
