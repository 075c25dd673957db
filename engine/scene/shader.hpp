#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// A shader built from source text. The backend wraps the text into its own
// vertex and fragment programs (GLSL ES 3.00 compatible, no version line):
//
// common   is placed in both stages: uniforms (set per material with
//          Material::set_uniform) and helper functions.
// vertex   may define `void vertex()`; it can change VERTEX (model space),
//          NORMAL and COLOR and read MODEL_MATRIX, VIEW_MATRIX,
//          PROJECTION_MATRIX, INSTANCE_COLOR and TIME. COLOR starts as the
//          vertex colour times the instance colour, as stored (sRGB).
// fragment may define `void fragment()`; it reads COLOR, NORMAL (world,
//          unit), WORLD_POSITION, UV and TIME and sets ALBEDO (linear light,
//          default: COLOR.rgb decoded from sRGB) and ALPHA (default COLOR.a).
//
// Lighting (for lit materials), the material's alpha, fog and the sRGB output
// are applied after fragment(). Both stages also see srgb_to_linear(),
// linear_to_srgb() and one float uniform per declared shader global
// (ShaderGlobals), such as map_saturation.
class Shader {
public:
    struct Code {
        std::string common;
        std::string vertex;
        std::string fragment;
    };

    Shader(std::string name, Code code);
    static std::shared_ptr<Shader> create(std::string name, Code code) {
        return std::make_shared<Shader>(std::move(name), std::move(code));
    }

    const std::string& name() const { return name_; }
    const Code& code() const { return code_; }
    std::uint64_t id() const { return id_; }

private:
    std::string name_;
    Code code_;
    std::uint64_t id_;
};

}  // namespace engine
