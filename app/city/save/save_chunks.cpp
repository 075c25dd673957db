#include "app/city/save/save_chunks.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>
#include <zstd.h>

#include "engine/core/base64.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {

namespace {

using Json = SaveChunks::Json;

constexpr int COMPRESSION_LEVEL = 3;

[[noreturn]] void unknown_type(std::string_view type) {
    std::fprintf(stderr, "SaveChunks: unknown type %.*s\n", static_cast<int>(type.size()), type.data());
    std::fflush(stderr);
    std::abort();
}

// One compression and one decompression context a thread, kept for reuse.
struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

ZSTD_CCtx* compressor() {
    thread_local std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx{ZSTD_createCCtx()};
    return ctx.get();
}

ZSTD_DCtx* decompressor() {
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx{ZSTD_createDCtx()};
    return ctx.get();
}

// ---- element conversion ---------------------------------------------------

// A whole-number element from any value: fractions cut toward zero, the
// type's range saturates, NaN gives 0.
template <class Int, class T>
Int to_whole(T v) {
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    if constexpr (std::is_floating_point_v<T>) {
        const double d = static_cast<double>(v);
        if (std::isnan(d)) return 0;
        if (d <= static_cast<double>(lo)) return lo;
        if (d >= static_cast<double>(hi)) return hi;
        return static_cast<Int>(d);  // truncates toward zero
    } else {
        if (std::cmp_less(v, lo)) return lo;
        if (std::cmp_greater(v, hi)) return hi;
        return static_cast<Int>(v);
    }
}

// The nearest single-precision real, as IEEE conversion gives it: a finite
// value beyond the float range becomes an infinity (or FLT_MAX when it lies
// within half a step of it); infinities and NaN carry over.
float to_f32(double d) {
    if (std::isfinite(d) && std::abs(d) > static_cast<double>(FLT_MAX)) {
        constexpr double overflow = 0x1.ffffffp+127;  // FLT_MAX plus half its last step
        const float big = std::abs(d) >= overflow ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return std::signbit(d) ? -big : big;
    }
    return static_cast<float>(d);
}

void put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The values as the little-endian bytes of `type`.
template <class T>
std::vector<uint8_t> column_bytes(std::span<const T> values, std::string_view type) {
    const int size = SaveChunks::size_of(type);
    if (size == 0) unknown_type(type);
    std::vector<uint8_t> bytes(values.size() * static_cast<size_t>(size));
    uint8_t* out = bytes.data();
    if (type == "u8") {
        for (const T v : values) *out++ = to_whole<uint8_t>(v);
    } else if (type == "i32") {
        for (const T v : values) {
            put_u32(out, static_cast<uint32_t>(to_whole<int32_t>(v)));
            out += 4;
        }
    } else {
        for (const T v : values) {
            float f = 0.0f;
            if constexpr (std::is_integral_v<T>)
                f = static_cast<float>(v);  // always within the float range
            else
                f = to_f32(static_cast<double>(v));
            put_u32(out, std::bit_cast<uint32_t>(f));
            out += 4;
        }
    }
    return bytes;
}

// The blob record of a column's bytes; `compress` false writes "raw".
Json blob_of(const std::vector<uint8_t>& bytes, std::string_view type, int size, bool compress) {
    const size_t piece_bytes = static_cast<size_t>(SaveChunks::CHUNK) * static_cast<size_t>(size);
    Json chunks = Json::array();
    std::vector<uint8_t> packed;
    for (size_t at = 0; at < bytes.size(); at += piece_bytes) {
        const std::span<const uint8_t> piece(bytes.data() + at, std::min(piece_bytes, bytes.size() - at));
        if (!compress) {
            chunks.push_back(engine::Base64::encode(piece));
            continue;
        }
        packed.resize(ZSTD_compressBound(piece.size()));
        ZSTD_CCtx* cctx = compressor();
        // Out of memory inside the compressor: the column is still saved, raw.
        if (cctx == nullptr) return blob_of(bytes, type, size, false);
        const size_t n = ZSTD_compressCCtx(cctx, packed.data(), packed.size(), piece.data(), piece.size(),
                                           COMPRESSION_LEVEL);
        if (ZSTD_isError(n)) return blob_of(bytes, type, size, false);
        chunks.push_back(engine::Base64::encode(std::span<const uint8_t>(packed.data(), n)));
    }
    Json blob = Json::object();
    blob["blob"] = std::string(type);
    blob["count"] = static_cast<int64_t>(bytes.size() / static_cast<size_t>(size));
    blob["chunk"] = SaveChunks::CHUNK;
    blob["codec"] = compress ? "zstd" : "raw";
    blob["chunks"] = std::move(chunks);
    return blob;
}

template <class T>
Json pack_values(std::span<const T> values, std::string_view type) {
    const std::vector<uint8_t> bytes = column_bytes(values, type);
    const int size = SaveChunks::size_of(type);
    return blob_of(bytes, type, size, bytes.size() >= static_cast<size_t>(SaveChunks::MIN_COMPRESS));
}

// ---- reading --------------------------------------------------------------

template <class T>
struct Element;
template <>
struct Element<uint8_t> {
    static constexpr std::string_view type = "u8";
};
template <>
struct Element<int32_t> {
    static constexpr std::string_view type = "i32";
};
template <>
struct Element<float> {
    static constexpr std::string_view type = "f32";
};

// One list element as T, or nothing.
template <class T>
std::optional<T> list_element(const Json& e) {
    if constexpr (std::is_same_v<T, float>) {
        switch (e.type()) {
        case Json::value_t::number_integer:
            return static_cast<float>(e.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned:
            return static_cast<float>(e.get_ref<const Json::number_unsigned_t&>());
        case Json::value_t::number_float:
            return to_f32(e.get_ref<const Json::number_float_t&>());
        default:
            return std::nullopt;
        }
    } else {
        const std::optional<int64_t> n =
            engine::whole_number(e, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        if (!n) return std::nullopt;
        return static_cast<T>(*n);
    }
}

template <class T>
std::optional<std::vector<T>> unpack_list(const Json& list) {
    std::vector<T> out;
    out.reserve(list.size());  // bounded by the parsed list itself
    for (const Json& e : list) {
        const std::optional<T> v = list_element<T>(e);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

// What a Zstandard input of `compressed` bytes can give at the most: every
// block has a header of 3 bytes and yields at most one full block. A real
// bound, whatever a frame header claims.
size_t zstd_output_bound(size_t compressed) {
    return compressed / 3 * static_cast<size_t>(ZSTD_BLOCKSIZE_MAX);
}

[[maybe_unused]] uint32_t byteswap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Room added ahead of the decoded bytes at the least, in bytes.
constexpr size_t ROOM_STEP = size_t{1} << 16;

// Frames may use windows up to this (as log2) whatever their piece, the
// decoder's default; a window beyond both it and the piece's share is damage.
constexpr int USUAL_WINDOW_LOG = 27;

// Makes the column (of `total` elements at the most) hold at least `bytes`
// bytes and answers where its bytes start. The capacity at least doubles when
// it grows but never passes `total`, so the copies stay linear in the bytes
// and the memory follows what has been decoded rather than what was claimed.
template <class T>
uint8_t* extend(std::vector<T>& out, size_t bytes, size_t total) {
    const size_t n = std::min(total, (bytes + sizeof(T) - 1) / sizeof(T));
    if (n > out.capacity()) out.reserve(std::min(total, std::max(n, 2 * out.capacity())));
    if (n > out.size()) out.resize(n);
    return reinterpret_cast<uint8_t*>(out.data());
}

// Decompresses one piece (any number of frames) into the column after its
// first `filled` bytes. The piece must give exactly `want` bytes: a frame that
// would give more fails, whatever its header says, and the column grows only
// as output arrives, a step ahead of it.
template <class T>
bool inflate_piece(ZSTD_DCtx* dctx, std::span<const uint8_t> packed, std::vector<T>& out, size_t filled,
                   size_t want, size_t total) {
    if (ZSTD_isError(ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters))) return false;
    const ZSTD_bounds window = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    const int share_log = static_cast<int>(std::bit_width(want - 1));
    const int window_log = std::clamp(std::max(USUAL_WINDOW_LOG, share_log), window.lowerBound, window.upperBound);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, window_log))) return false;

    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    size_t got = 0;
    size_t hint = 1;  // non-zero while a frame is open
    uint8_t spare = 0;
    while (in.pos < in.size || hint != 0) {
        ZSTD_outBuffer o{&spare, 1, 0};  // once the share is full, any byte more is one too many
        if (got < want) {
            const size_t room = std::min(want - got, std::max(ROOM_STEP, filled + got));
            o = {extend(out, filled + got + room, total) + filled + got, room, 0};
        }
        const size_t read_before = in.pos;
        hint = ZSTD_decompressStream(dctx, &o, &in);
        if (ZSTD_isError(hint) || (got == want && o.pos > 0)) return false;
        if (o.pos == 0 && in.pos == read_before) return false;  // the input ends inside a frame
        if (got < want) got += o.pos;
    }
    return got == want;
}

template <class T>
std::optional<std::vector<T>> unpack_blob(const Json& blob) {
    constexpr std::string_view type = Element<T>::type;
    constexpr size_t size = sizeof(T);

    const Json* kind = engine::find_member(blob, "blob");
    if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != type) return std::nullopt;
    const Json* count_value = engine::find_member(blob, "count");
    const Json* chunk_value = engine::find_member(blob, "chunk");
    const Json* codec_value = engine::find_member(blob, "codec");
    const Json* chunks = engine::find_member(blob, "chunks");
    if (count_value == nullptr || chunk_value == nullptr || codec_value == nullptr || chunks == nullptr)
        return std::nullopt;
    const std::optional<int64_t> count = engine::whole_number(*count_value, 0, SaveChunks::MAX_COUNT);
    const std::optional<int64_t> chunk =
        engine::whole_number(*chunk_value, 1, std::numeric_limits<int64_t>::max());
    if (!count || !chunk || !chunks->is_array() || !codec_value->is_string()) return std::nullopt;
    const std::string& codec = codec_value->get_ref<const std::string&>();
    if (codec != "raw" && codec != "zstd") return std::nullopt;
    const bool zstd = codec == "zstd";

