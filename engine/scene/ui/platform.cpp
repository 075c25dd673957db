/*
 * Keeps the one current Platform and decides which addresses may reach the system browser.
 * open_url() calls the virtual open_web_url() after is_web_url() has accepted the address, so an
 * override need not repeat that check.
 */
#include "engine/scene/ui/platform.hpp"

#include <cctype>

namespace engine::ui {

namespace {

std::unique_ptr<Platform>& slot() {
    // Created on first use, so current() has an object to return before anything has been
    // installed.
    static std::unique_ptr<Platform> p = std::make_unique<Platform>();
    return p;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The prefix must be given in lower case, as just the other side is converted. The cast is
        // needed because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool Platform::is_web_url(std::string_view url) {
    std::size_t rest = 0;
    if (starts_with_nocase(url, "https://")) {
        rest = 8;
    } else if (starts_with_nocase(url, "http://")) {
        rest = 7;
    } else {
        return false;
    }
    if (url.size() > 4096) return false;
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '<' || c == '>') return false;
    }
    // A host must follow: not empty, and not starting with a path, query or credentials trick.
    const std::string_view host = url.substr(rest);
    if (host.empty()) return false;
    const char first = host.front();
    return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

bool Platform::open_url(std::string_view url) {
    if (!is_web_url(url)) return false;
    return open_web_url(std::string(url));
}

Platform& Platform::current() { return *slot(); }

void Platform::set_current(std::unique_ptr<Platform> platform) {
    // Null becomes a plain Platform, so the slot is not left empty for current() to dereference.
    // The old object is destroyed here, and references taken from current() end with it.
    slot() = platform ? std::move(platform) : std::make_unique<Platform>();
}

}  // namespace engine::ui
