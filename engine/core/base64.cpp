/*
 * Turns bytes into Base64 text and back. Encoding packs each three bytes into a 24-bit number and
 * cuts it into four six-bit indices into the alphabet; decoding runs the same steps backwards
 * through a reverse table built at compile time. Both decoders take the output size from
 * decoded_size first, then check the characters as they go.
 */
#include "engine/core/base64.hpp"

#include <array>

namespace engine {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t BAD = 0xFF;

// Inverts the alphabet: 'A' gives 0 and '/' gives 63. The loop stops at 64, so the string's
// closing NUL stays BAD, as does '='.
constexpr std::array<uint8_t, 256> make_values() {
    std::array<uint8_t, 256> values{};
    values.fill(BAD);
    for (uint8_t i = 0; i < 64; ++i) values[static_cast<uint8_t>(ALPHABET[i])] = i;
    return values;
}

constexpr std::array<uint8_t, 256> VALUES = make_values();

// The six-bit value of one character, or BAD.
inline uint8_t value_of(char c) {
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise be a negative
    // index.
    return VALUES[static_cast<uint8_t>(c)];
}

}  // namespace

std::string Base64::encode(std::span<const uint8_t> bytes) {
    std::string text;
    text.resize((bytes.size() + 2) / 3 * 4);
    char* out = text.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = ALPHABET[(n >> 18) & 63];
        *out++ = ALPHABET[(n >> 12) & 63];
        *out++ = ALPHABET[(n >> 6) & 63];
        *out++ = ALPHABET[n & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two bytes are left over, and the missing low bits are zero. The single byte 0x4D
    // splits into 19 and 16, giving "TQ==".
    if (rest > 0) {
        uint32_t n = uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= uint32_t{bytes[i + 1]} << 8;
        *out++ = ALPHABET[(n >> 18) & 63];
        *out++ = ALPHABET[(n >> 12) & 63];
        *out++ = rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        *out++ = '=';
    }
    return text;
}

std::optional<size_t> Base64::decoded_size(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return size_t{0};
    size_t pad = 0;
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes.
    return text.size() / 4 * 3 - pad;
}

std::optional<size_t> Base64::decode_to(std::string_view text, std::span<uint8_t> out) {
    const std::optional<size_t> size = decoded_size(text);
    if (!size || *size > out.size()) return std::nullopt;
    if (text.empty()) return size_t{0};

    // Empty text has already returned, so this cannot wrap below zero.
    const size_t full_groups = text.size() / 4 - 1;  // the last group may carry padding
    uint8_t* dst = out.data();
    const char* src = text.data();
    for (size_t g = 0; g < full_groups; ++g, src += 4) {
        const uint8_t a = value_of(src[0]), b = value_of(src[1]), c = value_of(src[2]), d = value_of(src[3]);
        if (((a | b | c | d) & 0xC0) != 0) return std::nullopt;  // BAD has the top bits set
        const uint32_t n = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        *dst++ = static_cast<uint8_t>(n >> 16);
        *dst++ = static_cast<uint8_t>(n >> 8);
        *dst++ = static_cast<uint8_t>(n);
    }

    // The last group: "xxxx", "xxx=" or "xx==".
    const size_t pad = text.size() / 4 * 3 - *size;
    // A '=' that was not counted as padding is looked up like any other character and comes back
    // BAD, so "ab=c" and "====" are refused.
    const uint8_t a = value_of(src[0]), b = value_of(src[1]);
    const uint8_t c = pad < 2 ? value_of(src[2]) : 0;
    const uint8_t d = pad < 1 ? value_of(src[3]) : 0;
    if (((a | b | c | d) & 0xC0) != 0) return std::nullopt;
    const uint32_t n = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
    // Bits below the last whole byte must be zero, so each text has one meaning.
    if (pad == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    // "TWE=" passes, but "TWF=" leaves 0x40 in the low byte and is refused.
    if (pad == 1 && (n & 0xFF) != 0) return std::nullopt;
    *dst++ = static_cast<uint8_t>(n >> 16);
    if (pad < 2) *dst++ = static_cast<uint8_t>(n >> 8);
    if (pad < 1) *dst++ = static_cast<uint8_t>(n);
    return *size;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text, size_t max_bytes) {
    const std::optional<size_t> size = decoded_size(text);
    if (!size || *size > max_bytes) return std::nullopt;
    std::vector<uint8_t> bytes(*size);
    if (!decode_to(text, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace engine
