/*
 * Keeps live_ in the same order as the child toasts by adding and dropping in both together, so
 * index 0 is the oldest, at the top. Taps arrive through each toast's signal and are turned into
 * an index at that moment. process counts the time down and drops what has run out. A dropped
 * toast moves to dropped_ and is destroyed when the next process begins.
 */
#include "app/ui/notices.hpp"

#include <utility>

namespace quarrow {

Notices::Notices() : VBoxContainer("Notices") {
    set_separation(GAP);
    set_mouse_filter(engine::ui::MouseFilter::Ignore);
}

NoticeToast& Notices::push(const NoticeToast::Content& content) {
    auto* toast = add_child(std::make_unique<NoticeToast>(content));
    // Captures the toast and not its index, since indices shift when an older toast goes.
    toast->tapped.connect([this, toast] { tap(*toast); });
    // The new toast goes in before the trim: a fourth makes the count 4, and dropping index 0
    // leaves the newest three, so the returned reference is still in the stack.
    live_.push_back({toast, SECONDS});
    while (count() > MAX) drop(0);
    return *toast;
}

int Notices::index_of(const NoticeToast& toast) const {
    for (std::size_t i = 0; i < live_.size(); ++i) {
        if (live_[i].toast == &toast) return static_cast<int>(i);
    }
    return -1;
}

// For a toast no longer in the stack index_of gives -1, which the other overload ignores.
void Notices::tap(NoticeToast& toast) { tap(index_of(toast)); }

void Notices::tap(int index) {
    NoticeToast* t = toast(index);
    if (t == nullptr) return;
    if (t->has_text() && !t->expanded()) {
        t->expand();
        // Replaces the time left and does not add to it: a toast with 1 second to go now has 10.
        live_[static_cast<std::size_t>(index)].left = READ_SECONDS;
        return;
    }
    // The key is copied first, and the toast is gone before opened is emitted, so a handler sees
    // the stack without it.
    const std::string sheet = t->sheet();
    drop(index);
    if (!sheet.empty()) opened.emit(sheet);
}

// The index must be in range; nothing is checked here, so callers check first.
void Notices::drop(int index) {
    NoticeToast* t = live_[static_cast<std::size_t>(index)].toast;
    live_.erase(live_.begin() + index);
    if (auto gone = remove_child(t)) dropped_.push_back(std::move(gone));
}

void Notices::clear() {
    while (!live_.empty()) drop(0);
}

NoticeToast* Notices::toast(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    return live_[static_cast<std::size_t>(i)].toast;
}

std::string Notices::title(int i) const {
    const NoticeToast* t = toast(i);
    return t != nullptr ? t->title() : std::string();
}

std::string Notices::text(int i) const {
    const NoticeToast* t = toast(i);
    if (t == nullptr) return {};
    return t->has_text() ? t->title() + "\n" + t->body() : t->title();
}

bool Notices::expanded(int i) const {
    const NoticeToast* t = toast(i);
    return t != nullptr && t->expanded();
}

double Notices::time_left(int i) const {
    if (i < 0 || i >= count()) return 0.0;
    return live_[static_cast<std::size_t>(i)].left;
}

void Notices::process(double delta) {
    dropped_.clear();
    for (auto& l : live_) l.left -= delta;
    // Runs from the end, so a drop does not shift the entries still to be looked at.
    for (int i = count(); i-- > 0;) {
        if (live_[static_cast<std::size_t>(i)].left <= 0.0) drop(i);
    }
}

}  // namespace quarrow
