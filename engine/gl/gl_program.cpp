/*
 * Turns shader text into a linked GL program and reports failure in its Result. build compiles the
 * vertex stage, then the fragment stage, then links; the first failure ends it with the stage's
 * name and the driver's log, after deleting the objects made so far.
 */
#include "engine/gl/gl_program.hpp"

#include <epoxy/gl.h>

#include <algorithm>

namespace engine {

namespace {

// A shader's or a program's info log, cut at its terminating zero.
template <typename GetLength, typename GetLog>
std::string info_log(GLuint object, GetLength get_length, GetLog get_log) {
    GLint len = 0;
    get_length(object, GL_INFO_LOG_LENGTH, &len);
    // At least one character is kept even when the driver reports a length of 0, so the result is
    // then an empty string.
    std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
    get_log(object, len, nullptr, log.data());
    return std::string(log.c_str());
}

GLuint compile(GLenum type, const std::string& text, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* ptr = text.c_str();
    glShaderSource(s, 1, &ptr, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    log = info_log(s, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(s);
    return 0;
}

}  // namespace

GlProgram::Result GlProgram::build(const std::string& vertex, const std::string& fragment) {
    Result r;
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, r.log);
    if (vs == 0) {
        r.stage = "vertex";
        return r;
    }
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, r.log);
    if (fs == 0) {
        glDeleteShader(vs);
        r.stage = "fragment";
        return r;
    }
    const GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // Attached shaders are just marked for deletion here; GL frees them with the program, so one
    // object is left to look after.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
        r.stage = "link";
        r.log = info_log(prog, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(prog);
        return r;
    }
    r.id = prog;
    return r;
}

}  // namespace engine
