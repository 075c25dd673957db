/*
 * Builds one JSON object from the members a section has gathered, in the order they were added.
 * Plain columns become lists, blobs go through SaveChunks, and nested sections call to_json in
 * turn.
 */
#include "app/city/save/save_late.hpp"

#include <span>

#include "app/city/save/save_chunks.hpp"

namespace quarrow {

SaveLate::Json SaveLate::Blob::pack() const {
    const auto packed = [this](const auto& numbers) { return SaveChunks::pack(std::span(numbers), type); };
    // When later is set it is run on each call and values is ignored; add_blob_later leaves values
    // empty.
    return later ? std::visit(packed, later()) : std::visit(packed, values);
}

SaveLate::Json SaveLate::to_json() const {
    Json out = Json::object();
    for (const Member& m : members_) {
        if (const Json* value = std::get_if<Json>(&m.value)) {
            out[m.key] = *value;
        } else if (const Column* column = std::get_if<Column>(&m.value)) {
            Json list = Json::array();
            std::visit(
                [&list](const auto& numbers) {
                    for (const auto n : numbers) list.push_back(static_cast<std::int64_t>(n));
                },
                *column);
            out[m.key] = std::move(list);
        } else if (const Blob* blob = std::get_if<Blob>(&m.value)) {
            out[m.key] = blob->pack();
        } else {
            out[m.key] = std::get<std::shared_ptr<const SaveLate>>(m.value)->to_json();
        }
    }
    return out;
}

}  // namespace quarrow
