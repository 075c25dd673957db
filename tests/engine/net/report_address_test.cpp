#include "engine/net/report_address.hpp"

#include <gtest/gtest.h>

namespace engine {

TEST(ReportAddress, ReadsTheServersAddress) {
    struct Case {
        const char* text;
        const char* url;
        const char* key;
    };
    for (const Case& c : {
             Case{"https://abc123@reports.example.org/42", "https://reports.example.org/api/42/envelope/", "abc123"},
             Case{"http://abc:oldsecret@127.0.0.1:8000/7", "http://127.0.0.1:8000/api/7/envelope/", "abc"},
             Case{"https://k@host.example/sub/path/9/", "https://host.example/sub/path/api/9/envelope/", "k"},
             Case{"http://k@[::1]:9000/3", "http://[::1]:9000/api/3/envelope/", "k"},
         }) {
        SCOPED_TRACE(c.url);
        const auto a = ReportAddress::parse(c.text);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->envelope_url(), c.url);
        EXPECT_EQ(a->public_key, c.key);
        EXPECT_EQ(a->auth_header("me/1"), std::string("Sentry sentry_version=7, sentry_client=me/1, sentry_key=") + c.key);
    }
}

TEST(ReportAddress, RefusesWhatIsNotAnAddress) {
    for (const char* text : {"", "dummy", "https://reports.example.org/42", "ftp://k@host/1", "https://@host/1",
                             "https://k@/1", "https://k@host", "https://k@host/", "https://k@ho st/1",
                             "https://k@host/1?x=2", "https://k\"@host/1", "https://k@host/a b/1"}) {
        EXPECT_FALSE(ReportAddress::parse(text).has_value()) << text;
    }
}

}  // namespace engine
