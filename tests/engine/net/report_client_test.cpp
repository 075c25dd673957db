#include "engine/net/report_client.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log_capture.hpp"
#include "engine/net/report_envelope.hpp"
#include "tests/support/local_http_server.hpp"

namespace engine {
namespace {

using quarrow::testing::LocalHttpServer;
constexpr auto LONG = std::chrono::seconds(20);
constexpr const char* KEY = "0123456789abcdef";

ReportOptions options_for(const LocalHttpServer& server) {
    ReportOptions o;
    o.dsn = server.address(KEY, "42");
    o.release = "1.4.0 (0123456)";
    o.environment = "app";
    return o;
}


}  // namespace

TEST(ReportClient, PostsAnEnvelopeToTheServer) {
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    ReportClient client(options_for(server));
    ASSERT_TRUE(client.enabled());
    ASSERT_TRUE(client.capture("Bug report: Benchmark", ReportLevel::WARNING));
    ASSERT_TRUE(client.capture("It broke", ReportLevel::ERROR));
    ASSERT_TRUE(client.flush(LONG));
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    const auto& r = got[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/42/envelope/");
    EXPECT_EQ(r.headers.at("content-type"), ReportEnvelope::CONTENT_TYPE);
    EXPECT_EQ(r.headers.at("x-sentry-auth"),
              std::string("Sentry sentry_version=7, sentry_client=") + ReportEnvelope::CLIENT + ", sentry_key=" + KEY);
    EXPECT_EQ(r.headers.count("expect"), 0u);
    const auto first = nlohmann::json::parse(got[0].line(2));
    EXPECT_EQ(first["message"]["formatted"], "Bug report: Benchmark");
    EXPECT_EQ(first["level"], "warning");
    EXPECT_EQ(first["release"], "1.4.0 (0123456)");
    EXPECT_EQ(first["environment"], "app");
    EXPECT_FALSE(first.contains("user"));
    const auto second = nlohmann::json::parse(got[1].line(2));
    EXPECT_EQ(second["level"], "error");
    EXPECT_NE(second["event_id"], first["event_id"]);
    EXPECT_EQ(client.counts().sent, 2);
}

// The caller never waits on the network: while the server keeps its answer
// back, capture still returns, and the reports go once it answers.
TEST(ReportClient, CaptureNeverWaitsForTheServer) {
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.hold();
    ReportClient client(options_for(server));
    ASSERT_TRUE(client.capture("first", ReportLevel::WARNING));
    ASSERT_EQ(server.wait_for(1).size(), 1u);
    // The first is in flight, unanswered; the queue takes MAX_QUEUED more.
    for (std::size_t i = 0; i < ReportClient::MAX_QUEUED; ++i) {
        EXPECT_TRUE(client.capture("queued", ReportLevel::WARNING)) << i;
    }
    EXPECT_FALSE(client.capture("one too many", ReportLevel::WARNING));
    EXPECT_FALSE(server.released()) << "capture waited for the server's answer";
    server.release();
    ASSERT_TRUE(client.flush(LONG));
    EXPECT_EQ(server.requests().size(), ReportClient::MAX_QUEUED + 1);
    const auto counts = client.counts();
    EXPECT_EQ(counts.sent, static_cast<int>(ReportClient::MAX_QUEUED + 1));
    EXPECT_EQ(counts.dropped, 1);
}

TEST(ReportClient, RefusedAndUndeliveredReportsAreDroppedQuietly) {
    LogCapture log;
    int dead_port = 0;
    {
        LocalHttpServer gone;
        dead_port = gone.port();
    }
    struct Case {
        const char* what;
        int status;  // 0: nobody listens
        const char* logged;
    };
    for (const Case& c : {Case{"refused", 500, "refused by the server (HTTP 500)"},
                          Case{"rate limited", 429, "refused by the server (HTTP 429)"},
                          Case{"nobody listens", 0, "not delivered"}}) {
        SCOPED_TRACE(c.what);
        log.clear();
        LocalHttpServer server;
        server.set_status(c.status);
        ReportOptions o = options_for(server);
        if (c.status == 0) o.dsn = "http://" + std::string(KEY) + "@127.0.0.1:" + std::to_string(dead_port) + "/42";
        o.debug = true;
        ReportClient client(o);
        ASSERT_TRUE(client.capture("x", ReportLevel::WARNING));
        ASSERT_TRUE(client.flush(LONG));
        EXPECT_EQ(client.counts().failed, 1);
        EXPECT_EQ(client.counts().sent, 0);
        EXPECT_TRUE(log.contains(Log::Level::WARNING, c.logged));
        for (const auto& e : log.entries()) {
            EXPECT_EQ(e.text.find(KEY), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find("127.0.0.1"), std::string::npos) << e.text;
        }
    }
}

// A proxy named in the environment never sees a report: it goes to the
// server itself.
TEST(ReportClient, GoesToTheServerItselfNeverThroughAProxy) {
    LocalHttpServer proxy;
    LocalHttpServer server;
    ASSERT_TRUE(proxy.ok() && server.ok());
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(name, proxy_url.c_str(), 1);
    {
        ReportClient client(options_for(server));
        ASSERT_TRUE(client.capture("x", ReportLevel::WARNING));
        ASSERT_TRUE(client.flush(LONG));
    }
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::unsetenv(name);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().size(), 0u);
}

TEST(ReportClient, ReportsQueuedAtCloseStillGo) {
    LocalHttpServer server;
    {
        ReportClient client(options_for(server));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.capture("bye", ReportLevel::WARNING));
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

// Closing, the client gives up on a server that keeps its answer back
// instead of holding the game's exit until the server answers.
TEST(ReportClient, ClosingGivesUpOnAServerThatDoesNotAnswer) {
    LocalHttpServer server;
    ASSERT_TRUE(server.ok());
    server.hold();
    {
        ReportClient client(options_for(server));
        ASSERT_TRUE(client.capture("in flight", ReportLevel::WARNING));
        ASSERT_TRUE(client.capture("left behind", ReportLevel::WARNING));
        ASSERT_EQ(server.wait_for(1).size(), 1u);
    }
    EXPECT_FALSE(server.released()) << "the client waited for the answer";
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ReportClient, WithoutAnAddressItIsOffAndSendsNothing) {
    for (const char* dsn : {"", "dummy", "https://no-key.example/1"}) {
        ReportOptions o;
        o.dsn = dsn;
        ReportClient client(o);
        EXPECT_FALSE(client.enabled()) << dsn;
        EXPECT_FALSE(client.capture("x", ReportLevel::ERROR)) << dsn;
        EXPECT_TRUE(client.flush(std::chrono::milliseconds(0)));
    }
}

}  // namespace engine
