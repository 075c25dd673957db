// The save reader's fuzz target: any bytes are read as a save file, the way
// the game reads one. Each input goes through the JSON reader, the format
// migrations from the version it names and the packed columns of its
// sections. A crash, a sanitizer report or an uncaught exception is a fault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/city/save/city_save.hpp"
#include "app/city/save/save_chunks.hpp"
#include "app/city/save/save_migrations.hpp"
#include "engine/core/json_numbers.hpp"
#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"

namespace {

using quarrow::CitySave;
using quarrow::SaveChunks;
using quarrow::SaveMigrations;
using Json = nlohmann::ordered_json;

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_pieces(text);

    return 0;
}
