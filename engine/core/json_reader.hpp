#pragma once
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {


// The one way JSON text from outside the program (data files, saves) becomes
// a JSON value. The text is read strictly (RFC 8259: no comments, nothing
// after the value) with these rules on top:
//  - nesting deeper than MAX_DEPTH arrays and objects is refused before any
//    of the value is built, so every value handed out can be copied, compared
//    and written out again without exhausting the call stack;
//  - an object that names the same key twice is refused;
//  - one UTF-8 byte-order mark at the very start is skipped (anywhere else it
//    is a fault like any other stray byte).
// Object members keep the order of the text. Building the value takes time in
// proportion to the text, however many members an object has.
class JsonReader {
public:
    using Json = nlohmann::ordered_json;

    // The most arrays and objects that may be open at one point of the text.
    static constexpr std::size_t MAX_DEPTH = 512;

    struct [[nodiscard]] Result {
        std::optional<Json> value;
        std::string error;  // empty when value holds; else names `what` and the fault
        bool ok() const { return value.has_value(); }
    };

    // Reads `text`; `what` names it in the error (usually the file's path).
    // Never throws.
    static Result read(std::string_view text, std::string_view what);

    // The rules for a reader of one's own: JsonRules below.
};

// The rules of JsonReader for a reader that takes the text's events itself,
// so that text can be read into a structure of one's own without building a
// JSON value. The handler has the callbacks of the JSON library's SAX
// interface (null, boolean, number_integer, number_unsigned, number_float,
// string, binary, start_object, key, end_object, start_array, end_array), each
// answering whether to go on. The rules stand between the parser (the
// library's, through read(), or any that makes the same calls) and the
// handler: they count the nesting and the keys of every open object, and stop
// the text at the first fault, before the handler sees the container or key
// that breaks a rule.
template <typename Handler>
class JsonRules {
public:
    using Json = JsonReader::Json;

    explicit JsonRules(Handler& handler) : h_(handler) {}

    // Reads the whole text into the handler. Empty when it was read, else the
    // fault in the words of JsonReader::read without its `what` ("stopped"
    // when the handler answered false). Never throws.
    std::string read(std::string_view text) {
        try {
            // The library's lexer skips one byte-order mark at the start itself.
            if (Json::sax_parse(text.begin(), text.end(), this, Json::input_format_t::json, true, false)) return {};
            return error_.empty() ? "stopped" : error_;
        } catch (const std::bad_alloc&) {
            return "too large to read";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    bool null() { return h_.null(); }
    bool boolean(bool v) { return h_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return h_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return h_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return h_.number_float(v, s); }
    bool string(Json::string_t& v) { return h_.string(v); }
    bool binary(Json::binary_t& v) { return h_.binary(v); }
    bool start_object(std::size_t n) { return open(true) && h_.start_object(n); }
    bool start_array(std::size_t n) { return open(false) && h_.start_array(n); }
    bool end_object() {
        --depth_;
        return h_.end_object();
    }
    bool end_array() {
        --depth_;
        return h_.end_array();
    }
    bool key(Json::string_t& k) {
        if (!keys_[depth_ - 1].insert(k)) {
            error_ = "the key " + quoted(k) + " appears twice in one object";
            return false;
        }
        return h_.key(k);
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        // The library's message starts with its own code in brackets.
        std::string message = e.what();
        if (const auto end = message.find("] "); message.starts_with("[") && end != std::string::npos)
            message.erase(0, end + 2);
        error_ = std::move(message);
        return false;
    }

    // Why the text was refused: empty while no rule was broken.
    const std::string& error() const { return error_; }
    // Whether it was refused for its nesting.
    bool too_deep() const { return too_deep_; }

private:
    // Longest part of a key quoted in a message.
    static constexpr std::size_t MAX_QUOTED_KEY = 64;
    // Objects with up to this many keys are searched in a list, larger ones
    // in a hash set.
    static constexpr std::size_t FEW_KEYS = 16;

    static std::string quoted(const std::string& key) {
        if (key.size() <= MAX_QUOTED_KEY) return "\"" + key + "\"";
        return "\"" + key.substr(0, MAX_QUOTED_KEY) + "...\"";
    }

    // The keys of one open object (kept by depth for reuse).
    struct Keys {
        std::vector<std::string> few;
        std::unordered_set<std::string> many;
        // Costs what the last object at this depth put in, never what an
        // earlier one did: a set emptied in place keeps its buckets and
        // every later clear would sweep them all again.
        void clear() {
            few.clear();
            if (!many.empty()) std::unordered_set<std::string>().swap(many);
        }
        bool insert(const std::string& k) {
            if (many.empty() && few.size() < FEW_KEYS) {
                for (const std::string& seen : few) {
                    if (seen == k) return false;
                }
                few.push_back(k);
                return true;
            }
            if (many.empty()) many.insert(few.begin(), few.end());
            return many.insert(k).second;
        }
    };

    bool open(bool object) {
        if (depth_ >= JsonReader::MAX_DEPTH) {
            too_deep_ = true;
            error_ = "nested more than " + std::to_string(JsonReader::MAX_DEPTH) + " levels deep";
            return false;
        }
        ++depth_;
        if (keys_.size() < depth_) keys_.emplace_back();
        if (object) keys_[depth_ - 1].clear();
        return true;
    }

    Handler& h_;
    std::size_t depth_ = 0;  // containers open
    std::vector<Keys> keys_;
    std::string error_;
    bool too_deep_ = false;
};

}  // namespace engine
