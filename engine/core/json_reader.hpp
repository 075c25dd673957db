#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
};

}  // namespace engine
