#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Numbers read back from JSON files (saves, data files).
//
// A JSON reader may hand back any number as a real, so wherever a whole
// number is due a real whose fraction is zero is accepted as well as an
// integer. Integers that the parser kept as integers are taken exactly, all
// 64 bits. A real is taken only when it is finite, has no fraction and lies
// within +-2^53, the range in which every whole number has its own real:
// beyond it a real cannot tell neighbouring whole numbers apart, so the number
// that was written may not be the number that was read.

// True for an integer (signed or unsigned) or a real, false for anything else.
bool is_number(const nlohmann::ordered_json& value);

// The whole number in `value`, or nothing for a non-number, a fraction, NaN,
// an infinity, a real beyond +-2^53 or an integer beyond the int64 range.
std::optional<int64_t> whole_number(const nlohmann::ordered_json& value);

// As above, and also nothing when the number lies outside min..max (inclusive).
std::optional<int64_t> whole_number(const nlohmann::ordered_json& value, int64_t min, int64_t max);

// Any finite number as a real, or nothing.
std::optional<double> real_number(const nlohmann::ordered_json& value);

// The member `key` of an object, or null when `object` is no object or has no
// such key (a const lookup that never asserts or throws).
const nlohmann::ordered_json* find_member(const nlohmann::ordered_json& object, std::string_view key);

// Largest magnitude up to which every whole number is exactly a double (2^53).
inline constexpr int64_t EXACT_REAL_LIMIT = int64_t{1} << 53;

}  // namespace engine