    const int64_t pieces = *count / *chunk + (*count % *chunk != 0 ? 1 : 0);
    if (static_cast<int64_t>(chunks->size()) != pieces) return std::nullopt;

    // Bytes piece i must give; i x chunk < count, so nothing overflows.
    const auto expected = [&](int64_t i) {
        return static_cast<size_t>(std::min(*chunk, *count - i * *chunk)) * size;
    };

    // First every check that needs no allocation, so that a forged count
    // meets a refusal before the column's memory is asked for.
    for (int64_t i = 0; i < pieces; ++i) {
        const Json& piece = (*chunks)[static_cast<size_t>(i)];
        if (!piece.is_string()) return std::nullopt;
        const std::optional<size_t> n = engine::Base64::decoded_size(piece.get_ref<const std::string&>());
        if (!n) return std::nullopt;
        if (zstd ? zstd_output_bound(*n) < expected(i) : *n != expected(i)) return std::nullopt;
    }

    // The column grows as its pieces decode: a piece may claim far more than
    // it holds, and the memory follows what is there.
    const size_t total = static_cast<size_t>(*count);
    std::vector<T> out;
    std::vector<uint8_t> packed;
    ZSTD_DCtx* dctx = zstd ? decompressor() : nullptr;
    if (zstd && dctx == nullptr) return std::nullopt;
    size_t filled = 0;  // bytes of the column decoded so far
    for (int64_t i = 0; i < pieces; ++i) {
        const std::string& text = (*chunks)[static_cast<size_t>(i)].get_ref<const std::string&>();
        const size_t want = expected(i);
        if (!zstd) {
            // A raw piece's text holds exactly its share (checked above).
            uint8_t* dst = extend(out, filled + want, total) + filled;
            if (engine::Base64::decode_to(text, std::span<uint8_t>(dst, want)) != want) return std::nullopt;
        } else {
            packed.resize(*engine::Base64::decoded_size(text));
            if (!engine::Base64::decode_to(text, packed)) return std::nullopt;
            if (!inflate_piece(dctx, packed, out, filled, want, total)) return std::nullopt;
        }
        filled += want;
    }

