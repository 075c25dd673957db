/*
 * Turns the text of build_info.json into a BuildInfo and formats it for display. get() loads the
 * file from the resource folder and hands its text to parse(), which starts from the struct's
 * defaults, so a failed read leaves a usable development build. title() and app_version() only
 * combine the fields already filled in.
 */
#include "app/build_info.hpp"

#include <fstream>
#include <sstream>

#include "engine/core/json_reader.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {

std::string BuildInfo::project_version() {
#ifdef QUARROW_PROJECT_VERSION
    const std::string configured = QUARROW_PROJECT_VERSION;
#else
    const std::string configured;
#endif
    return configured.empty() ? "0.0.0-dev" : configured;
}

BuildInfo BuildInfo::parse(const std::string& text) {
    BuildInfo info;
    const auto read = engine::JsonReader::read(text, "build_info.json");
    if (!read.ok() || !read.value->is_object()) return info;
    const auto& doc = *read.value;
    // The key's text, a number as its text; empty for anything else.
    auto text_of = [&](const char* key) -> std::string {
        auto it = doc.find(key);
        if (it == doc.end()) return {};
        if (it->is_string()) return it->get<std::string>();
        if (it->is_number()) return it->dump();
        return {};
    };
    // Only non-empty text replaces version and flavor, which keeps both never empty; sha may be
    // empty and is assigned as it comes.
    if (std::string v = text_of("version"); !v.empty()) info.version = std::move(v);
    info.sha = text_of("sha");
    if (std::string f = text_of("flavor"); !f.empty()) info.flavor = std::move(f);
    info.bugsink_dsn = text_of("bugsink_dsn");
    return info;
}

const BuildInfo& BuildInfo::get() {
    // The static runs the lambda once, on the first call, even with several threads calling.
    static const BuildInfo info = [] {
        std::ifstream in(engine::Resources::path("build_info.json"));
        if (!in) return BuildInfo{};
        std::stringstream ss;
        ss << in.rdbuf();
        return parse(ss.str());
    }();
    return info;
}

std::string BuildInfo::title() const {
    return "Quarrow " + version + (flavor == "release" ? std::string() : " (" + flavor + ")");
}

std::string BuildInfo::app_version() const {
    if (sha.empty()) return version;
    // substr stops at the end, so a revision shorter than seven characters is shown whole.
    return version + " (" + sha.substr(0, 7) + ")";
}

}  // namespace quarrow
