#include "engine/core/json_reader.hpp"

#include <utility>
#include <vector>

namespace engine {
namespace {

using Json = JsonReader::Json;

// Builds the value from the parser's events with a stack of its own, so the
// nesting of the text never becomes nesting of calls. The rules (depth, keys)
// are JsonRules' own, checked before a member is handed on.
class Builder {
public:
    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
    bool string(Json::string_t& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json(Json::binary_t(std::move(v)))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& k) {
        key_ = std::move(k);
        return true;
    }

    Json& root() { return root_; }

private:
    // Places a finished value (or a new container) where the text has it and
    // answers where it now lives.
    Json* place(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            auto& array = parent.get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            return &array.back();
        }
        // The key was checked against the object's others already: append it
        // without the object's own linear search for an equal key.
        auto& object = parent.get_ref<Json::object_t&>();
        object.emplace_back(std::move(key_), std::move(v));
        return &object.back().second;
    }

    bool put(Json&& v) {
        place(std::move(v));
        return true;
    }

    bool open(Json&& container) {
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Json root_;
    // Containers still open, outermost first. Only the innermost one grows,
    // so the pointers into its parents stay valid.
    std::vector<Json*> open_;
    std::string key_;
};

}  // namespace

JsonReader::Result JsonReader::read(std::string_view text, std::string_view what) {
    Result result;
    Builder builder;
    const std::string error = JsonRules<Builder>(builder).read(text);
    if (error.empty()) {
        result.value = std::move(builder.root());
    } else {
        result.error = std::string(what) + ": " + error;
    }
    return result;
}

}  // namespace engine
