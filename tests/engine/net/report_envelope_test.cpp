#include "engine/net/report_envelope.hpp"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ReportEvent an_event() {
    ReportEvent e;
    e.event_id = "0123456789abcdef0123456789abcdef";
    e.timestamp = "2027-01-01T02:12:04.123Z";
    e.level = "warning";
    e.message = "Bug report: Benchmark";
    e.release = "1.4.0 (0123456)";
    e.environment = "app";
    return e;
}

}  // namespace

TEST(ReportEnvelope, AHeaderAnItemAndTheEvent) {
    const std::string text = ReportEnvelope::text(an_event());
    ASSERT_EQ(text.back(), '\n');
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 3u);
    const auto header = nlohmann::json::parse(lines[0]);
    const auto item = nlohmann::json::parse(lines[1]);
    const auto event = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(header["event_id"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(header["sent_at"], "2027-01-01T02:12:04.123Z");
    EXPECT_EQ(header.size(), 2u) << "the address is not repeated in the envelope";
    EXPECT_EQ(item["type"], "event");
    EXPECT_EQ(item["length"], lines[2].size());
    EXPECT_EQ(event["event_id"], header["event_id"]);
    EXPECT_EQ(event["message"]["formatted"], "Bug report: Benchmark");
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["release"], "1.4.0 (0123456)");
    EXPECT_EQ(event["environment"], "app");
    EXPECT_EQ(event["timestamp"], "2027-01-01T02:12:04.123Z");
    EXPECT_EQ(event["platform"], "native");
    // Nothing of the player or the machine.
    for (const char* key : {"user", "server_name", "contexts", "request", "tags", "extra"}) {
        EXPECT_FALSE(event.contains(key)) << key;
    }
}

TEST(ReportEnvelope, PersonalDataOnlyWhenAllowed) {
    ReportEvent e = an_event();
    e.personal_data = true;
    const auto event = nlohmann::json::parse(lines_of(ReportEnvelope::text(e))[2]);
    EXPECT_EQ(event["user"]["ip_address"], "{{auto}}");
}

TEST(ReportEnvelope, LineBreaksAndBadBytesStayInsideTheEvent) {
    ReportEvent e = an_event();
    e.message = "Bug report: Map\nSent from Linux \xff\xfe";
    const auto lines = lines_of(ReportEnvelope::text(e));
    ASSERT_EQ(lines.size(), 3u);
    const std::string formatted = nlohmann::json::parse(lines[2])["message"]["formatted"];
    EXPECT_EQ(formatted.rfind("Bug report: Map\nSent from Linux ", 0), 0u);
    EXPECT_EQ(formatted.find('\xff'), std::string::npos);
}

TEST(ReportEnvelope, EventIdsAreRandomVersionFourUuids) {
    Rng rng(7);
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = ReportEnvelope::new_event_id(rng);
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(id[12], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(ReportEnvelope, UtcTimes) {
    using namespace std::chrono;
    EXPECT_EQ(ReportEnvelope::utc_time(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(ReportEnvelope::utc_time(system_clock::time_point(milliseconds(1798769524123))),
              "2027-01-01T02:12:04.123Z");
}

}  // namespace engine
