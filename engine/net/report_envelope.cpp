#include "engine/net/report_envelope.hpp"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/core/hex_digit.hpp"

namespace engine {
namespace {

std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::string ReportEnvelope::text(const ReportEvent& e) {
    nlohmann::json event = {
        {"event_id", e.event_id},
        {"timestamp", e.timestamp},
        {"platform", "native"},
        {"level", e.level},
        {"logger", "quarrow"},
        {"message", {{"formatted", e.message}}},
        {"release", e.release},
        {"environment", e.environment},
        {"sdk", {{"name", "quarrow.reports"}, {"version", "1.0"}}},
    };
    if (e.personal_data) event["user"] = {{"ip_address", "{{auto}}"}};
    const std::string payload = dump(event);
    const nlohmann::json header = {{"event_id", e.event_id}, {"sent_at", e.timestamp}};
    const nlohmann::json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    return dump(header) + "\n" + dump(item) + "\n" + payload + "\n";
}

std::string ReportEnvelope::new_event_id(Rng& rng) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string id(32, '0');
    for (std::size_t i = 0; i < id.size(); i += 8) {
        std::uint32_t bits = rng.next_u32();
        for (std::size_t k = 0; k < 8; ++k, bits >>= 4) id[i + k] = DIGITS[bits & 15u];
    }
    // Shaped as a version-4 UUID without its dashes.
    id[12] = '4';
    id[16] = DIGITS[8 + (hex_digit(id[16]) & 3)];
    return id;
}

std::string ReportEnvelope::utc_time(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t s = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace engine
