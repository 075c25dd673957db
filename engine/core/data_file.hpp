#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json_reader.hpp"

namespace engine {

// The one way the game's read-only data files (road types, milestones, and
// every catalogue after them) are read. A data file is one JSON object, read
// through JsonReader; these checks run in order and the first that fails makes
// the file damaged, with that reason:
//  1. the file is there, readable, not empty, JSON, and its top value is an
//     object: else "not JSON" (with the cause in the detail);
//  2. when the file has a format, "format" is that text and "version" (0 when
//     absent) is that whole number, never a fraction cut to one: else
//     "unknown format";
//  3. the owner's own check answers no reason.
// A damaged file is reported as the error "<path> is damaged: <reason>" and
// the owner's empty defaults stand in for it, so the game runs on without the
// file's entries. Nothing here throws.
class DataFile {
public:
    using Json = JsonReader::Json;

    static constexpr std::string_view NOT_JSON = "not JSON";
    static constexpr std::string_view UNKNOWN_FORMAT = "unknown format";

    // The "format" text and "version" number a file must carry.
    struct Format {
        std::string_view name;
        std::int64_t version = 1;
    };

    // What one data file must be, beyond a JSON object.
    struct Rules {
        std::optional<Format> format;  // none for a file that names no format
        // The owner's check, run after the format's: "" when the object is
        // usable, else the reason. None accepts any object.
        std::function<std::string(const Json&)> check;
        // What stands in for a damaged file.
        Json defaults = Json::object();
    };

    struct [[nodiscard]] Read {
        std::string path;
        Json value;          // the file's object, or the defaults when damaged
        std::string reason;  // empty when the file is used; else why it is not
        std::string detail;  // for "not JSON": what is wrong with the text
        bool damaged() const { return !reason.empty(); }
        // "<path> is damaged: <reason>", the detail in brackets after it; empty when not damaged.
        std::string message() const;
        // Logs the message as an error when the file is damaged.
        void report() const;
    };

    // "unknown format" when `d` does not carry the format, else "".
    static std::string check_format(const Json& d, const Format& format);
    // Reads the text of a data file; `path` names it. Logs nothing.
    static Read parse(std::string_view text, std::string_view path, const Rules& rules);
    // Reads and parses the file at `path`, and reports it when it is damaged.
    static Read load(const std::filesystem::path& path, const Rules& rules);
};

}  // namespace engine
