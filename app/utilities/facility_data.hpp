#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarrow {

// Reading the facility catalogues (data/services.json, data/garbage.json,
// ...): the numbers, texts and colours of a kind's record. Numbers are held
// far inside 64 bits before they are cut, so no figure of a data file, however
// wild, overflows what is computed from it.
struct FacilityData {
    using Json = nlohmann::ordered_json;
    using Color = std::uint32_t;  // 0xRRGGBB

    static constexpr double NUMBER_BOUND = 1.0e15;

    // The number cut toward zero (0 for none or a non-number).
    static std::int64_t whole(const Json* v);
    // The number, or the fallback for none or a non-number.
    static double real(const Json* v, double fallback = 0.0);
    // The member as a text; "" when it is none or not a text.
    static std::string text(const Json& d, std::string_view key);
    static bool is_text(const Json& d, std::string_view key);
    // A number no less than `least`.
    static bool at_least(const Json* v, double least);
    // A colour text "rrggbb" as a colour; nothing for anything else.
    static std::optional<Color> color(const Json& v);
    static std::string color_text(Color c);
};

}  // namespace quarrow
