#pragma once

namespace quarrow {

// The hook given, or the hook's neutral answer for none: what every asker
// that takes a hook by pointer falls back on.
template <class Hook>
Hook& hook_or_neutral(Hook* hook) {
    return hook != nullptr ? *hook : Hook::neutral();
}

}  // namespace quarrow
