/*
 * Works out an age band from a birth month and keeps it as one text value in a config file. Reads
 * and writes share the store behind privacy_store(), so set_path() moves them all at once. What is
 * read passes through is_band(), and the first launch and child mode both build on that filtered
 * answer.
 */
#include "app/privacy/privacy_settings.hpp"

#include <algorithm>
#include <ctime>

#include "app/legal/legal_links.hpp"
#include "app/settings/config_store.hpp"
#include "engine/core/check.hpp"
#include "engine/core/log.hpp"

namespace quarrow {

namespace {

// Made on first use and shared from then on, so a path set earlier holds for later calls.
ConfigStore& privacy_store() {
    static ConfigStore s("privacy.cfg");
    return s;
}

}  // namespace

PrivacySettings::YearMonth PrivacySettings::YearMonth::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    (void)localtime_r(&t, &local);
    // The C library counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1};
}

std::string PrivacySettings::band_for(int year, int month, YearMonth today) {
    if (month < 1 || month > 12) return "";
    const long years = static_cast<long>(today.year) - year;
    // With today at June 2030, a birth in June 2017 is 156 months back and (156 - 1) / 12 = 12,
    // still a child; May 2017 gives 157 months and 156 / 12 = 13, a teen.
    const long months = years * 12 + (today.month - month);
    // The upper limit compares calendar years only, so the month makes no difference to it.
    if (months < 0 || years > MAX_AGE_YEARS) return "";
    // Whole years past, the birth month itself not yet past the birthday.
    const long age = std::max(0L, (months - 1) / 12);
    if (age < 13) return std::string(CHILD);
    if (age < 18) return std::string(TEEN);
    return std::string(ADULT);
}

bool PrivacySettings::is_band(std::string_view band) { return band == CHILD || band == TEEN || band == ADULT; }

std::string PrivacySettings::age_band() {
    std::string band = privacy_store().read().get_text(SECTION, KEY, "");
    return is_band(band) ? band : std::string();
}

bool PrivacySettings::is_child_mode() {
    const std::string band = age_band();
    // No answer counts as a child, so the stricter mode holds until a band is known.
    return band.empty() || band == CHILD;
}

bool PrivacySettings::complete_first_launch(std::string_view band) {
    QUARROW_CHECK(is_band(band));
    if (!is_band(band)) {
        engine::Log::error("Age band refused: \"%.*s\" is not one of child, teen, adult",
                           static_cast<int>(band.size()), band.data());
        return false;
    }
    // The lambda holds a view and not a copy, so it must run before this call returns.
    return privacy_store().update([band](engine::ConfigFile& cfg) { (void)cfg.set_text(SECTION, KEY, band); });
}

bool PrivacySettings::reset_age_band() {
    return privacy_store().update([](engine::ConfigFile& cfg) { (void)cfg.erase(SECTION, KEY); });
}

std::string PrivacySettings::privacy_url() { return LegalLinks::privacy(); }

std::filesystem::path PrivacySettings::path() { return privacy_store().path(); }

void PrivacySettings::set_path(std::optional<std::filesystem::path> path) { privacy_store().set_path(std::move(path)); }

}  // namespace quarrow
