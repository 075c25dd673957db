/*
 * Checks error reporting from its settings to what arrives at a server. The reporting node is put
 * into a scene tree with a build description and a function that makes the client. With a usable
 * address and client, bug reports and errors are sent; otherwise bug reports are turned down and
 * errors end up in the log. The sending test runs against a local HTTP server and reads back the
 * events it received.
 */
#include "app/errors/errors.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log_capture.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/support/local_http_server.hpp"

namespace quarrow {
namespace {

using quarrow::testing::LocalHttpServer;
// Limit on how long flush may take before the test counts the sending as failed.
constexpr auto LONG = std::chrono::seconds(20);

BuildInfo build(const std::string& flavor, const std::string& dsn) {
    BuildInfo info;
    // Version and commit form the release name, with the commit cut to seven characters: "1.4.0
    // (0123456)".
    info.version = "1.4.0";
    info.sha = "0123456789abcdef";
    info.flavor = flavor;
    info.bugsink_dsn = dsn;
    return info;
}

// The Errors node in a tree, as the game makes it at start-up.
struct Started {
    engine::SceneTree tree;
    // The tree owns the node; this pointer is only valid as long as the tree lives.
    Errors* errors = nullptr;
    explicit Started(BuildInfo info, Errors::ClientMaker make = Errors::default_client()) {
        errors = tree.root().add_child(std::make_unique<Errors>(std::move(info), std::move(make)));
    }
};


}  // namespace

TEST(Errors, ClientSettings) {
    struct Case {
        bool dev;
        const char* environment;
    };
    for (const Case c : {Case{true, "app-dev"}, Case{false, "app"}}) {
        const auto o = Errors::client_options("http://k@h/1", "1.4.0 (0123456)", c.dev);
        EXPECT_EQ(o.dsn, "http://k@h/1");
        EXPECT_EQ(o.release, "1.4.0 (0123456)");
        EXPECT_EQ(o.environment, c.environment);
        // Personal data, log, scene tree and screenshot must all stay off, so a report carries
        // none of them unasked.
        EXPECT_FALSE(o.send_default_pii);
        EXPECT_FALSE(o.attach_log);
        EXPECT_FALSE(o.attach_scene_tree);
        EXPECT_FALSE(o.attach_screenshot);
        EXPECT_EQ(o.traces_sample_rate, 0.0);
        EXPECT_FALSE(o.debug);
    }
    EXPECT_TRUE(Errors::reports_on(build("release", "http://k@h/1")));
    EXPECT_FALSE(Errors::reports_on(build("release", "")));
}

// Reporting is off without an address, without a client, or with an address
// the client cannot use; the bug report says so and an error goes to the log.
TEST(Errors, OffWithoutAnAddressOrAClient) {
    struct Case {
        const char* what;
        const char* dsn;
        bool client;
    };
    for (const Case& c : {Case{"no address", "", true}, Case{"no client", "http://k@127.0.0.1:9/1", false},
                          Case{"a dummy address", "dummy", true}}) {
        SCOPED_TRACE(c.what);
        int made = 0;
        // Left empty when the case has no client, which the node must accept without calling it.
        Errors::ClientMaker make;
        if (c.client) {
            // Counts the calls and then makes the real client, so the test can tell an attempt
            // that failed from one never made.
            make = [&made](engine::ReportOptions o) {
                ++made;
                return Errors::default_client()(std::move(o));
            };
        }
        Started s(build("release", c.dsn), make);
        EXPECT_EQ(Errors::of(s.tree), s.errors);
        EXPECT_FALSE(s.errors->enabled());
        EXPECT_EQ(s.errors->client(), nullptr);
        // Without an address the maker is not called at all. The dummy address gets as far as one
        // call, but the result is unusable and reporting stays off.
        EXPECT_EQ(made, std::string(c.dsn).empty() ? 0 : int(c.client));
        EXPECT_FALSE(s.errors->report_bug("Benchmark"));
        engine::LogCapture log;
        s.errors->report_error("It broke");
        EXPECT_TRUE(log.contains(engine::Log::Level::ERROR, "It broke"));
    }
}

TEST(Errors, BugReportsAndErrorsReachTheServer) {
    struct Case {
        const char* flavor;
        const char* environment;
    };
    for (const Case c : {Case{"release", "app"}, Case{"dev", "app-dev"}}) {
        SCOPED_TRACE(c.flavor);
        LocalHttpServer server;
        ASSERT_TRUE(server.ok());
        Started s(build(c.flavor, server.address("0123456789abcdef", "42")));
        ASSERT_TRUE(s.errors->enabled());
        // Empty details add nothing, not even a line break; the details of the next report follow
        // its title on a new line.
        EXPECT_TRUE(s.errors->report_bug("Benchmark", ""));
        EXPECT_TRUE(s.errors->report_bug("Report from the map", "Sent from Linux"));
        // Capturing starts just before the error, so the log holds nothing from start-up or the
        // bug reports.
        engine::LogCapture log;
        s.errors->report_error("It broke");
        EXPECT_EQ(log.entries().size(), 0u) << "a sent error is not logged";
        // The reports must be flushed before the server's requests are read, or some could still
        // be on their way.
        ASSERT_TRUE(s.errors->client()->flush(LONG));
        const auto got = server.requests();
        // Stops the test on a wrong count, as the loop below uses the same index for the three
        // expected entries.
        ASSERT_EQ(got.size(), 3u);
        struct Sent {
            const char* message;
            const char* level;
        };
        const Sent want[] = {{"Bug report: Benchmark", "warning"},
                             {"Bug report: Report from the map\nSent from Linux", "warning"},
                             {"It broke", "error"}};
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Only this line of the request is parsed as the event.
            const auto event = nlohmann::json::parse(got[i].line(2));
            EXPECT_EQ(event["message"]["formatted"], want[i].message);
            EXPECT_EQ(event["level"], want[i].level);
            EXPECT_EQ(event["release"], "1.4.0 (0123456)");
            EXPECT_EQ(event["environment"], c.environment);
            EXPECT_FALSE(event.contains("user"));
        }
    }
}

}  // namespace quarrow
