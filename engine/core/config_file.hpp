#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/files.hpp"

namespace engine {

// A small settings file of sections and typed keys:
//
//   [graphics]
//   quality=1
//   scale=0.75
//   shadows=true
//   name="My city"
//
// Values are whole numbers, reals (always written with a point or an
// exponent), true/false, or texts in double quotes with \" \\ \n \r \t
// \0 escapes (a bare word that is no number reads as a text too). Blank lines
// and lines starting with # or ; are skipped. Sections and keys keep the
// order in which they were first seen or set, so saving is stable. Sections
// and keys are found through hash indexes, so reading and setting take time
// in proportion to the text, however many sections it has.
//
// Section and key names are non-empty and made of letters, digits and
// "_-./"; a set with any other name is refused.
class ConfigFile {
public:
    using Value = std::variant<int64_t, double, bool, std::string>;

    // Reads the file; a missing file gives an empty config quietly, a
    // damaged or unreadable one an empty config and a warning in the log.
    static ConfigFile load(const std::filesystem::path& path);
    // The config in the text, or nothing (and the reason in *error) when a
    // line is damaged.
    [[nodiscard]] static std::optional<ConfigFile> parse(std::string_view text, std::string* error = nullptr);

    std::string to_text() const;
    FileStatus save(const std::filesystem::path& path) const;

    bool has(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;
    const Value* get(std::string_view section, std::string_view key) const;

    // The value when it is of that type, else the fallback. get_real also
    // takes a whole number.
    int64_t get_int(std::string_view section, std::string_view key, int64_t fallback) const;
    double get_real(std::string_view section, std::string_view key, double fallback) const;
    bool get_bool(std::string_view section, std::string_view key, bool fallback) const;
    std::string get_text(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Each returns false (and logs an error) for a refused name.
    bool set(std::string_view section, std::string_view key, Value value);
    bool set_int(std::string_view section, std::string_view key, int64_t v) { return set(section, key, Value(v)); }
    bool set_real(std::string_view section, std::string_view key, double v) { return set(section, key, Value(v)); }
    bool set_bool(std::string_view section, std::string_view key, bool v) { return set(section, key, Value(v)); }
    bool set_text(std::string_view section, std::string_view key, std::string_view v) {
        return set(section, key, Value(std::string(v)));
    }

    // Removes a key (a section left with no key goes too); false when absent.
    bool erase(std::string_view section, std::string_view key);
    void erase_section(std::string_view section);
    void clear();

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    bool empty() const { return sections_.empty(); }

    static bool valid_name(std::string_view name);

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Where each name stands in its list.
    using Index = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;

    struct Entry {
        std::string key;
        Value value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        Index keys;
    };

    Section* find_section(std::string_view name);
    const Section* find_section(std::string_view name) const;
    Section& add_section(std::string_view name);

    std::vector<Section> sections_;  // in the order of the file
    Index section_index_;
};

}  // namespace engine