    if constexpr (size == 4 && std::endian::native == std::endian::big) {
        for (T& v : out) v = std::bit_cast<T>(byteswap32(std::bit_cast<uint32_t>(v)));
    }
    return out;
}

template <class T>
std::optional<std::vector<T>> unpack_as(const Json& value) {
    if (value.is_array()) return unpack_list<T>(value);
    if (!value.is_object()) return std::nullopt;
    return unpack_blob<T>(value);
}

}  // namespace

int SaveChunks::size_of(std::string_view type) {
    for (const auto& [name, size] : SIZES)
        if (name == type) return size;
    return 0;
}

Json SaveChunks::pack(std::span<const uint8_t> values, std::string_view type) {
    return pack_values(values, type);
}
Json SaveChunks::pack(std::span<const int32_t> values, std::string_view type) {
    return pack_values(values, type);
}
Json SaveChunks::pack(std::span<const int64_t> values, std::string_view type) {
    return pack_values(values, type);
}
Json SaveChunks::pack(std::span<const float> values, std::string_view type) {
    return pack_values(values, type);
}
Json SaveChunks::pack(std::span<const double> values, std::string_view type) {
    return pack_values(values, type);
}

std::optional<SaveChunks::Column> SaveChunks::unpack(const Json& value, std::string_view type) {
    if (type == "u8") {
        if (auto c = unpack_as<uint8_t>(value)) return Column(std::move(*c));
    } else if (type == "i32") {
        if (auto c = unpack_as<int32_t>(value)) return Column(std::move(*c));
    } else if (type == "f32") {
        if (auto c = unpack_as<float>(value)) return Column(std::move(*c));
    }
    return std::nullopt;
}

std::optional<SaveChunks::U8> SaveChunks::unpack_u8(const Json& value) {
    return unpack_as<uint8_t>(value);
}
std::optional<SaveChunks::I32> SaveChunks::unpack_i32(const Json& value) {
    return unpack_as<int32_t>(value);
}
std::optional<SaveChunks::F32> SaveChunks::unpack_f32(const Json& value) {
    return unpack_as<float>(value);
}

std::optional<SaveChunks::I32> SaveChunks::member_i32(const Json& object, std::string_view key) {
    const Json* v = engine::find_member(object, key);
    return v != nullptr ? unpack_i32(*v) : std::nullopt;
}

bool SaveChunks::is_blob(const Json& value) {
    return value.is_object() && value.contains("blob");
}

}  // namespace quarrow
