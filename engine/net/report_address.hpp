#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The address of an error-tracking server as its project hands it out:
// scheme://public_key[:secret]@host[:port][/path]/project_id, with the scheme
// http or https. The whole text is a secret of the build: never log, show or
// save it, nor any part of it (a refusal names no part either).
struct ReportAddress {
    std::string scheme;      // "http" or "https"
    std::string public_key;  // the part before '@' (a legacy ":secret" dropped)
    std::string host;        // with its port when one is given
    std::string path;        // "" or "/prefix", without a trailing '/'
    std::string project_id;

    // None when the text is not such an address.
    static std::optional<ReportAddress> parse(std::string_view text);

    // Where envelopes go: scheme://host/path/api/project_id/envelope/
    std::string envelope_url() const;
    // The value of the authentication header, naming this client.
    std::string auth_header(std::string_view client) const;
};

}  // namespace engine
