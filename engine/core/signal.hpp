#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using ConnectionId = uint64_t;  // 0 is never a connection

namespace detail {
// What a ScopedConnection needs to know of any signal.
class SignalCore {
public:
    virtual ~SignalCore() = default;
    virtual bool disconnect(ConnectionId id) = 0;
};
}  // namespace detail

// Disconnects its connection when it goes (or on disconnect()). Movable, not
// copyable; harmless when the signal has gone first.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(std::weak_ptr<detail::SignalCore> core, ConnectionId id) : core_(std::move(core)), id_(id) {}
    ~ScopedConnection() { disconnect(); }
    ScopedConnection(ScopedConnection&& other) noexcept
        : core_(std::move(other.core_)), id_(std::exchange(other.id_, 0)) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            core_ = std::move(other.core_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    void disconnect() {
        if (id_ != 0) {
            if (auto core = core_.lock()) core->disconnect(id_);
        }
        id_ = 0;
        core_.reset();
    }
    // Forgets the connection without disconnecting it.
    ConnectionId release() {
        core_.reset();
        return std::exchange(id_, 0);
    }
    ConnectionId id() const { return id_; }
    bool active() const { return id_ != 0 && !core_.expired(); }

private:
    std::weak_ptr<detail::SignalCore> core_;
    ConnectionId id_ = 0;
};

// A list of listeners called synchronously, in connection order, by emit.
//
// Listeners may connect and disconnect (themselves or others) while the
// signal emits: one disconnected during an emit is not called after that,
// one connected during an emit is first called by the next emit, and a
// listener may even destroy the signal (the listeners after it are then not
// called). Main thread only.
template <class... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : core_(std::make_shared<Core>()) {}
    // Listeners not yet called by a running emit are not called any more.
    ~Signal() { core_->disconnect_all(); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // The connections move along; the moved-from signal is empty and usable.
    Signal(Signal&& other) : core_(std::exchange(other.core_, std::make_shared<Core>())) {}
    Signal& operator=(Signal&& other) {
        if (this != &other) {
            core_->disconnect_all();
            core_ = std::exchange(other.core_, std::make_shared<Core>());
        }
        return *this;
    }

    ConnectionId connect(Slot slot) { return core_->connect(std::move(slot)); }
    [[nodiscard]] ScopedConnection connect_scoped(Slot slot) {
        return ScopedConnection(core_, core_->connect(std::move(slot)));
    }
    // False when the id is not connected (any more).
    bool disconnect(ConnectionId id) { return core_->disconnect(id); }
    void disconnect_all() { core_->disconnect_all(); }
    size_t size() const { return core_->live_count(); }
    bool empty() const { return size() == 0; }

    void emit(Args... args) const {
        // Holding the core keeps it alive even when a listener destroys this signal.
        const std::shared_ptr<Core> core = core_;
        core->emit(args...);
    }

private:
    class Core : public detail::SignalCore {
    public:
        ConnectionId connect(Slot slot) {
            const ConnectionId id = next_id_++;
            slots_.push_back({id, std::make_shared<Slot>(std::move(slot))});
            return id;
        }

        bool disconnect(ConnectionId id) override {
            for (auto& s : slots_) {
                if (s.id == id && s.fn) {
                    s.fn.reset();
                    compact();
                    return true;
                }
            }
            return false;
        }

        void disconnect_all() {
            for (auto& s : slots_) s.fn.reset();
            compact();
        }

        size_t live_count() const {
            return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Entry& s) { return s.fn != nullptr; }));
        }

        void emit(Args&... args) {
            struct Walk {
                Core& core;
                explicit Walk(Core& c) : core(c) { ++core.emitting_; }
                ~Walk() {
                    --core.emitting_;
                    core.compact();
                }
            } walk(*this);
            const size_t n = slots_.size();  // later connections wait for the next emit
            for (size_t i = 0; i < n; ++i) {
                std::shared_ptr<Slot> fn = slots_[i].fn;  // survives its own disconnection
                if (fn && *fn) (*fn)(args...);
            }
        }

    private:
        struct Entry {
            ConnectionId id;
            std::shared_ptr<Slot> fn;  // null once disconnected
        };

        // Entries are only removed when no emit is walking the list.
        void compact() {
            if (emitting_ == 0) std::erase_if(slots_, [](const Entry& s) { return s.fn == nullptr; });
        }

        std::vector<Entry> slots_;
        ConnectionId next_id_ = 1;
        int emitting_ = 0;
    };

    std::shared_ptr<Core> core_;
};

}  // namespace engine
