#pragma once
#include <chrono>
#include <string>

#include "engine/core/rng.hpp"

namespace engine {

// One message for an error-tracking server, as the envelope its servers
// accept: a header line, an item header line and the event itself, each JSON
// on a line of its own. The event carries the message, its level, the
// release and the environment, and nothing of the player: no user, no
// machine name, no address.
struct ReportEvent {
    std::string event_id;   // 32 lowercase hexadecimal digits
    std::string timestamp;  // UTC, RFC 3339
    std::string level;      // "warning", "error", ...
    std::string message;
    std::string release;
    std::string environment;
    // Lets the server keep the sender's network address with the event.
    bool personal_data = false;
};

class ReportEnvelope {
public:
    // How the client names itself to the server.
    static constexpr const char* CLIENT = "quarrow.reports/1.0";
    static constexpr const char* CONTENT_TYPE = "application/x-sentry-envelope";

    // The envelope's text. Text that is not UTF-8 has its bad bytes replaced.
    static std::string text(const ReportEvent& event);
    static std::string new_event_id(Rng& rng);
    // "2027-01-01T02:12:04.123Z"
    static std::string utc_time(std::chrono::system_clock::time_point t);
};

}  // namespace engine
