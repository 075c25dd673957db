#include "engine/core/json_reader.hpp"

#include <exception>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Json = JsonReader::Json;

// Longest part of a key quoted in a message.
constexpr std::size_t MAX_QUOTED_KEY = 64;

std::string quoted_key(const std::string& key) {
    if (key.size() <= MAX_QUOTED_KEY) return "\"" + key + "\"";
    return "\"" + key.substr(0, MAX_QUOTED_KEY) + "...\"";
}

// Builds the value from the parser's events with a stack of its own, so the
// nesting of the text never becomes nesting of calls. A handler that answers
// false stops the parse at once.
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
        if (!keys_[open_.size() - 1].insert(k).second) {
            error_ = "the key " + quoted_key(k) + " appears twice in one object";
            return false;
        }
        key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        // The library's message starts with its own code in brackets.
        std::string message = e.what();
        if (const auto end = message.find("] "); message.starts_with("[") && end != std::string::npos)
            message.erase(0, end + 2);
        error_ = std::move(message);
        return false;
    }

    Json& root() { return root_; }
    const std::string& error() const { return error_; }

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
        if (open_.size() >= JsonReader::MAX_DEPTH) {
            error_ = "nested more than " + std::to_string(JsonReader::MAX_DEPTH) + " levels deep";
            return false;
        }
        const bool object = container.is_object();
        open_.push_back(place(std::move(container)));
        if (keys_.size() < open_.size()) keys_.emplace_back();
        if (object) keys_[open_.size() - 1].clear();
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
    // Keys seen so far by each open object, by depth (kept for reuse).
    std::vector<std::unordered_set<std::string>> keys_;
    std::string key_;
    std::string error_;
};

}  // namespace

JsonReader::Result JsonReader::read(std::string_view text, std::string_view what) {
    Result result;
    const auto fail = [&](std::string_view why) {
        result.error = std::string(what) + ": " + std::string(why);
        return std::move(result);
    };
    try {
        Builder builder;
        // The library's lexer skips one byte-order mark at the start itself.
        if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false))
            return fail(builder.error().empty() ? "not valid JSON" : builder.error());
        result.value = std::move(builder.root());
    } catch (const std::bad_alloc&) {
        return fail("too large to read");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return result;
}

}  // namespace engine
