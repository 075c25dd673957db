#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrow {

// The player's age band, the one thing the first launch asks: kept in
// "privacy.cfg" of the user-data folder (section "privacy", key
// "age_band"). Only the band is ever stored, never the birth date it was
// worked out from. Any value but the three bands reads as no answer, so the
// question is asked again.
class PrivacySettings {
public:
    static constexpr std::string_view CHILD = "child";
    static constexpr std::string_view TEEN = "teen";
    static constexpr std::string_view ADULT = "adult";
    static constexpr int MAX_AGE_YEARS = 120;
    static constexpr std::string_view SECTION = "privacy";
    static constexpr std::string_view KEY = "age_band";

    // A calendar month: year and month 1..12.
    struct YearMonth {
        int year = 0;
        int month = 0;
        // This month of the system's local date.
        static YearMonth now();
    };

    // The band of a player born in that month, as of today: "child" under
    // 13, "teen" under 18, else "adult"; "" for a month outside 1..12, a
    // future month or a birth more than MAX_AGE_YEARS back. The birth month
    // itself counts as before the birthday.
    static std::string band_for(int year, int month, YearMonth today = YearMonth::now());
    static bool is_band(std::string_view band);

    // The stored band, "" when none or not one of the three.
    static std::string age_band();
    static bool needs_first_launch() { return age_band().empty(); }
    // True until a band other than "child" is stored.
    static bool is_child_mode();
    // Stores a band and saves the file (its other keys kept). Anything but
    // the three bands is the caller's mistake: a failed check in checked
    // builds, refused (logged, nothing stored) in others. False when
    // refused or not saved.
    static bool complete_first_launch(std::string_view band);
    // Erases the stored band (when there is one) and saves the file.
    static bool reset_age_band();
    // The address of the privacy page.
    static std::string privacy_url();

    // The privacy file; tests point it elsewhere (none: the user-data folder's).
    static std::filesystem::path path();
    static void set_path(std::optional<std::filesystem::path> path);
};

}  // namespace quarrow
