#pragma once
#include <string>

#include "engine/scene/ui/container.hpp"

namespace engine::ui {

class Button;
class Label;
class HBoxContainer;
class VBoxContainer;

// A modal dialog over everything: a title bar, a text and a row of
// buttons. OK closes it and emits confirmed; Esc or the back key close it
// and emit canceled. Presses outside it are taken and do nothing.
//
// Drawn on the "embedded_border" box of type "Window" (its expand margin
// at the top holds the title, in "title_color" and "title_font") and the
// "panel" box of type "AcceptDialog".
class AcceptDialog : public Container {
public:
    explicit AcceptDialog(std::string name = {});

    const std::string& title() const { return title_; }
    void set_title(std::string title);
    const std::string& text() const;
    void set_text(std::string text);
    Button& ok_button() { return *ok_; }
    Label& label() { return *label_; }
    HBoxContainer& button_row() { return *buttons_; }
    bool hide_on_ok = true;

    // Opens in the middle of the screen, at least min_size large.
    void popup_centered(glm::vec2 min_size = {0.0f, 0.0f});
    void close();
    bool is_open() const { return visible(); }

    Signal<> confirmed;
    Signal<> canceled;

    std::string_view class_theme_type() const override { return "AcceptDialog"; }
    std::vector<std::string_view> base_theme_types() const override { return {"Window"}; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void place_children() override;
    void draw(Canvas& canvas) override;
    bool popup_exclusive() const override { return true; }
    void popup_dismissed() override;
    bool gui_input(const InputEvent& event) override;
    // Closes without a signal (buttons emit their own).
    void close_quietly();

private:
    std::string title_;
    VBoxContainer* box_;
    Label* label_;
    HBoxContainer* buttons_;
    Button* ok_;
    bool quiet_close_ = false;
};

}  // namespace engine::ui
