#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

// One value of a hashed list: a 64-bit whole number (any integer type,
// bool included, is widened to it), a real, or a text.
class HashValue {
public:
    enum class Kind : uint8_t { INT = 1, REAL = 2, TEXT = 3 };

    template <std::integral T>
    HashValue(T v) : kind_(Kind::INT), int_(static_cast<int64_t>(v)) {}  // NOLINT: implicit on purpose
    template <std::floating_point T>
    HashValue(T v) : kind_(Kind::REAL), real_(static_cast<double>(v)) {}  // NOLINT
    HashValue(std::string_view v) : kind_(Kind::TEXT), text_(v) {}        // NOLINT
    HashValue(const char* v) : kind_(Kind::TEXT), text_(v) {}             // NOLINT
    HashValue(const std::string& v) : kind_(Kind::TEXT), text_(v) {}      // NOLINT

    Kind kind() const { return kind_; }
    int64_t as_int() const { return int_; }
    double as_real() const { return real_; }
    std::string_view as_text() const { return text_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    double real_ = 0.0;
    std::string_view text_;
};

// The game's one stable hash: the same list gives the same 64 bits on every
// platform, compiler and standard library, run after run, so it may decide
// results (seeds, signatures, cache keys).
//
// Each value is encoded as a tag byte (1 whole number, 2 real, 3 text)
// followed by 8 little-endian bytes (the number, or the real's IEEE bits with
// -0.0 taken as 0.0 and every NaN as the one quiet NaN), a text by its length
// as 8 little-endian bytes and then its bytes. The encoded bytes are hashed
// with XXH3 (64 bits, seed 0). So 1 and 1.0 and "1" all hash differently, and
// ("ab", "c") differs from ("a", "bc").
class StableHasher {
public:
    StableHasher& add(HashValue value);
    StableHasher& add_int(int64_t v);
    StableHasher& add_real(double v);
    StableHasher& add_text(std::string_view v);

    uint64_t digest() const;
    // The canonical bytes so far (what digest hashes).
    const std::string& bytes() const { return bytes_; }

private:
    void put_u64(uint64_t v);
    std::string bytes_;
};

uint64_t stable_hash(std::initializer_list<HashValue> values);

}  // namespace engine
