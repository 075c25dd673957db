/*
 * Keeps settings as named sections of typed values and converts them to and from text. parse works
 * line by line and picks each value's type from its spelling; to_text spells values so that they
 * read back with the same type. Sections and entries sit in vectors in the order they were added,
 * and each vector has an index from name to position that must change in step with it. Lookups go
 * through find_section and get, and parse stores its values through set, so files and callers
 * follow the same rules.
 */
#include "engine/core/config_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// Settings files are tiny; anything this large is not one.
constexpr size_t MAX_CONFIG_BYTES = size_t{1} << 20;

std::string_view trim(std::string_view s) {
    // Dropping '\r' lets files with CRLF line ends parse the same as those with LF.
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Undoes quote. A bare quote inside the text or an unknown escape makes the whole value damaged
// rather than being kept as written.
std::optional<std::string> unquote(std::string_view s) {
    // s starts and ends with a quote.
    if (s.size() < 2 || s.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return std::nullopt;
        if (c == '\\') {
            // The escaped character must come before the closing quote. In "ab\" the backslash
            // would use up that quote, so the text is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            switch (s[++i]) {
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case '0': c = '\0'; break;
                default: return std::nullopt;
            }
        }
        out.push_back(c);
    }
    return out;
}

// Escaping '\n' and '\0' is needed for the text to survive a reload: parse splits at line ends
// before it looks at quotes, and it refuses a line holding a NUL byte.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// Judges by the first character only, so a value such as 12abc is taken for a number and refused
// by parse_value instead of becoming a bare word.
bool looks_numeric(std::string_view s) {
    if (s.empty()) return false;
    const char c = s.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Parses one value; the error text says why it is damaged.
std::optional<ConfigFile::Value> parse_value(std::string_view s, std::string& error) {
    if (s.empty()) {
        error = "no value";
        return std::nullopt;
    }
    if (s.front() == '"') {
        auto text = unquote(s);
        if (!text) error = "bad quoted text";
        return text ? std::optional<ConfigFile::Value>(std::move(*text)) : std::nullopt;
    }
    // These words match in lower case only and without quotes; True becomes a bare word, and
    // "true" in quotes stays text.
    if (s == "true") return ConfigFile::Value(true);
    if (s == "false") return ConfigFile::Value(false);
    if (s == "inf" || s == "+inf") return ConfigFile::Value(HUGE_VAL);
    if (s == "-inf") return ConfigFile::Value(-HUGE_VAL);
    if (s == "nan") return ConfigFile::Value(std::nan(""));
    if (looks_numeric(s)) {
        // from_chars accepts no leading '+', so one is removed here. The check below then refuses
        // a lone "+", "++5" and "+-5", while "-5" passes because nothing was removed from it.
        std::string_view digits = s.front() == '+' ? s.substr(1) : s;
        if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits != s)) {
            error = "bad number";
            return std::nullopt;
        }
        const char* end = digits.data() + digits.size();
        int64_t i = 0;
        auto [ip, iec] = std::from_chars(digits.data(), end, i);
        // The whole text must be used up. For 1.5 or 1e3 the integer parse stops early, and the
        // value is tried as a real below.
        if (iec == std::errc() && ip == end) return ConfigFile::Value(i);
        // A whole number too large for 64 bits is an error; falling through would silently round
        // it to a double.
        if (iec == std::errc::result_out_of_range && ip == end) {
            error = "whole number out of range";
            return std::nullopt;
        }
        double d = 0.0;
        auto [dp, dec] = std::from_chars(digits.data(), end, d);
        if (dec == std::errc() && dp == end) return ConfigFile::Value(d);
        error = "bad number";
        return std::nullopt;
    }
    return ConfigFile::Value(std::string(s));  // a bare word
}

