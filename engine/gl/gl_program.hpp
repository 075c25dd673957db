#pragma once
#include <string>

namespace engine {

// Builds GLSL programs from vertex and fragment text.
struct GlProgram {
    struct [[nodiscard]] Result {
        unsigned id = 0;      // the program (GLuint), 0 when it failed
        std::string stage;    // on failure: "vertex", "fragment" or "link"
        std::string log;      // on failure: the driver's message
    };
    // Compiles both stages and links them; a failure deletes what was made.
    // Needs a current GL context.
    static Result build(const std::string& vertex, const std::string& fragment);
};

}  // namespace engine
