#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Base64 with the standard alphabet (A-Z a-z 0-9 + /), "=" padding to a whole
// number of four-character groups and no line breaks.
//
// Decoding is strict: any other character, white space, a text whose length
// is not a multiple of four, "=" anywhere but in the last one or two places,
// or padding bits that are not zero make the text damaged. The decoded length
// is known from the text's length alone, so a caller can refuse or size a
// buffer before anything is allocated.
struct Base64 {
    static std::string encode(std::span<const uint8_t> bytes);

    // The number of bytes the text decodes to, judged by its length and
    // padding only (the characters are checked by the decoders); nothing when
    // the length or the padding is wrong.
    static std::optional<size_t> decoded_size(std::string_view text);

    // Decodes into `out`, which must hold at least decoded_size(text) bytes;
    // returns the number of bytes written, or nothing (and `out` partly
    // written) when the text is damaged or does not fit.
    static std::optional<size_t> decode_to(std::string_view text, std::span<uint8_t> out);

    // Decodes into a new buffer; nothing when the text is damaged or would
    // decode to more than `max_bytes` (checked before allocating).
    static std::optional<std::vector<uint8_t>> decode(
        std::string_view text, size_t max_bytes = std::numeric_limits<size_t>::max());
};

}  // namespace engine
