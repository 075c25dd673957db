/*
 * Round-trips bytes through deflate and inflate_exact, then feeds inflate_exact streams that do
 * not give exactly the expected number of bytes. The caller has to know the size of the chunk: it
 * is both the limit and the requirement, and any mismatch gives no value rather than a partial
 * chunk.
 */
#include "app/city/save/deflate_codec.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// A slow ramp that repeats each value about nine times, so it packs well. At 4096 bytes it passes
// 255 and wraps around to 0.
std::vector<std::uint8_t> heights(std::size_t n) {
    std::vector<std::uint8_t> raw(n);
    for (std::size_t i = 0; i < n; ++i) raw[i] = static_cast<std::uint8_t>((i * 7) / 64);
    return raw;
}

TEST(DeflateCodec, APackedChunkInflatesToTheSameBytes) {
    // The empty chunk has to make the round trip too: it gives an empty vector, not a missing
    // value.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        const std::vector<std::uint8_t> raw = heights(n);
        const auto packed = DeflateCodec::deflate(raw);
        ASSERT_TRUE(packed) << n;
        EXPECT_EQ(DeflateCodec::inflate_exact(*packed, n), raw) << n;
    }
}

// A chunk must inflate to exactly its size: a stream that is cut, damaged,
// or longer or shorter than the chunk reads as nothing.
TEST(DeflateCodec, AStreamThatIsNotExactlyTheChunkReadsAsNothing) {
    const std::vector<std::uint8_t> raw = heights(4096);
    const std::vector<std::uint8_t> packed = DeflateCodec::deflate(raw).value();
    std::vector<std::uint8_t> cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    std::vector<std::uint8_t> damaged = packed;
    // XOR with 0xFF flips each bit, so the byte is certain to change whatever it was.
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged.back() ^= 0xFF;  // the checksum at the end no longer matches
    const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
    // Two cases use the intact stream with a size that is off by one, so only the size check can
    // refuse them.
    struct Case {
        std::string what;
        std::vector<std::uint8_t> packed;
        std::size_t expected;
    };
    const std::vector<Case> cases{
        {"cut in half", cut, 4096},
        {"damaged", damaged, 4096},
        {"not a zlib stream", text, 4096},
        {"more than the chunk", packed, 4095},
        {"less than the chunk", packed, 4097},
        {"empty", {}, 4096},
    };
    for (const Case& c : cases) EXPECT_FALSE(DeflateCodec::inflate_exact(c.packed, c.expected)) << c.what;
}

}  // namespace
}  // namespace quarrow
