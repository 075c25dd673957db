// The main scene's fire notices.
#include "app/main/main_scene.hpp"
#include "app/ui/notices.hpp"
#include "app/ui/ui_tokens.hpp"

namespace quarrow {

// Turns the start and the end of a building fire into entries pushed to notices_, the wording and
// tint of the second following the outcome. Neither method keeps any state, so pairing a start
// with its end is up to the caller, and notices_ has to be set before the first call.
void MainScene::fire_started_notice() {
    (void)notices_->push({.title = "Fire!",
                          .text = "A building is on fire. Fire stations near it put fires out; without one it may "
                                  "burn down.",
                          .icon = "fire",
                          .tint = UiTokens::NEGATIVE});
}

void MainScene::fire_ended_notice(ServiceFire::Outcome outcome) {
    // Each case returns by itself and there is no default, so an outcome without a case pushes
    // nothing.
    switch (outcome) {
        case ServiceFire::Outcome::SAVED:
            return;
        case ServiceFire::Outcome::DAMAGED:
            (void)notices_->push({.title = "Fire out",
                                  .text = "The building was damaged. It will be repaired.",
                                  .icon = "fire",
                                  .tint = UiTokens::INK_2});
            return;
        case ServiceFire::Outcome::DESTROYED:
            (void)notices_->push({.title = "Burned down",
                                  .text = "A building burned down. Fire stations lower fire risk and put fires out.",
                                  .icon = "fire",
                                  .tint = UiTokens::NEGATIVE});
            return;
    }
}

}  // namespace quarrow
