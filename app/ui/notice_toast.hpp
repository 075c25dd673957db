#pragma once
#include <string>
#include <string_view>

#include "app/ui/ui_tokens.hpp"
#include "engine/core/signal.hpp"
#include "engine/scene/ui/color.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/panel_container.hpp"
#include "engine/scene/ui/texture_rect.hpp"

namespace quarrow {

// One toast of the notices: a pill with an optional tinted icon and a
// title; one with a text also shows a small chevron, and opens into a
// rounded box with the text under the title. It keeps the key of the sheet
// its last tap opens (empty for none). Any press on it is a tap.
class NoticeToast : public engine::ui::PanelContainer {
public:
    static constexpr int ICON = 18;
    static constexpr int MORE = 14;  // size of the chevron
    static constexpr int TITLE_SIZE = 14;
    static constexpr int TEXT_SIZE = 13;
    static constexpr float TEXT_WIDTH = 260.0f;

    // What a toast shows: its title, its text (empty for none), the key of
    // the sheet its last tap opens (empty for none), and its icon's name
    // and tint.
    struct Content {
        std::string title;
        std::string text{};
        std::string sheet{};
        std::string icon{};
        engine::ui::Color tint = UiTokens::ACCENT;
    };

    explicit NoticeToast(const Content& content);

    const std::string& title() const { return title_->text(); }
    const std::string& body() const { return body_->text(); }
    const std::string& sheet() const { return sheet_; }
    bool has_text() const { return !body_->text().empty(); }
    bool expanded() const { return body_->visible(); }
    // Shows the text (and hides the chevron) in the larger box.
    void expand();

    engine::ui::TextureRect* icon() const { return icon_; }
    engine::ui::TextureRect* more() const { return more_; }
    engine::ui::Label* body_label() const { return body_; }

    // A press of any mouse button or a finger on the toast (one physical
    // press comes once: the event is taken, so its twin is dropped).
    engine::Signal<> tapped;

protected:
    bool gui_input(const engine::InputEvent& event) override;

private:
    engine::ui::TextureRect* icon_ = nullptr;
    engine::ui::Label* title_ = nullptr;
    engine::ui::TextureRect* more_ = nullptr;
    engine::ui::Label* body_ = nullptr;
    std::string sheet_;
};

}  // namespace quarrow
