#include "engine/net/report_client.hpp"

#include <curl/curl.h>

#include <random>

#include "engine/core/log.hpp"
#include "engine/net/report_envelope.hpp"

namespace engine {
namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::uint64_t random_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

ReportClient::ReportClient(ReportOptions options)
    : options_(std::move(options)), address_(ReportAddress::parse(options_.dsn)), ids_(random_seed()) {
    if (!address_) return;
    init_curl_once();
    worker_ = std::thread([this] { run(); });
}

ReportClient::~ReportClient() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        close_by_ = std::chrono::steady_clock::now() + CLOSE_WAIT;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool ReportClient::capture(std::string_view message, ReportLevel level) {
    if (!address_) return false;
    ReportEvent e;
    e.timestamp = ReportEnvelope::utc_time(std::chrono::system_clock::now());
    e.level = level == ReportLevel::ERROR ? "error" : "warning";
    e.message = std::string(message);
    e.release = options_.release;
    e.environment = options_.environment;
    e.personal_data = options_.send_default_pii;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || queue_.size() >= MAX_QUEUED) {
            ++counts_.dropped;
            return false;
        }
        e.event_id = ReportEnvelope::new_event_id(ids_);
        queue_.push_back(ReportEnvelope::text(e));
    }
    wake_.notify_one();
    return true;
}

bool ReportClient::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

ReportClient::Counts ReportClient::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void ReportClient::run() {
    CURL* curl = curl_easy_init();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) break;
        if (closing_ && std::chrono::steady_clock::now() >= close_by_) {
            counts_.dropped += static_cast<int>(queue_.size());
            queue_.clear();
            break;
        }
        const std::string body = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        const bool ok = curl != nullptr && post(curl, body);
        lock.lock();
        busy_ = false;
        ++(ok ? counts_.sent : counts_.failed);
        idle_.notify_all();
    }
    idle_.notify_all();
    lock.unlock();
    if (curl) curl_easy_cleanup(curl);
}

bool ReportClient::post(void* handle, const std::string& body) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_reset(curl);
    const std::string url = address_->envelope_url();
    const std::string auth = "X-Sentry-Auth: " + address_->auth_header(ReportEnvelope::CLIENT);
    const std::string type = std::string("Content-Type: ") + ReportEnvelope::CONTENT_TYPE;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, type.c_str());
    headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, ReportEnvelope::CLIENT);
    // To the server itself and nowhere else.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(CONNECT_TIMEOUT.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(TRANSFER_TIMEOUT.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // A transfer still running when the client closes ends by its close-by time.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                     +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                         auto* client = static_cast<ReportClient*>(self);
                         std::lock_guard lock(client->mutex_);
                         return client->closing_ && std::chrono::steady_clock::now() >= client->close_by_ ? 1 : 0;
                     });
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    const bool ok = code == CURLE_OK && status >= 200 && status < 300;
    if (!ok && options_.debug) {
        // The library's words for the failure name no address.
        if (code != CURLE_OK) {
            Log::warning("Error report not delivered: %s", curl_easy_strerror(code));
        } else {
            Log::warning("Error report refused by the server (HTTP %ld)", status);
        }
    }
    return ok;
}

}  // namespace engine