// Without a precision, to_chars gives the shortest text that reads back as exactly the same
// double.
std::string format_real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string out(buf, ec == std::errc() ? p : buf);
    // A real with no fraction prints as "3", which would reload as an integer, so it becomes
    // "3.0". An exponent form such as 1e+30 already reads as a real.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string format_value(const ConfigFile::Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return format_real(*d);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    // Text is quoted even when it is a plain word, so the string "true" or "12" does not reload as
    // a bool or a number.
    return quote(std::get<std::string>(v));
}

}  // namespace

// Leaves out spaces, '=', brackets, '#' and ';', so a written name cannot be mistaken for other
// syntax or changed by trimming.
bool ConfigFile::valid_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == '/';
    });
}

// Stops at the first damaged line and returns nothing, not the part read so far. `error` may be
// null; otherwise it gets the line number, counted from 1, and the reason.
std::optional<ConfigFile> ConfigFile::parse(std::string_view text, std::string* error) {
    ConfigFile config;
    std::string current;
    size_t line_no = 0;
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(line_no) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++line_no;
        const size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // The last line may lack a newline; the rest of the text is then used up, which ends the
        // loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);

        // Comments are recognised only at the start of a line. In "a = 1 # x" the value is "1 #
        // x", which is a bad number.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        if (line.front() == '[') {
            if (line.back() != ']') return fail("unclosed section name");
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            if (!valid_name(name)) return fail("bad section name");
            current = std::string(name);
            // A repeated header goes on filling the earlier section. A section without keys is
            // kept too.
            if (config.find_section(current) == nullptr) config.add_section(current);
            continue;
        }
        // Splits at the first '=', so the value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("no '=' in the line");
        const std::string_view key = trim(line.substr(0, eq));
        if (!valid_name(key)) return fail("bad key name");
        if (current.empty()) return fail("a key before any section");
        std::string why;
        auto value = parse_value(trim(line.substr(eq + 1)), why);
        if (!value) return fail(why);
        config.set(current, key, std::move(*value));  // a later duplicate wins
    }
    return config;
}

// Does not report failure to the caller: a missing, unreadable or damaged file gives an empty
// config, so each getter then answers its fallback. A missing file is not logged.
ConfigFile ConfigFile::load(const std::filesystem::path& path) {
    FileRead read = Files::read_text(path, MAX_CONFIG_BYTES);
    if (!read.ok()) {
        if (!read.missing) Log::warning("Config file %s is unreadable, using defaults: %s", path.c_str(), read.error.c_str());
        return {};
    }
    std::string error;
    auto config = parse(*read.text, &error);
    if (!config) {
        Log::warning("Config file %s is damaged, using defaults: %s", path.c_str(), error.c_str());
        return {};
    }
    return std::move(*config);
}

std::string ConfigFile::to_text() const {
    std::string out;
    for (const auto& section : sections_) {
        if (!out.empty()) out += '\n';
        out += '[' + section.name + "]\n";
        for (const auto& e : section.entries) out += e.key + '=' + format_value(e.value) + '\n';
    }
    return out;
}

FileStatus ConfigFile::save(const std::filesystem::path& path) const { return Files::write_text_atomic(path, to_text()); }

// The pointer goes into sections_, so adding or erasing a section can leave it dangling.
ConfigFile::Section* ConfigFile::find_section(std::string_view name) {
    const auto it = section_index_.find(name);
    return it == section_index_.end() ? nullptr : &sections_[it->second];
}

// The caller must have checked that the name is new. emplace would keep the old index entry for a
// duplicate, and the second section could not be found by name.
ConfigFile::Section& ConfigFile::add_section(std::string_view name) {
    // The index is taken before the vector grows, so it is the new section's position.
    section_index_.emplace(std::string(name), sections_.size());
    return sections_.emplace_back(Section{std::string(name), {}, {}});
}

void ConfigFile::clear() {
    sections_.clear();
    section_index_.clear();
}

const ConfigFile::Section* ConfigFile::find_section(std::string_view name) const {
    // The non-const overload changes nothing itself, and the result is const again here.
    return const_cast<ConfigFile*>(this)->find_section(name);
}

