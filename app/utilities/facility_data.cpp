/*
 * Turns JSON members into bounded numbers, texts and colours, and runs a catalogue's checks. A
 * missing or mistyped member gives a default or nothing instead of an error; is_text and at_least
 * tell such a member from one that really holds the default.
 */
#include "app/utilities/facility_data.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/hex_digit.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/resources.hpp"

namespace quarrow {

std::int64_t FacilityData::whole(const Json* v, double bound) {
    const std::optional<double> r = v != nullptr ? engine::real_number(*v) : std::nullopt;
    // The clamp comes before the cast because converting a double beyond 64 bits is undefined;
    // with a bound of 1000, 2500.7 gives 1000 and -3.9 gives -3.
    return r ? static_cast<std::int64_t>(std::trunc(std::clamp(*r, -bound, bound))) : 0;
}

double FacilityData::real(const Json* v, double fallback, double bound) {
    const std::optional<double> r = v != nullptr ? engine::real_number(*v) : std::nullopt;
    return r ? std::clamp(*r, -bound, bound) : fallback;
}

std::string FacilityData::text(const Json& d, std::string_view key) {
    const Json* v = engine::find_member(d, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool FacilityData::is_text(const Json& d, std::string_view key) {
    const Json* v = engine::find_member(d, key);
    return v != nullptr && v->is_string();
}

bool FacilityData::at_least(const Json* v, double least) {
    const std::optional<double> r = v != nullptr ? engine::real_number(*v) : std::nullopt;
    return r && *r >= least;
}

std::optional<FacilityData::Color> FacilityData::color(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() != 6) return std::nullopt;
    Color c = 0;
    for (const char ch : s) {
        const int digit = engine::hex_digit(ch);
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up four bits: "ff8000" becomes 0xff8000, and six
        // digits fill just 24 bits.
        c = (c << 4) | static_cast<Color>(digit);
    }
    return c;
}

std::string FacilityData::color_text(Color c) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(6, '0');
    // Fills from the last digit back, lowest four bits first; bits above the low 24 are dropped.
    for (int i = 5; i >= 0; --i, c >>= 4) out[static_cast<std::size_t>(i)] = DIGITS[c & 0xf];
    return out;
}

std::string FacilityData::check(const Json& d, const engine::DataFile::Rules& rules) {
    if (!d.is_object()) return std::string(engine::DataFile::NOT_JSON);
    std::string reason = rules.format ? engine::DataFile::check_format(d, *rules.format) : std::string();
    // The owner's check sees only objects whose format, if the rules name one, has passed.
    if (reason.empty() && rules.check) reason = rules.check(d);
    return reason;
}

FacilityData::Json FacilityData::load(std::string_view path, const engine::DataFile::Rules& rules) {
    return engine::DataFile::load(engine::Resources::path(std::string(path)), rules).value;
}

FacilityData::Json FacilityData::parse(std::string_view text, std::string_view path,
                                       const engine::DataFile::Rules& rules) {
    engine::DataFile::Read read = engine::DataFile::parse(text, path, rules);
    read.report();
    return std::move(read.value);
}

std::string_view FacilityData::local_id(std::string_view id, std::string_view prefix) {
    // The size test keeps id[prefix.size()] in range, so "garbage" under the prefix "garbage"
    // comes back whole. The result views the caller's characters and must not outlive them.
    if (id.size() > prefix.size() && id.starts_with(prefix) && id[prefix.size()] == '.') id.remove_prefix(prefix.size() + 1);
    return id;
}

}  // namespace quarrow
