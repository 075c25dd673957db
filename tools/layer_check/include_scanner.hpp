#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace layers {

// The #include lines of one source text, with their line numbers. Lines
// inside block comments are skipped; conditions are not evaluated, so an
// include counts wherever it stands.
class IncludeScanner {
public:
    enum class Form { Quoted, Angled, Macro };

    struct Include {
        int line = 0;
        Form form = Form::Quoted;
        std::string header;  // as written, without the quotes or brackets

        // The header as it appears in the source: "a.hpp", <a.h> or MACRO.
        std::string spelled() const;
    };

    static std::vector<Include> scan(std::string_view text);
};

}  // namespace layers