// Null when either the section or the key is absent. The pointer is valid only until the config is
// next changed.
const ConfigFile::Value* ConfigFile::get(std::string_view section, std::string_view key) const {
    const Section* s = find_section(section);
    if (s == nullptr) return nullptr;
    const auto it = s->keys.find(key);
    return it == s->keys.end() ? nullptr : &s->entries[it->second].value;
}

bool ConfigFile::has(std::string_view section, std::string_view key) const { return get(section, key) != nullptr; }

bool ConfigFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

// A value of another type counts as absent: a stored 2.0 gives the fallback, not 2.
int64_t ConfigFile::get_int(std::string_view section, std::string_view key, int64_t fallback) const {
    const Value* v = get(section, key);
    const auto* i = v != nullptr ? std::get_if<int64_t>(v) : nullptr;
    return i != nullptr ? *i : fallback;
}

double ConfigFile::get_real(std::string_view section, std::string_view key, double fallback) const {
    const Value* v = get(section, key);
    if (v == nullptr) return fallback;
    if (const auto* d = std::get_if<double>(v)) return *d;
    // A whole number is accepted as a real, so a setting written by hand as 5 works as 5.0.
    if (const auto* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    return fallback;
}

bool ConfigFile::get_bool(std::string_view section, std::string_view key, bool fallback) const {
    const Value* v = get(section, key);
    const auto* b = v != nullptr ? std::get_if<bool>(v) : nullptr;
    return b != nullptr ? *b : fallback;
}

std::string ConfigFile::get_text(std::string_view section, std::string_view key, std::string_view fallback) const {
    const Value* v = get(section, key);
    const auto* t = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    return t != nullptr ? *t : std::string(fallback);
}

bool ConfigFile::set(std::string_view section, std::string_view key, Value value) {
    if (!valid_name(section) || !valid_name(key)) {
        // The views need not end in a NUL, so their lengths are passed along.
        Log::error("ConfigFile: refused the name [%.*s] %.*s", static_cast<int>(section.size()), section.data(),
                   static_cast<int>(key.size()), key.data());
        return false;
    }
    Section* s = find_section(section);
    if (s == nullptr) s = &add_section(section);
    // An existing key keeps its place in the order and may change its type.
    if (const auto it = s->keys.find(key); it != s->keys.end()) {
        s->entries[it->second].value = std::move(value);
        return true;
    }
    s->keys.emplace(std::string(key), s->entries.size());
    s->entries.push_back({std::string(key), std::move(value)});
    return true;
}

bool ConfigFile::erase(std::string_view section, std::string_view key) {
    Section* s = find_section(section);
    if (s == nullptr) return false;
    const auto it = s->keys.find(key);
    if (it == s->keys.end()) return false;
    // The position is copied out first, as erasing from the index invalidates the iterator.
    const size_t at = it->second;
    s->keys.erase(it);
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Entries after the gap moved down by one. With a, b, c and b erased, c goes from 2 to 1.
    for (size_t i = at; i < s->entries.size(); ++i) s->keys[s->entries[i].key] = i;
    // Removing the last key removes its section as well, after which `s` must not be used.
    if (s->entries.empty()) erase_section(section);
    return true;
}

void ConfigFile::erase_section(std::string_view section) {
    const auto it = section_index_.find(section);
    if (it == section_index_.end()) return;
    const size_t at = it->second;
    section_index_.erase(it);
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(at));
    // Later sections moved down by one, so their index positions are rewritten to match.
    for (size_t i = at; i < sections_.size(); ++i) section_index_[sections_[i].name] = i;
}

std::vector<std::string> ConfigFile::sections() const {
    std::vector<std::string> names;
    for (const auto& s : sections_) names.push_back(s.name);
    return names;
}

std::vector<std::string> ConfigFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = find_section(section)) {
        for (const auto& e : s->entries) names.push_back(e.key);
    }
    return names;
}

}  // namespace engine
