#pragma once
#include <string>

namespace quarrow {

// Which build this is: its version, its source revision, its flavour and
// where error reports go, read once a run from build_info.json at the root of
// the resource folder (the build writes it; every key is optional). A
// missing file, text that does not parse or a top level that is not an object
// reads as the empty object: a development build of the project's version
// without reporting. Values are taken as text; a number becomes its text.
struct BuildInfo {
    // The version the project is configured with; "0.0.0-dev" without one.
    static std::string project_version();

    std::string version = project_version();  // never empty
    std::string sha;                          // may be empty
    std::string flavor = "dev";               // never empty
    // The reporting address: a secret of the build. Never log, show, save or
    // send it anywhere but to the reporting server itself. Empty: reports off.
    std::string bugsink_dsn;

    // The file's, cached for the run.
    static const BuildInfo& get();
    static BuildInfo parse(const std::string& text);

    // The version and the first seven characters of the revision:
    // "1.4.0 (0123456)"; the version alone without a revision.
    std::string app_version() const;
    // Exactly the flavour "dev": the Debug menu shows, the legal pages come
    // from the development base.
    bool is_dev() const { return flavor == "dev"; }
    // The window's title and --version's answer: "Quarrow 0.1.0 (dev)";
    // the player's build names no flavour: "Quarrow 0.1.0".
    std::string title() const;
};

}  // namespace quarrow
