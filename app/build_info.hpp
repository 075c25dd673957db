#pragma once
#include <string>

namespace quarrow {

// The build's version and flavour, read once from build_info.json in the
// resource folder. A missing file or key gives the flavour "dev".
struct BuildInfo {
    std::string version;
    std::string sha;
    std::string flavor = "dev";
    std::string bugsink_dsn;

    static const BuildInfo& get();
    static BuildInfo parse(const std::string& text);
    // "Quarrow 0.1.0 (dev)"
    std::string title() const;
};

}  // namespace quarrow
