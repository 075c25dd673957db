#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The licence text the licences screen shows, put together from the
// resource folder's licences/ when it is asked for:
// - the game's own notices: every "*.txt" of the folder ("third_party.txt"
//   first, the others by name), lines starting with "#" dropped;
// - the platform layer's: its own notice (engine/notice.txt), then each
//   package the game links, from the copyright file the build copied from
//   the installed package (packages/<package>.copyright): its name, the
//   copyright holders and licence of each of its parts, and then the texts
//   of those licences sorted by name.
class LicenceNotices {
public:
    static constexpr std::string_view ENGINE_HEADING = "QUARROW PLATFORM LAYER";
    static constexpr std::string_view COMPONENTS_HEADING = "SOFTWARE COMPONENTS INSIDE THE PLATFORM LAYER";
    static constexpr std::string_view LICENCES_HEADING = "LICENCE TEXTS OF THE COMPONENTS";
    static constexpr std::string_view THIRD_PARTY = "third_party.txt";

    // One package's copyright file.
    struct Part {
        std::vector<std::string> holders;
        std::string licence;
    };
    struct Licence {
        std::string name;
        std::string text;
        bool operator==(const Licence&) const = default;
    };
    struct Component {
        std::string name;
        std::vector<Part> parts;
        std::vector<Licence> licences;
    };
    // A machine-readable copyright file (paragraphs of "Files:",
    // "Copyright:" and "License:" fields) gives its parts and licence texts;
    // any other text is kept whole as the package's own notice.
    static Component parse_copyright(std::string_view package, std::string_view text);

    // folder: the licences folder of the resources.
    static std::string app_notices(const std::filesystem::path& folder);
    static std::string engine_notices(const std::filesystem::path& folder);
    // The app's notices, three line breaks, the platform layer's.
    static std::string notices(const std::filesystem::path& folder);
    // The resource folder's licences/.
    static std::filesystem::path folder();
};

}  // namespace quarrow
