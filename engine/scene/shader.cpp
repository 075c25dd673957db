/*
 * Keeps the moved-in name and source and draws a fresh id, so shaders with equal text still
 * differ.
 */
#include "engine/scene/shader.hpp"

#include "engine/scene/object_id.hpp"

namespace engine {

Shader::Shader(std::string name, Code code)
    : name_(std::move(name)), code_(std::move(code)), id_(next_object_id()) {}

}  // namespace engine
