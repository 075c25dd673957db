/*
 * Finds include directives by text alone, one line at a time, without running a preprocessor. Each
 * line first loses its comments, with the open-comment state carried from line to line, and what
 * is left is matched against "#", "include" and a header in quotes, in angle brackets or as a
 * macro name. Lines that do not fit are passed over silently.
 */
#include "tools/layer_check/include_scanner.hpp"

#include <cctype>

namespace layers {

namespace {

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The line with block comments taken out; `in_comment` carries an open
// comment over to the next line.
std::string strip_comments(std::string_view line, bool& in_comment) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (in_comment) {
            if (line.compare(i, 2, "*/") == 0) {
                in_comment = false;
                ++i;
            }
        } else if (line.compare(i, 2, "/*") == 0) {
            in_comment = true;
            ++i;
        } else if (line.compare(i, 2, "//") == 0) {
            break;
        } else {
            out += line[i];
        }
    }
    return out;
}

}  // namespace

std::string IncludeScanner::Include::spelled() const {
    switch (form) {
        case Form::Quoted: return "\"" + header + "\"";
        case Form::Angled: return "<" + header + ">";
        case Form::Macro: return header;
    }
    return header;
}

std::vector<IncludeScanner::Include> IncludeScanner::scan(std::string_view text) {
    std::vector<Include> found;
    bool in_comment = false;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // This has to run on every line, directive or not, because it keeps `in_comment` up to
        // date. `s` below is a view into `line`, which is why the header is copied out of it.
        const std::string line = strip_comments(raw, in_comment);
        std::string_view s = skip_blanks(line);
        if (s.empty() || s.front() != '#') continue;
        s = skip_blanks(s.substr(1));
        if (s.substr(0, 7) != "include") continue;
        s = skip_blanks(s.substr(7));
        if (s.empty()) continue;

        Include inc;
        inc.line = number;
        const char open = s.front();
        if (open == '"' || open == '<') {
            const char close = open == '"' ? '"' : '>';
            // The search starts at 1 because an opening quote is the same character as its closing
            // one. For "a.hpp" in quotes, stop is 6 and the header is the 5 characters from
            // position 1.
            const auto stop = s.find(close, 1);
            if (stop == std::string_view::npos) continue;
            inc.form = open == '"' ? Form::Quoted : Form::Angled;
            inc.header = std::string(s.substr(1, stop - 1));
        } else {
            // A macro name ends at the first character that cannot be part of an identifier, so
            // MACRO(x) is recorded as MACRO. It is not expanded.
            std::size_t n = 0;
            while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_')) ++n;
            if (n == 0) continue;
            inc.form = Form::Macro;
            inc.header = std::string(s.substr(0, n));
        }
        found.push_back(std::move(inc));
    }
    return found;
}

}  // namespace layers
