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
    // The version and the first seven characters of the commit: "0.1.0 (1a2b3c4)";
    // the version alone without a commit.
    std::string app_version() const;
};

}  // namespace quarrow
