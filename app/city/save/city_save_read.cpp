// Reading a save: the file, the container's checks in their order and the
// migration of an older format; SaveLoader then takes the sections in.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "app/city/save/city_save.hpp"
#include "app/city/save/save_loader.hpp"
#include "app/city/save/save_migrations.hpp"
#include "engine/core/files.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"

namespace quarrow {
namespace {

using Json = CitySave::Json;
using engine::find_member;
using engine::whole_number;

// A sentence for the player with a number in it.
std::string with_number(std::string_view before, int64_t n, std::string_view after) {
    return std::string(before) + std::to_string(n) + std::string(after);
}

}  // namespace

// ---------------------------------------------------------------- parse

CitySave::ParseResult CitySave::parse(std::string_view text) {
    ParseResult r;
    // Moves `r` out with `ok` still false and `data` empty, so a failure carries only its
    // sentence; `r` is spent afterwards, so call it only in a return.
    const auto fail = [&r](std::string error) {
        r.error = std::move(error);
        return std::move(r);
    };
    constexpr std::string_view what = "the save";
    engine::JsonReader::Result read = engine::JsonReader::read(text, what);
    if (!read.ok() || !read.value->is_object()) {
        std::string why = read.ok() ? std::string() : read.error;
        // The player's sentence already names the save, so a leading "the save: " goes: 8
        // characters of `what` plus 2, leaving just the reason. A text that parses to something
        // other than an object leaves `why` empty.
        if (why.starts_with(what) && why.compare(what.size(), 2, ": ") == 0) why.erase(0, what.size() + 2);
        return fail("The save file is damaged (not JSON: " + why + ").");
    }
    Json& data = *read.value;
    const Json* format = find_member(data, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != FORMAT)
        return fail("This file is not a Quarrow save.");
    const Json* version_json = find_member(data, "version");
    const std::optional<int64_t> version = version_json ? whole_number(*version_json, 1, std::numeric_limits<int64_t>::max()) : std::nullopt;
    if (!version) return fail("The save file has no valid format version.");
    // Refused before any other member is looked at, since a later format may have changed them: 17
    // stops here, 16 skips migration and 15 goes through it.
    if (*version > VERSION) {
        return fail(with_number("This city was saved by a newer version of Quarrow (save format ", *version,
                                "; this app reads up to " + std::to_string(VERSION) + "). Update the app to open it."));
    }
    if (*version < VERSION) {
        engine::Result<Json> migrated = SaveMigrations::run(data, *version, VERSION);
        // An error from the migration keeps its own sentence; a result that is no object, or an
        // empty one, gets the general sentence for that version.
        if (!migrated || !migrated->is_object() || migrated->empty()) {
            return fail(migrated.ok() ? SaveMigrations::unreadable(*version) : migrated.error());
        }
        // `data` refers to the reader's value, so this replaces the container in place. `format`
        // and `version_json` pointed into the old one and must not be used from here on; the
        // lookups below see the migrated members.
        data = std::move(migrated).value();
    }
    const Json* bits = find_member(data, "fixed_bits");
    // A missing member counts as -1, which can never equal 16, so absent and wrong units fail
    // alike.
    if ((bits ? whole_number(*bits) : int64_t{-1}) != FIXED_BITS) return fail("The save file uses unknown fixed-point units.");
    const Json* sections = find_member(data, "sections");
    if (!sections || !sections->is_object()) return fail("The save file has no sections.");
    // Only presence and kind are checked here; what a section holds is left to SaveLoader.
    for (const std::string_view name : REQUIRED) {
        const Json* section = find_member(*sections, name);
        if (!section || !section->is_object()) return fail("The save file has no \"" + std::string(name) + "\" section.");
    }
    r.ok = true;
    r.data = std::move(data);
    return r;
}

// ---------------------------------------------------------------- load_file

CitySave::LoadResult CitySave::load_file(const std::filesystem::path& path, City& city, CitySim* sim) {
    LoadResult r;
    engine::FileRead read = engine::Files::read_text(path);
    // Asked before ok(), so that an absent file comes back with `missing` set and no sentence.
    if (read.missing) {
        r.missing = true;
        return r;
    }
    if (!read.ok()) {
        // The full reason goes to the log, while the player sees only the code.
        engine::Log::warning("Save: %s", read.error.c_str());
        r.error = with_number("The save could not be opened (error ", read.code, ").");
        return r;
    }
    r = apply(*read.text, city, sim);
    r.missing = false;
    return r;
}

// ---------------------------------------------------------------- apply

CitySave::LoadResult CitySave::apply(std::string_view text, City& city, CitySim* sim) {
    // Nothing has touched the city or the simulation yet, so a failed parse can simply return.
    ParseResult parsed = parse(text);
    if (!parsed.ok) {
        LoadResult r;
        r.error = std::move(parsed.error);
        return r;
    }
    // parse has made sure that "sections" exists; on a missing key this operator would insert a
    // null.
    return SaveLoader::load(parsed.data["sections"], city, sim);
}

}  // namespace quarrow
