// The save reader's fuzz target: any bytes are read as a save file, the way
// the game reads one, and loaded into a live city. Each input goes through
// the JSON reader, the format migrations from the version it names, the
// packed columns of its sections, and the loader's parse and apply. A crash,
// a sanitizer report or an uncaught exception is a fault, and so is a load
// that fails but changes the live city, a parse and a load that disagree, or
// a live city whose own save no longer loads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/city_sim.hpp"
#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/city/save/save_migrations.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"
#include "fuzz/save_seeds.hpp"

namespace {

using quarrow::CitySave;
using quarrow::SaveChunks;
using quarrow::SaveMigrations;
using Json = nlohmann::ordered_json;

// The city every input is loaded into, and its own save.
struct Live {
    quarrow::City city;
    quarrow::CitySim sim{city, [] { return std::int64_t{0}; }};
    std::string text;

    Live() {
        quarrow::SaveSeeds::grow(city, sim, quarrow::SaveSeeds::LIVE_TICKS);
        text = save();
    }
    std::string save() { return CitySave::to_text(city, &sim, quarrow::SaveSeeds::CAMERA, 0); }
};
Live* live = nullptr;

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Every list or blob one level inside each section, unpacked as each type.
void unpack_columns(const Json& container) {
    const Json* sections = engine::find_member(container, "sections");
    if (sections == nullptr || !sections->is_object()) return;
    for (const auto& [name, section] : sections->items()) {
        if (!section.is_object()) continue;
        for (const auto& [key, value] : section.items()) {
            if (!value.is_array() && !SaveChunks::is_blob(value)) continue;
            for (const auto& [type, bytes] : SaveChunks::SIZES) (void)SaveChunks::unpack(value, type);
        }
    }
}

// The pieces under the loader, on the input as JSON.
void read_pieces(std::string_view text) {
    const engine::JsonReader::Result read = engine::JsonReader::read(text, "fuzz input");
    if (!read.ok() || !read.value->is_object()) return;
    const Json& container = *read.value;
    unpack_columns(container);
    (void)CitySave::_ints(container);
    const Json* version = engine::find_member(container, "version");
    const std::optional<std::int64_t> from = version ? engine::whole_number(*version) : std::nullopt;
    if (from && *from <= SaveMigrations::LATEST) {
        const engine::Result<Json> migrated = SaveMigrations::run(container, *from, SaveMigrations::LATEST);
        if (migrated) unpack_columns(migrated.value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Damaged sections are logged; the log would drown the fuzzer's own lines.
    engine::Log::set_echo(false);
    quarrow::City::load_data_files();
    live = new Live();  // for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_pieces(text);

    const CitySave::ParseResult parsed = CitySave::parse(text);
    const CitySave::LoadResult loaded = CitySave::apply(text, live->city, &live->sim);
    if (!parsed.ok && (loaded.ok || loaded.error != parsed.error))
        fault("A text that does not parse loaded", parsed.error + " / " + (loaded.ok ? "ok" : loaded.error));
    if (!loaded.ok) {
        if (loaded.camera) fault("A failed load gave a camera", loaded.error);
        if (live->save() != live->text) fault("A failed load changed the live city", loaded.error);
        return 0;
    }
    // Loaded: the live city's own save takes it back to where it was.
    const CitySave::LoadResult back = CitySave::apply(live->text, live->city, &live->sim);
    if (!back.ok) fault("The live city's own save no longer loads", back.error);
    if (live->save() != live->text) fault("The live city's own save loads back another city", "");
    return 0;
}
