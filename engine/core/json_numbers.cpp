/*
 * Converts parsed JSON numbers to int64 or double without silently changing a whole number. The
 * functions switch on the type the parser stored, so texts, booleans and nulls fall to the default
 * and give nothing. The ranged whole_number builds on the plain one, and find_member supplies the
 * pointer to look at first.
 */
#include "engine/core/json_numbers.hpp"

#include <cmath>
#include <limits>

namespace engine {

using Json = nlohmann::ordered_json;

bool is_number(const Json& value) {
    return value.is_number();
}

std::optional<int64_t> whole_number(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get_ref<const Json::number_integer_t&>();
    case Json::value_t::number_unsigned: {
        const uint64_t u = value.get_ref<const Json::number_unsigned_t&>();
        // The cast below would turn 9223372036854775808 into a negative number.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    case Json::value_t::number_float: {
        const double d = value.get_ref<const Json::number_float_t&>();
        // NaN fails both comparisons; infinities fail the range test.
        if (!(d >= -static_cast<double>(EXACT_REAL_LIMIT) && d <= static_cast<double>(EXACT_REAL_LIMIT)))
            return std::nullopt;
        // 3.0 passes and becomes 3, while 2.5 gives nothing. The range test above has to come
        // first, since casting a real outside int64 is undefined.
        if (std::trunc(d) != d) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<int64_t> whole_number(const Json& value, int64_t min, int64_t max) {
    const std::optional<int64_t> n = whole_number(value);
    if (!n || *n < min || *n > max) return std::nullopt;
    return n;
}

std::optional<double> real_number(const Json& value) {
    double d = 0.0;
    switch (value.type()) {
    case Json::value_t::number_integer:
        // Large integers may be rounded here: 9007199254740993 becomes 9007199254740992. Use
        // whole_number where the exact value matters.
        d = static_cast<double>(value.get_ref<const Json::number_integer_t&>());
        break;
    case Json::value_t::number_unsigned:
        d = static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
        break;
    case Json::value_t::number_float:
        d = value.get_ref<const Json::number_float_t&>();
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // A member that holds a JSON null still gives a pointer; the null pointer means there is no
    // such member.
    return it == object.end() ? nullptr : &*it;
}

}  // namespace engine
