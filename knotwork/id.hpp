#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace knotwork {

// A 64-bit id of one kind of thing (Tag tells the kinds apart), so that an id
// of one kind cannot be passed for another or for a plain number. 0 is the
// "none" id, the value of a default id. Saves and JSON hold the plain number
// (`value()`); an id is made from a number only explicitly.
template <typename Tag>
class Id {
public:
    constexpr Id() = default;
    constexpr explicit Id(std::int64_t value) : value_(value) {}

    // The none id (0).
    static constexpr Id none() { return Id{}; }

    constexpr std::int64_t value() const { return value_; }
    constexpr bool is_none() const { return value_ == 0; }
    constexpr explicit operator bool() const { return value_ != 0; }

    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;

    template <typename H>
    friend H AbslHashValue(H h, Id id) {
        return H::combine(std::move(h), id.value_);
    }
    friend std::ostream& operator<<(std::ostream& out, Id id) { return out << id.value_; }

    // JSON holds an id as its plain number.
    template <typename Json>
    friend void to_json(Json& json, Id id) {
        json = id.value_;
    }
    template <typename Json>
    friend void from_json(const Json& json, Id& id) {
        id = Id(json.template get<std::int64_t>());
    }

private:
    std::int64_t value_ = 0;
};

// The plain numbers of ids, in the same order, and back.
template <typename Tag>
std::vector<std::int64_t> id_values(const std::vector<Id<Tag>>& ids) {
    std::vector<std::int64_t> values;
    values.reserve(ids.size());
    for (const Id<Tag> id : ids) values.push_back(id.value());
    return values;
}
template <typename IdType>
std::vector<IdType> ids_from(const std::vector<std::int64_t>& values) {
    std::vector<IdType> ids;
    ids.reserve(values.size());
    for (const std::int64_t v : values) ids.emplace_back(v);
    return ids;
}

using NodeId = Id<struct NodeTag>;
using SegmentId = Id<struct SegmentTag>;

}  // namespace knotwork

template <typename Tag>
struct std::hash<knotwork::Id<Tag>> {
    std::size_t operator()(knotwork::Id<Tag> id) const noexcept { return std::hash<std::int64_t>{}(id.value()); }
};
