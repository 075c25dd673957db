#pragma once
#include <string>
#include <string_view>

namespace quarrow {

// The addresses of the privacy and terms pages: the live base in player
// builds, the live base followed by "/dev" in development builds, then
// "/privacy" or "/terms". These two pages are the only addresses the game
// ever opens in the browser; nothing read from data picks one.
class LegalLinks {
public:
    static constexpr std::string_view LIVE_BASE = "https://quarrow.app/legal";

    // Whether this build is a development build (the build information's flavour).
    static bool dev_build();

    static std::string base(bool is_dev = dev_build());
    static std::string privacy(bool is_dev = dev_build());
    static std::string terms(bool is_dev = dev_build());
    // Open the page in the system browser; false when the system could not.
    static bool open_privacy(bool is_dev = dev_build());
    static bool open_terms(bool is_dev = dev_build());
};

}  // namespace quarrow
