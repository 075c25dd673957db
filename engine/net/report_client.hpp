#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/rng.hpp"
#include "engine/net/report_address.hpp"

namespace engine {

// The client's settings, by the names error-tracking clients give them.
struct ReportOptions {
    std::string dsn;  // the server's address: a secret (see ReportAddress)
    std::string release;
    std::string environment;
    bool send_default_pii = false;
    // This client never attaches anything nor traces; the settings say so.
    bool attach_log = false;
    bool attach_scene_tree = false;
    bool attach_screenshot = false;
    double traces_sample_rate = 0.0;
    // Logs why a report was not delivered (never the address).
    bool debug = false;
};

enum class ReportLevel { WARNING, ERROR };

// Sends messages to an error-tracking server as envelopes over HTTP(S), on a
// worker thread of its own: capture() only queues the prepared envelope and
// returns at once, so no caller ever waits on the network. The address is
// used for nothing but the request to the server itself: no proxy (one set in
// the environment included), no redirect, nothing of it logged. A report that
// cannot be delivered is dropped; at most MAX_QUEUED wait at a time. Going
// away, the client still sends what is queued for up to CLOSE_WAIT.
class ReportClient {
public:
    static constexpr std::size_t MAX_QUEUED = 30;
    static constexpr std::chrono::milliseconds CLOSE_WAIT{2000};
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{10000};
    static constexpr std::chrono::milliseconds TRANSFER_TIMEOUT{30000};

    struct Counts {
        int sent = 0;     // accepted by the server
        int failed = 0;   // refused by the server or not delivered
        int dropped = 0;  // never sent: the queue was full, or the client closed
    };

    // Not enabled (and sending nothing) when the address does not parse.
    explicit ReportClient(ReportOptions options);
    ~ReportClient();
    ReportClient(const ReportClient&) = delete;
    ReportClient& operator=(const ReportClient&) = delete;

    bool enabled() const { return address_.has_value(); }
    const ReportOptions& options() const { return options_; }

    // Queues the message; false when not enabled or when the queue is full.
    bool capture(std::string_view message, ReportLevel level);
    // Waits until every queued report has been sent or given up, at most
    // `timeout`; answers whether none is left.
    bool flush(std::chrono::milliseconds timeout);
    Counts counts() const;

private:
    void run();
    // Posts one envelope; answers whether the server accepted it.
    bool post(void* curl, const std::string& body);

    const ReportOptions options_;
    const std::optional<ReportAddress> address_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool closing_ = false;
    std::chrono::steady_clock::time_point close_by_{};
    Counts counts_;
    Rng ids_;
    std::thread worker_;
};

}  // namespace engine
