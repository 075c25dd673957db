#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/ui/notice_toast.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/box_container.hpp"

namespace quarrow {

// The stack of timed toasts under the top row, newest at the bottom, at
// most MAX at once. A toast lives SECONDS of real time (the game may be
// paused), or READ_SECONDS from the tap that opened its text; a toast
// without a text, or an open one, goes on its next tap and then opens its
// sheet, if it has one. The stack itself lets the pointer through.
class Notices : public engine::ui::VBoxContainer {
public:
    static constexpr double SECONDS = 5.0;
    static constexpr double READ_SECONDS = 10.0;
    static constexpr int MAX = 3;
    static constexpr float GAP = 6.0f;

    Notices();

    // A new toast at the bottom; the oldest go while more than MAX stand.
    // The icon shows only when the icon set knows its name.
    NoticeToast& push(const NoticeToast::Content& content);
    // A tap on a toast of the stack (nothing for another control or an index
    // out of range).
    void tap(NoticeToast& toast);
    void tap(int index);
    void clear();

    int count() const { return static_cast<int>(live_.size()); }
    // The toast at i from the top, null beyond the end.
    NoticeToast* toast(int i) const;
    // Empty beyond the end.
    std::string title(int i) const;
    // The title, then a line break and the text when it has one.
    std::string text(int i) const;
    bool expanded(int i) const;
    // Seconds toast i has left to live (0 beyond the end).
    double time_left(int i) const;

    // A last tap on a toast that carries a sheet key.
    engine::Signal<std::string> opened;

protected:
    void process(double delta) override;

private:
    struct Live {
        NoticeToast* toast;
        double left;
    };
    int index_of(const NoticeToast& toast) const;
    void drop(int index);

    std::vector<Live> live_;
    // Dropped toasts wait here for the next frame: a toast may be dropped
    // from inside its own input handling.
    std::vector<std::unique_ptr<engine::Node>> dropped_;
};

}  // namespace quarrow
