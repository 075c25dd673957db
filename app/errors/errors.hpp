#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/build_info.hpp"
#include "engine/net/report_client.hpp"
#include "engine/scene/node.hpp"

namespace engine {
class SceneTree;
}

namespace quarrow {

// The game's error reporting: one node named "Errors" under the tree's root,
// made at start-up before the first screen and kept for the whole run. When
// it enters the tree it starts the reporting client, if the build carries a
// reporting address and a client is at hand; then player bug reports and
// error messages go to the error-tracking server. Without either, the game
// runs the same with reporting off: report_bug answers false and the caller
// says so.
class Errors : public engine::Node {
public:
    static constexpr const char* NAME = "Errors";
    // Makes the client from its settings; an empty maker, or one that makes
    // nothing, stands for a build without a client.
    using ClientMaker = std::function<std::unique_ptr<engine::ReportClient>(engine::ReportOptions)>;
    static ClientMaker default_client();

    explicit Errors(BuildInfo info = BuildInfo::get(), ClientMaker make = default_client());
    ~Errors() override;

    // Whether the build carries a reporting address.
    static bool reports_on(const BuildInfo& info = BuildInfo::get());
    // The client's settings: the address, the release, the environment
    // ("app-dev" in development builds, else "app"), no personal data, no
    // attachments, no tracing, no debug output.
    static engine::ReportOptions client_options(const std::string& address, const std::string& release, bool is_dev);
    // The tree's Errors node, or null.
    static Errors* of(const engine::SceneTree& tree);

    // Whether the client has started and reports itself enabled.
    bool enabled() const { return enabled_; }
    // Sends "Bug report: " + title, with a line break and detail after it when
    // detail is not empty, at warning level; returns at once. False when
    // reporting is off.
    bool report_bug(const std::string& title, const std::string& detail = "");
    // Sends message at error level; with reporting off, logs it as an error.
    void report_error(const std::string& message);
    // The running client (null with reporting off).
    engine::ReportClient* client() const { return client_.get(); }

protected:
    void enter_tree() override;

private:
    void start();

    BuildInfo info_;
    ClientMaker make_;
    std::unique_ptr<engine::ReportClient> client_;
    bool started_ = false;
    bool enabled_ = false;
};

}  // namespace quarrow
