/*
 * Starts the reporting client once, when the node enters the tree, and then passes bug reports and
 * errors on to it. start settles enabled_, and both report methods look at that flag before they
 * touch client_, which is null whenever the flag is false. Until the node has entered a tree,
 * reporting counts as off.
 */
#include "app/errors/errors.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/scene_tree.hpp"

namespace quarrow {

Errors::ClientMaker Errors::default_client() {
    return [](engine::ReportOptions options) { return std::make_unique<engine::ReportClient>(std::move(options)); };
}

Errors::Errors(BuildInfo info, ClientMaker make) : Node(NAME), info_(std::move(info)), make_(std::move(make)) {}

Errors::~Errors() = default;

bool Errors::reports_on(const BuildInfo& info) { return !info.bugsink_dsn.empty(); }

engine::ReportOptions Errors::client_options(const std::string& address, const std::string& release, bool is_dev) {
    engine::ReportOptions o;
    o.dsn = address;
    o.release = release;
    o.environment = is_dev ? "app-dev" : "app";
    o.send_default_pii = false;
    o.attach_log = false;
    o.attach_scene_tree = false;
    o.attach_screenshot = false;
    o.traces_sample_rate = 0.0;
    o.debug = false;
    return o;
}

Errors* Errors::of(const engine::SceneTree& tree) { return tree.root().find<Errors>(NAME, false); }

void Errors::enter_tree() {
    if (!started_) start();
}

void Errors::start() {
    // Set before the early return, so a node that leaves the tree and enters again does not try a
    // second time.
    started_ = true;
    if (!reports_on(info_) || !make_) return;
    client_ = make_(client_options(info_.bugsink_dsn, info_.app_version(), info_.is_dev()));
    enabled_ = client_ && client_->enabled();
    // A client that reports itself disabled is dropped, so client() is null exactly when enabled()
    // is false.
    if (!enabled_) client_.reset();
}

bool Errors::report_bug(const std::string& title, const std::string& detail) {
    if (!enabled_) return false;
    std::string message = "Bug report: " + title;
    if (!detail.empty()) message += "\n" + detail;
    (void)client_->capture(message, engine::ReportLevel::WARNING);
    return true;
}

void Errors::report_error(const std::string& message) {
    if (!enabled_) {
        engine::Log::write(engine::Log::Level::ERROR, message);
        return;
    }
    (void)client_->capture(message, engine::ReportLevel::ERROR);
}

}  // namespace quarrow
