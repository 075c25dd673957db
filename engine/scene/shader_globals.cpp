/*
 * Keeps one process-wide table of named floats, created on first use, with a layout counter beside
 * it. declare adds a name and advances the counter, set only swaps the number behind a known name,
 * and get reads it back. A changed value therefore leaves the counter alone: only a change in
 * which names exist moves it.
 */
#include "engine/scene/shader_globals.hpp"

#include <mutex>

namespace engine::ShaderGlobals {

namespace {

struct Store {
    std::mutex mutex;
    // The transparent comparator lets set and get search with a string_view without building a
    // std::string first.
    std::map<std::string, float, std::less<>> values;
    std::uint64_t layout = 1;
};

Store& store() {
    static Store s;
    return s;
}

bool is_identifier(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit is refused only in first place: "a1" passes, "1a" does not.
        if (!(alpha || (digit && i > 0))) return false;
    }
    // Names of GLSL's own and of the backend's built-ins are kept free.
    return name.rfind("gl_", 0) != 0 && name.rfind("u_", 0) != 0 && name.rfind("a_", 0) != 0 &&
           name.rfind("v_", 0) != 0;
}

}  // namespace

bool declare(const std::string& name, float default_value) {
    if (!is_identifier(name)) return false;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // emplace does nothing for a name already present, so a second declare returns true without
    // moving the counter or applying its new default.
    if (s.values.emplace(name, default_value).second) ++s.layout;
    return true;
}

bool set(std::string_view name, float value) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(name);
    if (it == s.values.end()) return false;
    it->second = value;
    return true;
}

std::optional<float> get(std::string_view name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(name);
    if (it == s.values.end()) return std::nullopt;
    return it->second;
}

bool is_declared(std::string_view name) { return get(name).has_value(); }

const std::map<std::string, float, std::less<>>& all() { return store().values; }

std::uint64_t layout_version() { return store().layout; }

void reset() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    // Goes on counting instead of returning to 1, so a version remembered from before the reset
    // cannot match.
    ++s.layout;
}

}  // namespace engine::ShaderGlobals
