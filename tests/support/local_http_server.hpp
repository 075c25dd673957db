#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarrow::testing {

// A small HTTP/1.1 server on 127.0.0.1 at a free port, for the tests of
// clients that post to a server: it takes one connection at a time, records
// each request, answers it with the status it is given and closes the
// connection. hold() keeps the next answers back until release() (or a long
// time passes), so that a test can see that a client did not wait for them.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                          // "/api/42/envelope/"
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        // The body's line i (from 0), without its line break; "" past the end.
        std::string line(std::size_t i) const;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    int port() const { return port_; }
    // "http://key@127.0.0.1:<port>/<project>"
    std::string address(const std::string& key, const std::string& project) const;

    void set_status(int status) { status_ = status; }
    void hold();
    void release();
    // Whether a held answer has been let go (by release() or by the time).
    bool released() const;

    // Waits until at least n requests have come (at most `timeout`); the
    // requests so far.
    std::vector<Request> wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    std::vector<Request> requests() const;

private:
    void serve();
    void answer(int fd);

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> status_{200};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
    bool holding_ = false;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quarrow::testing
