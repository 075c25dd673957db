#pragma once
#include <memory>
#include <string>

#include "engine/core/signal.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/control.hpp"
#include "engine/scene/ui/text_view.hpp"

namespace quarrow {

// The licences of the game and of everything it links, full screen over
// the HUD: the backdrop "Background", the text box "Text" and the button
// "Back". "Back" and the system's back gesture close it; while it is open
// the back gesture does not quit the app. Closing happens once: the back
// gesture's setting comes back, `closed` is emitted and the screen freed.
class LicencesScreen : public engine::ui::Control {
public:
    static constexpr const char* NAME = "Licences";

    LicencesScreen();

    // The whole text and its two halves (LicenceNotices over the resources).
    static std::string notices();
    static std::string app_notices();
    static std::string engine_notices();

    void close();
    bool closing() const { return closed_once_; }

    engine::ui::ColorRect* background() const { return background_; }
    engine::ui::TextView* text() const { return text_; }
    engine::ui::Button* back() const { return back_; }

    engine::Signal<> closed;

protected:
    void enter_tree() override;
    void notification(engine::Notice notice) override;

private:
    engine::ui::ColorRect* background_ = nullptr;
    engine::ui::TextView* text_ = nullptr;
    engine::ui::Button* back_ = nullptr;
    bool quit_on_back_before_ = true;
    bool switched_ = false;
    bool closed_once_ = false;
};

}  // namespace quarrow
