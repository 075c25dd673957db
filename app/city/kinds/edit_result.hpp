#pragma once
#include <cstdint>
#include <string>

namespace quarrow {

// What an edit of the city answers. ok false with an empty error means that
// nothing happened and nothing needs showing. Edits with more to say derive
// from it and add their own members.
struct [[nodiscard]] EditResult {
    bool ok = false;
    // Why it did not happen, in the player's words.
    std::string error;
    // What the edit charged, or would have charged when refused for money.
    std::int64_t cost = 0;
    // A refusal's kind for callers that react to it: "money", "budget", "cancelled".
    std::string reason;
};

}  // namespace quarrow
