/*
 * Packs number columns into JSON blobs and reads them back. A blob names its element type, count,
 * elements per piece and codec, and holds the pieces as Base64 text, either raw or as zstd frames.
 * Packing is lenient and bends values that do not fit, while reading is strict and gives no value
 * at the first inconsistency. The helpers build blobs independently of pack, so the reader also
 * meets other piece sizes, split frames, damage and forged sizes. The last two tests measure peak
 * memory to show that it follows the data present, not the sizes claimed.
 */
#include "app/city/save/save_chunks.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zstd.h>

#include "engine/core/base64.hpp"
#include "support/peak_memory.hpp"

namespace quarrow {
namespace {

using Json = SaveChunks::Json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using quarrow::testing::peak_growth_mib;

std::vector<uint8_t> piece_bytes(const Json& text) {
    return engine::Base64::decode(text.get<std::string>()).value();
}

// The output buffer holds 1 MiB, which is the largest content this helper can check. An error is
// recorded with EXPECT, as ASSERT cannot be used in a function that returns a value, and the
// result is then empty.
std::vector<uint8_t> decompress(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> out(1 << 20);
    const size_t n = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

// ZSTD_compressBound gives the worst-case size, so the frame fits even if the bytes do not shrink.
// The second resize cuts the buffer to what was really written.
std::string zstd_text(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> frame(ZSTD_compressBound(bytes.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), bytes.data(), bytes.size(), 1));
    return engine::Base64::encode(frame);
}

// A blob as another writer may make it: any chunk size, either codec.
Json foreign_blob(const std::vector<uint8_t>& bytes, const std::string& type, size_t size, int64_t chunk,
                  const std::string& codec) {
    // Starting from an explicit array keeps "chunks" a list when there are no bytes; a default
    // Json would stay null.
    Json chunks = Json::array();
    // The chunk size counts elements, not bytes. For 2500 "i32" values and a chunk of 1000, a
    // piece is 4000 bytes, and the 10000 bytes split into 4000, 4000 and 2000.
    const size_t piece = static_cast<size_t>(chunk) * size;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const std::vector<uint8_t> part(bytes.begin() + static_cast<long>(at),
                                        bytes.begin() + static_cast<long>(std::min(bytes.size(), at + piece)));
        chunks.push_back(codec == "zstd" ? zstd_text(part) : engine::Base64::encode(part));
    }
    return Json{{"blob", type}, {"count", bytes.size() / size}, {"chunk", chunk}, {"codec", codec},
                {"chunks", chunks}};
}

// Shifting the unsigned value gives the same byte order on any machine. For example, -2 is
// 0xFFFFFFFE and becomes FE FF FF FF.
std::vector<uint8_t> le_bytes(const std::vector<int32_t>& values) {
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    return out;
}

TEST(SaveChunks, Constants) {
    EXPECT_EQ(SaveChunks::CHUNK, 16384);
    EXPECT_EQ(SaveChunks::MIN_COMPRESS, 64);
    EXPECT_EQ(SaveChunks::size_of("u8"), 1);
    EXPECT_EQ(SaveChunks::size_of("i32"), 4);
    EXPECT_EQ(SaveChunks::size_of("f32"), 4);
    // An unknown type has size 0, which callers can use to tell it from the known ones.
    EXPECT_EQ(SaveChunks::size_of("i16"), 0);
}

TEST(SaveChunks, CodecFollowsTheColumnSize) {
    // The limit is 64 bytes and inclusive: 15 values take 60 bytes and stay raw, while 16 take
    // exactly 64 and are compressed.
    const std::vector<int32_t> fifteen(15, 7), sixteen(16, 7);
    const Json raw = SaveChunks::pack(fifteen, "i32");
    EXPECT_EQ(raw["codec"], "raw");
    EXPECT_EQ(raw["count"], 15);
    ASSERT_EQ(raw["chunks"].size(), 1u);
    EXPECT_EQ(piece_bytes(raw["chunks"][0]).size(), 60u);

    const Json zstd = SaveChunks::pack(sixteen, "i32");
    EXPECT_EQ(zstd["codec"], "zstd");
    ASSERT_EQ(zstd["chunks"].size(), 1u);
    // The frame is opened with the zstd library directly, so an error shared by pack and unpack
    // cannot hide here.
    EXPECT_EQ(decompress(piece_bytes(zstd["chunks"][0])), le_bytes(sixteen));

    EXPECT_EQ(SaveChunks::unpack_i32(raw), fifteen);
    EXPECT_EQ(SaveChunks::unpack_i32(zstd), sixteen);
}

TEST(SaveChunks, RecordKeysAndLittleEndianBytes) {
    // Two values take 8 bytes, which is under the compression limit, so the stored bytes can be
    // read without a decoder.
    const Json blob = SaveChunks::pack(std::vector<int32_t>{1, -2}, "i32");
    std::vector<std::string> keys;
    for (const auto& [k, v] : blob.items()) keys.push_back(k);
    // The order of the keys is part of the check.
    EXPECT_EQ(keys, (std::vector<std::string>{"blob", "count", "chunk", "codec", "chunks"}));
    EXPECT_EQ(blob["blob"], "i32");
    EXPECT_EQ(blob["chunk"], 16384);
    EXPECT_THAT(piece_bytes(blob["chunks"][0]), ElementsAre(1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF));

    const Json f = SaveChunks::pack(std::vector<float>{1.0f}, "f32");
    // 1.0f has the bits 0x3F800000, stored with the lowest byte first.
    EXPECT_THAT(piece_bytes(f["chunks"][0]), ElementsAre(0, 0, 0x80, 0x3F));
}

TEST(SaveChunks, PiecesOfSixteenThousandElements) {
    // One element more than a piece holds, so the second piece has a single byte.
    std::vector<uint8_t> values(16385);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 7);
    const Json blob = SaveChunks::pack(values, "u8");
    // The codec is chosen by the size of the whole column. The last piece is one byte, far below
    // 64, and is a zstd frame all the same.
    EXPECT_EQ(blob["codec"], "zstd");
    EXPECT_EQ(blob["count"], 16385);
    ASSERT_EQ(blob["chunks"].size(), 2u);
    EXPECT_EQ(decompress(piece_bytes(blob["chunks"][0])).size(), 16384u);
    EXPECT_EQ(decompress(piece_bytes(blob["chunks"][1])), std::vector<uint8_t>{values.back()});
    EXPECT_EQ(SaveChunks::unpack_u8(blob), values);

