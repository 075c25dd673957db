#pragma once
#include <optional>
#include <string>
#include <utility>

#include "engine/core/check.hpp"

namespace engine {

// The answer of something that can fail on what it is given: a value, or the
// text that says why there is none. A failure always carries a text (an empty
// one is filled in), so that callers can show it as it is.
template <typename T>
class [[nodiscard]] Result {
public:
    static Result success(T value) {
        Result r;
        r.value_.emplace(std::move(value));
        return r;
    }
    static Result failure(std::string error) {
        Result r;
        r.error_ = error.empty() ? std::string("failed") : std::move(error);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; asking for it on a failure is a fault of the caller
    // (QUARROW_CHECK: checked in the dev and sanitizer builds).
    const T& value() const& { return *checked(); }
    T& value() & { return *checked(); }
    T&& value() && { return std::move(*checked()); }
    const T* operator->() const { return &*checked(); }
    T* operator->() { return &*checked(); }

    // The value, or fallback on a failure.
    T value_or(T fallback) const& { return ok() ? *value_ : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::move(*value_) : std::move(fallback); }

    // Why it failed; empty on success.
    const std::string& error() const { return error_; }

    // The value as an optional, the error dropped.
    std::optional<T> take() && { return std::move(value_); }

private:
    Result() = default;

    const std::optional<T>& checked() const {
        QUARROW_CHECK(value_.has_value());
        return value_;
    }
    std::optional<T>& checked() {
        QUARROW_CHECK(value_.has_value());
        return value_;
    }

    std::optional<T> value_;
    std::string error_;
};

}  // namespace engine
