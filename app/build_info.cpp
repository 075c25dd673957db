#include "app/build_info.hpp"

#include <fstream>
#include <sstream>

#include "engine/core/json_reader.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {

BuildInfo BuildInfo::parse(const std::string& text) {
    BuildInfo info;
    const auto read = engine::JsonReader::read(text, "build_info.json");
    if (!read.ok() || !read.value->is_object()) return info;
    const auto& doc = *read.value;
    auto text_of = [&](const char* key, std::string& out) {
        auto it = doc.find(key);
        if (it != doc.end() && it->is_string()) out = it->get<std::string>();
    };
    text_of("version", info.version);
    text_of("sha", info.sha);
    text_of("flavor", info.flavor);
    text_of("bugsink_dsn", info.bugsink_dsn);
    if (info.flavor.empty()) info.flavor = "dev";
    return info;
}

const BuildInfo& BuildInfo::get() {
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
    std::string out = "Quarrow";
    if (!version.empty()) out += " " + version;
    out += " (" + flavor + ")";
    return out;
}

std::string BuildInfo::app_version() const {
    if (sha.empty()) return version;
    return version + " (" + sha.substr(0, 7) + ")";
}

}  // namespace quarrow
