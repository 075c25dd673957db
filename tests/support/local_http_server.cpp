/*
 * Serves HTTP on a loopback port from one background thread, records each request it reads in full
 * and answers with "{}" and the current status. The constructor opens the socket and starts
 * serve(), which accepts connections one at a time and passes them to answer(). Tests look at the
 * recorded requests under the mutex, and one condition variable announces both new requests and
 * the release of a held answer. A pipe wakes the thread out of poll() when the server is
 * destroyed.
 */
#include "tests/support/local_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quarrow::testing {
namespace {

// A held answer goes after this long even without release().
constexpr auto HOLD_AT_MOST = std::chrono::seconds(10);

// Header names are case-insensitive, so they are stored in lower case. The unsigned char parameter
// matters: std::tolower is undefined for negative char values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    const auto b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads until the headers are complete and the body has its length; false on
// a closed or broken connection.
bool read_request(int fd, LocalHttpServer::Request& r) {
    std::string data;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        if (head_end == std::string::npos) {
            // Searched from the start after each read, as the blank line may be split between two
            // reads.
            head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                std::size_t line_end = data.find("\r\n");
                const std::string first = data.substr(0, line_end);
                const auto s1 = first.find(' ');
                const auto s2 = first.find(' ', s1 + 1);
                r.method = first.substr(0, s1);
                r.target = first.substr(s1 + 1, s2 - s1 - 1);
                std::size_t at = line_end + 2;
                while (at < head_end) {
                    // The last header line ends where the blank line's marker begins, so this
                    // search finds an end for each line before head_end.
                    const std::size_t e = data.find("\r\n", at);
                    const std::string line = data.substr(at, e - at);
                    const auto colon = line.find(':');
                    if (colon != std::string::npos) r.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
                    at = e + 2;
                }
                // Without this header length stays 0, and the request is complete as soon as its
                // headers are.
                if (auto it = r.headers.find("content-length"); it != r.headers.end()) {
                    length = static_cast<std::size_t>(std::strtoull(it->second.c_str(), nullptr, 10));
                }
            }
        }
        // The 4 is the "\r\n\r\n" itself: with head_end 100 and length 20, at least 124 bytes are
        // needed.
        if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
            r.body = data.substr(head_end + 4, length);
            return true;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

// Lines count from 0, and an index past the last gives an empty string. For the body "a\nb",
// line(1) is "b": no newline follows, so substr runs to the end.
std::string LocalHttpServer::Request::line(std::size_t i) const {
    std::size_t at = 0;
    for (; i > 0; --i) {
        at = body.find('\n', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return body.substr(at, body.find('\n', at) - at);
}

LocalHttpServer::LocalHttpServer() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, because serve() reads it without the lock.
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The flags free a held answer and the byte in the pipe ends poll(). The descriptors are closed
// only after the join, when the thread no longer uses them.
LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_fd_, wake_[0], wake_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

std::string LocalHttpServer::address(const std::string& key, const std::string& project) const {
    return "http://" + key + "@127.0.0.1:" + std::to_string(port_) + "/" + project;
}

// Arms one hold: answer() clears holding_ once the held answer goes, so later requests are
// answered at once until the next call.
void LocalHttpServer::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
    released_ = false;
}

void LocalHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

bool LocalHttpServer::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

// Returns what has arrived when the time runs out, possibly fewer than n, so callers must check
// the size.
std::vector<LocalHttpServer::Request> LocalHttpServer::wait_for(std::size_t n,
                                                               std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
    return requests_;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before accepting, so a stop wins over a connection that is still waiting.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        answer(fd);
        ::close(fd);
    }
}

void LocalHttpServer::answer(int fd) {
    Request r;
    if (!read_request(fd, r)) return;
    {
        std::unique_lock lock(mutex_);
        // Recorded before any hold, so wait_for() can see a request whose client is still waiting
        // for its answer.
        requests_.push_back(std::move(r));
        changed_.notify_all();
        if (holding_) {
            // The wait gives up the mutex, so release() can get in. After a time-out released_ is
            // set here, and released() reports true as if release() had been called.
            if (!changed_.wait_for(lock, HOLD_AT_MOST, [this] { return released_ || stopping_; })) released_ = true;
            holding_ = false;
            changed_.notify_all();
        }
    }
    // Read after the hold, so a status set while the answer was held is the one sent.
    const int status = status_.load();
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + (status < 300 ? " OK" : " Refused") +
                              "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace quarrow::testing
