#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quarrow {

// Large numeric columns of the save, packed as a "blob": the elements laid
// end to end in little-endian bytes, cut into pieces of CHUNK elements, each
// piece compressed alone with Zstandard when the column is large enough, and
// each written as a Base64 text:
//   {"blob": "i32", "count": n, "chunk": 16384, "codec": "zstd", "chunks": [...]}
// Element types: "u8" (unsigned byte), "i32" (signed 32-bit), "f32" (IEEE
// single). A plain JSON list of numbers is read as well as a blob.
struct SaveChunks {
    using Json = nlohmann::ordered_json;
    using U8 = std::vector<uint8_t>;
    using I32 = std::vector<int32_t>;
    using F32 = std::vector<float>;
    // A column as unpack gives it: the alternative follows the type name.
    using Column = std::variant<U8, I32, F32>;

    static constexpr int64_t CHUNK = 16384;
    static constexpr int64_t MIN_COMPRESS = 64;  // bytes; smaller columns stay "raw"
    static constexpr std::array<std::pair<std::string_view, int>, 3> SIZES{
        {{"u8", 1}, {"i32", 4}, {"f32", 4}}};

    // The most elements a column read from a save may have: 64 Mi elements
    // (256 MiB of "i32"), far above any city's column. A larger "count" is
    // damage, so a forged count never turns into a huge allocation.
    static constexpr int64_t MAX_COUNT = int64_t{64} << 20;

    // Bytes per element of a type name; 0 for an unknown name.
    static int size_of(std::string_view type);

    // Packs values as a column of `type` ("u8", "i32" or "f32"). Any other
    // type is a programming fault: the program stops with the message
    // "SaveChunks: unknown type " and the type.
    // Values that do not fit are stored as defined values: for "u8" and
    // "i32" a fraction is cut toward zero, a value beyond the type's range
    // gives the nearest end of it and NaN gives 0; "f32" stores the nearest
    // single-precision real (beyond its range an infinity; NaN stays NaN).
    static Json pack(std::span<const uint8_t> values, std::string_view type);
    static Json pack(std::span<const int32_t> values, std::string_view type);
    static Json pack(std::span<const int64_t> values, std::string_view type);
    static Json pack(std::span<const float> values, std::string_view type);
    static Json pack(std::span<const double> values, std::string_view type);

    // The column in `value` (a blob or a plain list of numbers) as `type`, or
    // nothing when anything is wrong: an unknown type, a blob of another
    // type, a bad key, the wrong number of pieces, a piece that does not
    // decode to exactly its share of bytes, or a list element that is not a
    // number of the type. Never throws; the column's memory grows with the
    // bytes its pieces actually give, never with what a count or a frame
    // header claims.
    static std::optional<Column> unpack(const Json& value, std::string_view type);
    static std::optional<U8> unpack_u8(const Json& value);
    static std::optional<I32> unpack_i32(const Json& value);
    static std::optional<F32> unpack_f32(const Json& value);
    // The "i32" column under a key of an object; nothing when the key is
    // absent or its column does not unpack.
    static std::optional<I32> member_i32(const Json& object, std::string_view key);

    // True when `value` is an object with the key "blob".
    static bool is_blob(const Json& value);
};

}  // namespace quarrow
