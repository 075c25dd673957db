#include "app/city/save/city_save.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_numbers.hpp"

namespace quarrow {

int64_t CitySave::fx(double v) {
    if (std::isnan(v)) return 0;
    // Scaling by a power of two is exact (or overflows to an infinity, which
    // the clamp below handles); std::round rounds halves away from zero.
    const double r = std::round(v * static_cast<double>(ONE));
    constexpr double two63 = 9'223'372'036'854'775'808.0;  // 2^63, exactly a double
    if (r >= two63) return std::numeric_limits<int64_t>::max();
    if (r <= -two63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

double CitySave::unfx(const Json& s) {
    switch (s.type()) {
    case Json::value_t::number_integer:
        return unfx(s.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
        return unfx(s.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
        return unfx(s.get_ref<const Json::number_float_t&>());
    default:
        return 0.0;
    }
}

bool CitySave::_num(const Json& v) {
    return engine::is_number(v);
}

CitySave::Json CitySave::_ints(const Json& v) {
    // Built with an explicit stack rather than by recursion (nor by Json's own
    // copy, which recurses): a damaged save may nest arbitrarily deep. Each
    // container gets all its slots before any slot is filled, so the
    // pointers on the stack stay valid.
    Json out;
    std::vector<std::pair<const Json*, Json*>> todo{{&v, &out}};
    while (!todo.empty()) {
        const auto [src, dst] = todo.back();
        todo.pop_back();
        if (src->is_array()) {
            const Json::array_t& from = src->get_ref<const Json::array_t&>();
            *dst = Json::array();
            Json::array_t& to = dst->get_ref<Json::array_t&>();
            to.resize(from.size());
            for (size_t i = 0; i < from.size(); ++i) todo.emplace_back(&from[i], &to[i]);
        } else if (src->is_object()) {
            // The keys of a parsed object are unique already, so they are
            // appended as they are, in their order.
            const Json::object_t::Container& from = src->get_ref<const Json::object_t&>();
            *dst = Json::object();
            Json::object_t::Container& to = dst->get_ref<Json::object_t&>();
            to.reserve(from.size());
            for (const auto& item : from) to.emplace_back(item.first, nullptr);
            for (size_t i = 0; i < from.size(); ++i) todo.emplace_back(&from[i].second, &to[i].second);
        } else if (src->is_number_float()) {
            const double d = src->get_ref<const Json::number_float_t&>();
            if (std::abs(d) < INTS_LIMIT && std::trunc(d) == d)
                *dst = static_cast<int64_t>(d);
            else
                *dst = d;
        } else {
            *dst = *src;
        }
    }
    return out;
}

}  // namespace quarrow
