/*
 * Turns typed values into one canonical byte string and hashes it in a single step at the end. The
 * add methods append to the shared buffer and return the hasher for chaining, so the order of
 * calls is part of the result. Taking a digest leaves the buffer as it is, and more values may
 * follow.
 */
#include "engine/core/stable_hash.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include <xxhash.h>

namespace engine {

void StableHasher::put_u64(uint64_t v) {
    char b[8];
    // Shifting makes the byte order independent of the host: 258 (0x0102) gives 02 01 and then six
    // zero bytes.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    bytes_.append(b, 8);
}

StableHasher& StableHasher::add_int(int64_t v) {
    bytes_.push_back(static_cast<char>(HashValue::Kind::INT));
    put_u64(static_cast<uint64_t>(v));
    return *this;
}

StableHasher& StableHasher::add_real(double v) {
    if (v == 0.0) v = 0.0;  // -0.0 hashes as 0.0
    uint64_t bits = std::bit_cast<uint64_t>(v);
    if (std::isnan(v)) bits = 0x7FF8000000000000ULL;
    bytes_.push_back(static_cast<char>(HashValue::Kind::REAL));
    put_u64(bits);
    return *this;
}

StableHasher& StableHasher::add_text(std::string_view v) {
    bytes_.push_back(static_cast<char>(HashValue::Kind::TEXT));
    put_u64(static_cast<uint64_t>(v.size()));
    bytes_.append(v);
    return *this;
}

StableHasher& StableHasher::add(HashValue value) {
    switch (value.kind()) {
        case HashValue::Kind::INT: return add_int(value.as_int());
        case HashValue::Kind::REAL: return add_real(value.as_real());
        case HashValue::Kind::TEXT: return add_text(value.as_text());
    }
    return *this;
}

uint64_t StableHasher::digest() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }

uint64_t stable_hash(std::initializer_list<HashValue> values) {
    StableHasher h;
    for (const auto& v : values) h.add(v);
    return h.digest();
}

}  // namespace engine
