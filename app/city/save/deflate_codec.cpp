/*
 * Wraps zlib's one-call functions, turning every status but Z_OK into an empty optional.
 */
#include "app/city/save/deflate_codec.hpp"

#include <zlib.h>

namespace quarrow {

std::optional<std::vector<std::uint8_t>> DeflateCodec::deflate(std::span<const std::uint8_t> raw) {
    // The worst-case size goes in; compress2 overwrites it with the bytes written, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), LEVEL) != Z_OK)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::vector<std::uint8_t>> DeflateCodec::inflate_exact(std::span<const std::uint8_t> packed,
                                                                     std::size_t expected) {
    std::vector<std::uint8_t> out(expected);
    uLongf out_size = static_cast<uLongf>(expected);
    uLong in_size = static_cast<uLong>(packed.size());
    if (uncompress2(out.data(), &out_size, packed.data(), &in_size) != Z_OK) return std::nullopt;
    // A stream that ends early still reports Z_OK, with `out_size` below `expected`.
    if (out_size != expected) return std::nullopt;
    return out;
}

}  // namespace quarrow
