#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarrow {

// The zlib (deflate) streams the terrain's height chunks are saved in.
struct DeflateCodec {
    // The save is prepared on the main thread: the fastest level packs the
    // chunks within a few per cent of the best one, in a tenth of the time.
    static constexpr int LEVEL = 1;

    // raw as one zlib stream; nothing when zlib refuses.
    static std::optional<std::vector<std::uint8_t>> deflate(std::span<const std::uint8_t> raw);
    // Inflates a zlib stream into exactly `expected` bytes; nothing when the
    // stream is damaged, ends early or would give more.
    static std::optional<std::vector<std::uint8_t>> inflate_exact(std::span<const std::uint8_t> packed,
                                                                  std::size_t expected);
};

}  // namespace quarrow
