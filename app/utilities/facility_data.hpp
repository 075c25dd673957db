#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/city/kinds/facility_kind.hpp"
#include "engine/core/data_file.hpp"

namespace quarrow {

// Reading the facility catalogues (data/services.json, data/garbage.json,
// ...): the numbers, texts and colours of a kind's record. Numbers are held
// far inside 64 bits before they are cut, so no figure of a data file, however
// wild, overflows what is computed from it.
struct FacilityData {
    using Json = nlohmann::ordered_json;
    using Color = std::uint32_t;  // 0xRRGGBB

    static constexpr double NUMBER_BOUND = 1.0e15;

    // The number cut toward zero (0 for none or a non-number), held within
    // the bound (a store whose figures multiply further passes a smaller one).
    static std::int64_t whole(const Json* v, double bound = NUMBER_BOUND);
    // The number held within the bound, or the fallback for none or a non-number.
    static double real(const Json* v, double fallback = 0.0, double bound = NUMBER_BOUND);
    // The member as a text; "" when it is none or not a text.
    static std::string text(const Json& d, std::string_view key);
    static bool is_text(const Json& d, std::string_view key);
    // A number no less than `least`.
    static bool at_least(const Json* v, double least);
    // A colour text "rrggbb" as a colour; nothing for anything else.
    static std::optional<Color> color(const Json& v);
    static std::string color_text(Color c);

    // ---- a catalogue file as a whole
    // "not JSON" for no object, "unknown format", or the owner's reason; "" for good data.
    static std::string check(const Json& d, const engine::DataFile::Rules& rules);
    // The catalogue in the app's resources (reported when damaged).
    static Json load(std::string_view path, const engine::DataFile::Rules& rules);
    // The catalogue from text, as load reads it (reported when damaged).
    static Json parse(std::string_view text, std::string_view path, const engine::DataFile::Rules& rules);

    // ---- kinds
    // A kind id without its store's prefix and dot ("garbage.landfill" ->
    // "landfill"); any other id as it is.
    static std::string_view local_id(std::string_view id, std::string_view prefix);
    // A catalogue kind as the registry lists it: its id is the prefix, a dot
    // and its data id.
    template <typename Kind>
    static FacilityKind listed(std::string_view prefix, const Kind& k) {
        FacilityKind f;
        f.name = k.label;
        f.short_name = k.short_label;
        f.unlock = k.unlock;
        f.id = std::string(prefix) + "." + k.name;
        f.cost = k.cost;
        f.size = k.size;
        f.height = k.height;
        f.color = k.color;
        return f;
    }
};

}  // namespace quarrow
