#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Project-wide float parameters seen by every shader (such as
// "map_saturation"). A parameter is declared once with its default; shaders
// compiled afterwards see it as `uniform float <name>;`.
namespace ShaderGlobals {

// Declares a parameter (again: keeps its value). Names must be GLSL
// identifiers; a bad name is refused with false.
bool declare(const std::string& name, float default_value);
// Sets a declared parameter; false when it was never declared.
bool set(std::string_view name, float value);
std::optional<float> get(std::string_view name);
bool is_declared(std::string_view name);
// Every declared parameter by name.
const std::map<std::string, float, std::less<>>& all();
// Bumped by every declaration, so the backend knows to rebuild its programs.
std::uint64_t layout_version();
// Forgets every parameter (tests).
void reset();

}  // namespace ShaderGlobals

}  // namespace engine
