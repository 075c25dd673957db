#include "engine/net/report_address.hpp"

#include <algorithm>

namespace engine {
namespace {

bool all_of_set(std::string_view s, std::string_view extra) {
    return std::all_of(s.begin(), s.end(), [extra](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

}  // namespace

std::optional<ReportAddress> ReportAddress::parse(std::string_view text) {
    ReportAddress a;
    const auto colon = text.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    a.scheme = std::string(text.substr(0, colon));
    if (a.scheme != "http" && a.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    const auto at = rest.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view key = rest.substr(0, at);
    if (const auto c = key.find(':'); c != std::string_view::npos) key = key.substr(0, c);
    if (key.empty() || !all_of_set(key, "-_")) return std::nullopt;
    a.public_key = std::string(key);
    rest = rest.substr(at + 1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (host.empty() || !all_of_set(host, ".-_:[]")) return std::nullopt;
    a.host = std::string(host);
    std::string_view path = rest.substr(slash);  // "/prefix/42" or "/42"
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto last = path.rfind('/');
    const std::string_view project = path.substr(last + 1);
    if (project.empty() || !all_of_set(project, "-_")) return std::nullopt;
    const std::string_view prefix = path.substr(0, last);
    if (!all_of_set(prefix, "/.-_~%")) return std::nullopt;
    a.project_id = std::string(project);
    a.path = std::string(prefix);
    return a;
}

std::string ReportAddress::envelope_url() const {
    return scheme + "://" + host + path + "/api/" + project_id + "/envelope/";
}

std::string ReportAddress::auth_header(std::string_view client) const {
    return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + public_key;
}

}  // namespace engine