    // A large "i32" column over several pieces.
    std::vector<int32_t> big(3 * 16384 + 5);
    // The product is cut to its low 32 bits, which scatters the values over the whole range,
    // negative ones included. That makes swapped or lost pieces easy to notice.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int32_t>(i * 2654435761u);
    const Json bblob = SaveChunks::pack(big, "i32");
    // Three full pieces and one of five elements.
    EXPECT_EQ(bblob["chunks"].size(), 4u);
    EXPECT_EQ(SaveChunks::unpack_i32(bblob), big);
}

TEST(SaveChunks, EmptyColumn) {
    for (const char* type : {"u8", "i32", "f32"}) {
        // The source holds doubles whatever the target type is, so pack converts elements and
        // takes the stored type only from its second argument.
        const Json blob = SaveChunks::pack(std::vector<double>{}, type);
        EXPECT_EQ(blob["count"], 0) << type;
        EXPECT_EQ(blob["codec"], "raw") << type;
        EXPECT_EQ(blob["chunks"], Json::array()) << type;
        const auto column = SaveChunks::unpack(blob, type);
        ASSERT_TRUE(column.has_value()) << type;
        // The column is a variant over the element types, and visit checks for emptiness without
        // naming the one it holds.
        std::visit([](const auto& c) { EXPECT_TRUE(c.empty()); }, *column);
    }
    // An empty plain list is a valid empty column, not a failure.
    EXPECT_EQ(SaveChunks::unpack_f32(Json::array()), std::vector<float>{});
}

