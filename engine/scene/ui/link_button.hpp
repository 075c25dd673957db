#pragma once
#include <string>

#include "engine/scene/ui/base_button.hpp"

namespace engine::ui {

// A text that opens its address in the system browser when tapped (only
// http and https addresses), underlined on hover.
class LinkButton : public BaseButton {
public:
    enum class Underline : std::uint8_t { Always, OnHover, Never };
    explicit LinkButton(std::string text = {}, std::string uri = {}, std::string name = {});

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    const std::string& uri() const { return uri_; }
    void set_uri(std::string uri) { uri_ = std::move(uri); }
    Underline underline = Underline::OnHover;

    std::string_view class_theme_type() const override { return "LinkButton"; }

protected:
    glm::vec2 compute_minimum_size() const override;
    void draw(Canvas& canvas) override;
    void on_clicked() override;

private:
    std::string text_;
    std::string uri_;
};

}  // namespace engine::ui
