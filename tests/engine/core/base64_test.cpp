#include "engine/core/base64.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Base64, KnownTexts) {
    // The test vectors of the standard alphabet.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64::encode(bytes_of(plain)), text);
        EXPECT_EQ(Base64::decode(text), bytes_of(plain)) << text;
        EXPECT_EQ(Base64::decoded_size(text), plain.size()) << text;
    }
    const std::vector<uint8_t> high{0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64::encode(high), "+/+/");
    EXPECT_EQ(Base64::decode("+/+/"), high);
}

TEST(Base64, EveryByteRoundTrips) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    for (size_t n = 0; n <= all.size(); n += 37) {
        const std::vector<uint8_t> part(all.begin(), all.begin() + static_cast<long>(n));
        const std::string text = Base64::encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64::decode(text), part);
    }
}

TEST(Base64, DamagedTextsAreRefused) {
    for (const char* text : {
             "Zg=",       // not a whole group
             "Zm9",       // not a whole group
             "Zg",        // padding missing
             "Z===",      // too much padding
             "====",      // padding only
             "Zg==Zg==",  // padding inside
             "Z=g=",      // "=" before a character
             "Zm9v\n",    // line break
             "Zm 9",      // space
             "Zm9-",      // URL alphabet
             "Zm9_",
             "Zh==",      // padding bits not zero
             "Zm9=",
         }) {
        EXPECT_EQ(Base64::decode(text), std::nullopt) << text;
    }
}

TEST(Base64, LimitIsCheckedBeforeDecoding) {
    EXPECT_EQ(Base64::decode("Zm9vYmFy", 6), bytes_of("foobar"));
    EXPECT_EQ(Base64::decode("Zm9vYmFy", 5), std::nullopt);

    // decode_to refuses a buffer that is too small and reports the length.
    std::vector<uint8_t> out(5);
    EXPECT_EQ(Base64::decode_to("Zm9vYmFy", out), std::nullopt);
    out.resize(8);
    EXPECT_EQ(Base64::decode_to("Zm9vYmE=", out), 5u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "fooba");
}

}  // namespace
}  // namespace engine