TEST(SaveChunks, RealsRoundTripBitForBit) {
    const std::vector<float> values{0.0f, -0.0f, 1.5f, -3.25e-30f, FLT_MAX, FLT_TRUE_MIN,
                                    std::numeric_limits<float>::infinity(), std::nanf("")};
    // Eight values ten times over take 320 bytes, so the column is compressed, unlike a single set
    // of 32 bytes.
    std::vector<float> many;
    for (int i = 0; i < 10; ++i) many.insert(many.end(), values.begin(), values.end());
    const auto back = SaveChunks::unpack_f32(SaveChunks::pack(many, "f32"));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), many.size());
    // Bits are compared instead of values, since NaN is unequal to itself and -0.0f equals 0.0f.
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>((*back)[i]), std::bit_cast<uint32_t>(many[i])) << i;
}

TEST(SaveChunks, PackGivesDefinedValuesForWhatDoesNotFit) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Fractions are cut toward zero and the result is held within 0 to 255: 0.9 becomes 0, 255.5
    // becomes 255 and 300 becomes 255. NaN becomes 0.
    EXPECT_EQ(SaveChunks::unpack_u8(SaveChunks::pack(std::vector<double>{-1, 0.9, 255.5, 300, nan, 17}, "u8")),
              (std::vector<uint8_t>{0, 0, 255, 255, 0, 17}));
    // Integers stop at the ends of the range instead of wrapping; a plain cast would turn 256 into
    // 0 and -5 into 251.
    EXPECT_EQ(SaveChunks::unpack_u8(SaveChunks::pack(std::vector<int32_t>{-5, 256, 128}, "u8")),
              (std::vector<uint8_t>{0, 255, 128}));
    // Cutting toward zero shows on the negative side: -2.7 becomes -2, where floor would give -3.
    EXPECT_EQ(SaveChunks::unpack_i32(SaveChunks::pack(std::vector<double>{1e20, -1e20, -2.7, 2.7, nan, inf, -inf},
                                                      "i32")),
              (std::vector<int32_t>{INT32_MAX, INT32_MIN, -2, 2, 0, INT32_MAX, INT32_MIN}));
    // 2^31 is one above INT32_MAX and is held there, while -2^31 is exactly INT32_MIN and fits.
    EXPECT_EQ(SaveChunks::unpack_i32(SaveChunks::pack(
                  std::vector<int64_t>{INT64_MAX, INT64_MIN, int64_t{1} << 31, -(int64_t{1} << 31), 5}, "i32")),
              (std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 5}));
    // Reals follow another rule than integers: what is too large becomes an infinity of the same
    // sign, and NaN stays NaN.
    const auto f = SaveChunks::unpack_f32(
        SaveChunks::pack(std::vector<double>{1e300, -1e300, static_cast<double>(FLT_MAX), 0.1, nan}, "f32"));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ((*f)[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ((*f)[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ((*f)[2], FLT_MAX);
    EXPECT_EQ((*f)[3], 0.1f);
    EXPECT_TRUE(std::isnan((*f)[4]));
}

// An unknown type given to pack ends the process, even for an empty column, whereas unpack answers
// the same mistake with no value. EXPECT_DEATH runs the call in a child process, so the other
// tests go on.
TEST(SaveChunksDeathTest, UnknownTypeStops) {
    EXPECT_DEATH(SaveChunks::pack(std::vector<int32_t>{1}, "i16"), "SaveChunks: unknown type i16");
    EXPECT_DEATH(SaveChunks::pack(std::vector<double>{}, ""), "SaveChunks: unknown type ");
}

TEST(SaveChunks, PlainLists) {
    // A whole real such as 2.0 is accepted for an integer type, because JSON writers may give
    // integers that form.
    EXPECT_EQ(SaveChunks::unpack_i32(Json::parse("[1, 2.0, 3]")), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(SaveChunks::unpack_i32(Json::parse("[-2147483648, 2147483647]")),
              (std::vector<int32_t>{INT32_MIN, INT32_MAX}));
    EXPECT_EQ(SaveChunks::unpack_u8(Json::parse("[0, 255.0]")), (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(SaveChunks::unpack_f32(Json::parse("[1.5, 2, -1e-3]")), (std::vector<float>{1.5f, 2.0f, -1e-3f}));
    // For "f32" a number beyond the range of a float is not refused but becomes infinity, as it
    // does in pack.
    EXPECT_EQ(SaveChunks::unpack_f32(Json::parse("[1e300]")),
              std::vector<float>{std::numeric_limits<float>::infinity()});

    // Reading does not bend values as pack does: 256 for "u8" or 1.5 for "i32" refuses the whole
    // list. 2147483648 and -2147483649 are the first values outside "i32" on either side.
    const std::pair<const char*, const char*> refused[] = {
        {"[1.5]", "i32"},        {"[256]", "u8"},         {"[-1]", "u8"},
        {"[2147483648]", "i32"}, {"[-2147483649]", "i32"}, {"[1, null]", "i32"},
        {"[[1]]", "i32"},        {"[true]", "u8"},        {"[1]", "i16"},
    };
    for (const auto& [text, type] : refused)
        EXPECT_EQ(SaveChunks::unpack(Json::parse(text), type), std::nullopt) << text << " " << type;
    // Digits inside a text are not a number for any of the three types.
    for (const char* type : {"u8", "i32", "f32"})
        EXPECT_EQ(SaveChunks::unpack(Json::parse(R"(["1"])"), type), std::nullopt) << type;

    const auto column = SaveChunks::unpack(Json::parse("[1.5]"), "f32");
    ASSERT_TRUE(column.has_value());
    // std::get throws if the variant holds another type, so this also checks which one unpack
    // chose.
    EXPECT_EQ(std::get<SaveChunks::F32>(*column), std::vector<float>{1.5f});
}

TEST(SaveChunks, BlobsOfOtherWriters) {
    std::vector<int32_t> values(2500);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i * i) - 100000;
    const std::vector<uint8_t> bytes = le_bytes(values);
    for (const char* codec : {"zstd", "raw"}) {
        const Json blob = foreign_blob(bytes, "i32", 4, 1000, codec);
        // 2500 elements in pieces of 1000 make two full pieces and one of 500.
        EXPECT_EQ(blob["chunks"].size(), 3u);
        EXPECT_EQ(SaveChunks::unpack_i32(blob), values) << codec;
        // Counts and chunks may come back as reals.
        Json reals = blob;
        // Whole reals are accepted for the count and the chunk size; fractional ones such as 39.5
        // are refused further down.
        reals["count"] = 2500.0;
        reals["chunk"] = 1000.0;
        EXPECT_EQ(SaveChunks::unpack_i32(reals), values) << codec;
    }
    // Either codec for any length; a piece may hold more than one frame.
    EXPECT_EQ(SaveChunks::unpack_u8(foreign_blob({1, 2, 3}, "u8", 1, 16384, "zstd")), (std::vector<uint8_t>{1, 2, 3}));
    // Two complete frames one after the other, with two bytes and one byte of content. The reader
    // must go on after the first frame to reach the count of 3.
    std::vector<uint8_t> two;
    for (const std::vector<uint8_t>& part : {std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{3}}) {
        std::vector<uint8_t> frame(ZSTD_compressBound(part.size()));
        frame.resize(ZSTD_compress(frame.data(), frame.size(), part.data(), part.size(), 1));
        two.insert(two.end(), frame.begin(), frame.end());
    }
    const Json joined{{"blob", "u8"}, {"count", 3}, {"chunk", 16384}, {"codec", "zstd"},
                      {"chunks", {engine::Base64::encode(two)}}};
    EXPECT_EQ(SaveChunks::unpack_u8(joined), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(SaveChunks::is_blob(joined));
    // Neither a plain list nor an object without the "blob" key counts as a blob.
    EXPECT_FALSE(SaveChunks::is_blob(Json::array({1})));
    EXPECT_FALSE(SaveChunks::is_blob(Json::object({{"count", 1}})));
}

TEST(SaveChunks, PiecesOfAnySizeAndFramesCutAnywhere) {
    // The column takes 1200004 bytes. With a chunk of 70001 it splits into four full pieces and a
    // fifth of 19997 elements.
    std::vector<int32_t> values(300001);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i * 2654435761u);
    const std::vector<uint8_t> bytes = le_bytes(values);
    // One piece of the whole column, and pieces that end between growth steps.
    for (const int64_t chunk : {int64_t{300001}, int64_t{70001}, int64_t{1}})
        for (const char* codec : {"zstd", "raw"}) {
            if (chunk == 1 && std::string(codec) == "zstd") continue;  // 300001 frames: slow, nothing new
            EXPECT_EQ(SaveChunks::unpack_i32(foreign_blob(bytes, "i32", 4, chunk, codec)), values)
                << chunk << " " << codec;
        }
    // Frames whose ends fall inside elements.
    const std::vector<uint8_t> three = le_bytes({7, -8, 9});
    // An element takes 4 bytes, and none of these cuts is a multiple of 4. With a cut at 5, the
    // first frame ends after one byte of -8, so the reader must join bytes across frames before it
    // forms elements.
    for (const size_t cut : {1u, 5u, 11u}) {
        std::vector<uint8_t> piece;
        for (const auto& part : {std::vector<uint8_t>(three.begin(), three.begin() + static_cast<long>(cut)),
                                 std::vector<uint8_t>(three.begin() + static_cast<long>(cut), three.end())}) {
            const std::vector<uint8_t> frame = engine::Base64::decode(zstd_text(part)).value();
            piece.insert(piece.end(), frame.begin(), frame.end());
        }
        const Json blob{{"blob", "i32"}, {"count", 3}, {"chunk", 3}, {"codec", "zstd"},
                        {"chunks", {engine::Base64::encode(piece)}}};
        EXPECT_EQ(SaveChunks::unpack_i32(blob), (std::vector<int32_t>{7, -8, 9})) << cut;
    }
}

TEST(SaveChunks, DamagedBlobsAreRefused) {
    // 40 "i32" values in pieces of 10; zstd and raw versions of the same column.
    std::vector<int32_t> values(40);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i * 1000);
    const std::vector<uint8_t> bytes = le_bytes(values);
    const Json zstd = foreign_blob(bytes, "i32", 4, 10, "zstd");
    const Json raw = foreign_blob(bytes, "i32", 4, 10, "raw");
    // Both undamaged blobs must read correctly first; otherwise the refusals below would prove
    // nothing about the damage.
    ASSERT_EQ(SaveChunks::unpack_i32(zstd), values);
    ASSERT_EQ(SaveChunks::unpack_i32(raw), values);

    // A piece of 10 "i32" values is 40 bytes, so these are off by one byte and also end inside an
    // element.
    std::vector<uint8_t> short_piece(bytes.begin(), bytes.begin() + 39);
    std::vector<uint8_t> long_piece(bytes.begin(), bytes.begin() + 41);
    // The base is a pointer to one of the two good blobs, and the change is made on a copy of it.
    struct Damage {
        const char* what;
        const Json* base;
        std::function<void(Json&)> change;
    };
    // Each entry breaks one thing. The four pieces must agree with the count and the chunk size: a
    // count of 30 in tens asks for three pieces, so the fourth is an error, not ignored data.
    const Damage cases[] = {
        {"blob of another type", &zstd, [](Json& b) { b["blob"] = "u8"; }},
        {"blob not a text", &zstd, [](Json& b) { b["blob"] = 4; }},
        {"negative count", &zstd, [](Json& b) { b["count"] = -1; }},
        {"fractional count", &zstd, [](Json& b) { b["count"] = 39.5; }},
        {"count as text", &zstd, [](Json& b) { b["count"] = "40"; }},
        {"missing count", &zstd, [](Json& b) { b.erase("count"); }},
        {"chunk 0", &zstd, [](Json& b) { b["chunk"] = 0; }},
        {"negative chunk", &zstd, [](Json& b) { b["chunk"] = -10; }},
        {"fractional chunk", &zstd, [](Json& b) { b["chunk"] = 10.5; }},
        {"missing chunk", &zstd, [](Json& b) { b.erase("chunk"); }},
        {"unknown codec", &zstd, [](Json& b) { b["codec"] = "lz4"; }},
        {"missing codec", &zstd, [](Json& b) { b.erase("codec"); }},
        {"codec of the other kind", &zstd, [](Json& b) { b["codec"] = "raw"; }},
        {"one piece too many", &zstd, [](Json& b) { b["chunks"].push_back(b["chunks"][0]); }},
        {"one piece too few", &zstd, [](Json& b) { b["chunks"].erase(3); }},
        {"chunks not a list", &zstd, [](Json& b) { b["chunks"] = "x"; }},
        {"missing chunks", &zstd, [](Json& b) { b.erase("chunks"); }},
        {"piece not a text", &zstd, [](Json& b) { b["chunks"][1] = 5; }},
        {"piece not Base64", &zstd, [](Json& b) { b["chunks"][1] = "@@@@"; }},
        {"piece not a frame", &zstd, [](Json& b) { b["chunks"][1] = "AAAAAAAA"; }},
        {"zstd piece one byte short", &zstd, [&](Json& b) { b["chunks"][0] = zstd_text(short_piece); }},
        {"zstd piece one byte long", &zstd, [&](Json& b) { b["chunks"][0] = zstd_text(long_piece); }},
        {"raw piece one byte short", &raw,
         [&](Json& b) { b["chunks"][0] = engine::Base64::encode(short_piece); }},
        {"raw piece one byte long", &raw,
         [&](Json& b) { b["chunks"][0] = engine::Base64::encode(long_piece); }},
        {"raw piece with bad padding", &raw, [](Json& b) { b["chunks"][3] = "AAAAAAA="; }},
        {"count of fewer pieces", &raw, [](Json& b) { b["count"] = 30; }},
        {"not an object", &raw, [](Json& b) { b = "blob"; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        Json damaged = *c.base;
        c.change(damaged);
        EXPECT_EQ(SaveChunks::unpack_i32(damaged), std::nullopt) << c.what;
        EXPECT_EQ(SaveChunks::unpack(damaged, "i32"), std::nullopt) << c.what;
    }
    // The blob is intact here; only the requested type is unknown or differs from the stored one.
    EXPECT_EQ(SaveChunks::unpack(zstd, "i16"), std::nullopt);
    EXPECT_EQ(SaveChunks::unpack(zstd, "u8"), std::nullopt);
}

// A frame whose header claims 2^40 bytes of content and that holds nothing.
std::string lying_frame() {
    // The 16 bytes claim 1 TiB of content, so a reader that sizes its buffer from the frame header
    // would ask for all of it.
    std::vector<uint8_t> frame{0x28, 0xB5, 0x2F, 0xFD, 0xE0};  // magic; 8-byte size, single segment
    for (int i = 0; i < 8; ++i) frame.push_back(i == 5 ? 1 : 0);  // 2^40, little-endian
    frame.insert(frame.end(), {0x01, 0x00, 0x00});               // last block: raw, empty
    return engine::Base64::encode(frame);
}

TEST(SaveChunks, ForgedSizesAreRefusedWithoutLargeAllocations) {
    // The growth of peak memory is measured around the calls, because a huge allocation that is
    // released again would leave no trace in the results.
    const long growth = peak_growth_mib([] {
        // 2^62 elements of 4 bytes are 2^64 bytes, which wraps to 0 in 64 bits. The count has to
        // be checked before it is multiplied.
        const int64_t huge = int64_t{1} << 62;
        // The second count is the first one above the cap, so the limit itself is tested and not
        // just absurd sizes.
        for (int64_t count : {huge, SaveChunks::MAX_COUNT + 1}) {
            const Json blob{{"blob", "i32"}, {"count", count}, {"chunk", count}, {"codec", "raw"},
                            {"chunks", {"AAAA"}}};
            EXPECT_EQ(SaveChunks::unpack_i32(blob), std::nullopt) << count;
        }
        // A count within the cap whose one small piece cannot hold it.
        for (const char* codec : {"raw", "zstd"}) {
            // The count is allowed, so the refusal must come from comparing it with what the
            // 16-byte piece really gives.
            const Json blob{{"blob", "i32"}, {"count", SaveChunks::MAX_COUNT}, {"chunk", SaveChunks::MAX_COUNT},
                            {"codec", codec}, {"chunks", {lying_frame()}}};
            EXPECT_EQ(SaveChunks::unpack_i32(blob), std::nullopt) << codec;
        }
        // A frame that claims far more than its piece's share.
        const Json small{{"blob", "i32"}, {"count", 16}, {"chunk", 16384}, {"codec", "zstd"},
                         {"chunks", {lying_frame()}}};
        // The column needs only 64 bytes, so a claim of 2^40 is refused although the count itself
        // is modest.
        EXPECT_EQ(SaveChunks::unpack_i32(small), std::nullopt);
    });
    EXPECT_LT(growth, 64);
}

// A skippable frame of `size` bytes of content: valid, and gives nothing.
std::vector<uint8_t> skippable_frame(size_t size) {
    // A skippable frame is its magic number, a 4-byte little-endian length and that many bytes,
    // which a decoder passes over. A size of 6200 is 0x1838 and is written as 38 18 00 00.
    std::vector<uint8_t> frame{0x50, 0x2A, 0x4D, 0x18};
    for (int s = 0; s < 32; s += 8) frame.push_back(static_cast<uint8_t>(size >> s));
    frame.resize(frame.size() + size, 0xAB);
    return frame;
}

TEST(SaveChunks, ColumnMemoryFollowsTheDataThePiecesHold) {
    // About 8 KB of text whose length alone would allow the largest column:
    // a piece of so many bytes may give up to 256 MiB, but these give little.
    const std::vector<uint8_t> small = engine::Base64::decode(zstd_text(std::vector<uint8_t>(1000, 3))).value();
    // A valid small frame followed by padding: the piece is long, but only 1000 bytes of content
    // come out of it.
    std::vector<uint8_t> then_junk = small;
    then_junk.resize(small.size() + 6200, 0);  // no frame follows, only zeros
    std::vector<uint8_t> then_skipped = small;
    const std::vector<uint8_t> skip = skippable_frame(6200);
    then_skipped.insert(then_skipped.end(), skip.begin(), skip.end());
    // Real content that runs out far before the column's count: 8 MiB of zeros.
    std::vector<uint8_t> eight_mib = engine::Base64::decode(zstd_text(std::vector<uint8_t>(8 << 20, 0))).value();
    // The skipped bytes lengthen the piece, so its size alone would again permit a very large
    // column.
    eight_mib.insert(eight_mib.end(), skip.begin(), skip.end());

    const std::vector<uint8_t>* pieces[] = {&then_junk, &then_skipped, &eight_mib};
    std::vector<Json> blobs;
    for (const std::vector<uint8_t>* piece : pieces) {
        blobs.push_back(Json{{"blob", "i32"}, {"count", SaveChunks::MAX_COUNT}, {"chunk", SaveChunks::MAX_COUNT},
                             {"codec", "zstd"}, {"chunks", {engine::Base64::encode(*piece)}}});
        // Base64 turns 3 bytes into 4 characters, so the 6200 bytes of padding alone take about
        // 8270. The limits confirm that the texts stay small, which is what makes the memory check
        // meaningful.
        EXPECT_LT(blobs.back().dump().size(), piece == &eight_mib ? 12000u : 8500u);
    }
    // The blobs are built beforehand, so the measured growth belongs to unpacking alone.
    const long growth = peak_growth_mib([&] {
        for (const Json& blob : blobs) EXPECT_EQ(SaveChunks::unpack_i32(blob), std::nullopt);
    });
    // The third blob really does give 8 MiB before it runs out, so some growth is expected; 64 MiB
    // leaves room for that but not for the full column.
    EXPECT_LT(growth, 64);
}

}  // namespace
}  // namespace quarrow
