/*
 * Builds input events, one factory for each kind. Each starts from a default InputEvent, sets the
 * type and fills in only the fields that kind carries, so a reader should check type first: the
 * other fields just hold their defaults.
 */
#include "engine/scene/input_event.hpp"

#include <utility>

namespace engine {

InputEvent InputEvent::touch(int index, bool pressed, glm::vec2 position) {
    InputEvent e;
    e.type = Type::Touch;
    e.index = index;
    e.pressed = pressed;
    e.position = position;
    return e;
}

// Leaves pressed at its default, so whether the finger is down has to be followed from the touch
// events with the same index.
InputEvent InputEvent::drag(int index, glm::vec2 position, glm::vec2 relative) {
    InputEvent e;
    e.type = Type::Drag;
    e.index = index;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent InputEvent::mouse_button(MouseButton button, bool pressed, glm::vec2 position,
                                    KeyMods mods) {
    InputEvent e;
    e.type = Type::MouseButton;
    e.button = button;
    e.pressed = pressed;
    e.position = position;
    e.mods = mods;
    return e;
}

// Carries the held buttons as a mask, while button and pressed stay at their defaults.
InputEvent InputEvent::mouse_motion(glm::vec2 position, glm::vec2 relative,
                                    std::uint32_t button_mask, KeyMods mods) {
    InputEvent e;
    e.type = Type::MouseMotion;
    e.position = position;
    e.relative = relative;
    e.button_mask = button_mask;
    e.mods = mods;
    return e;
}

// The scroll amount goes into wheel, not relative, which stays at its default.
InputEvent InputEvent::wheel_event(glm::vec2 position, glm::vec2 amount, KeyMods mods) {
    InputEvent e;
    e.type = Type::Wheel;
    e.position = position;
    e.wheel = amount;
    e.mods = mods;
    return e;
}

InputEvent InputEvent::key_event(Key key, bool pressed, KeyMods mods, bool echo) {
    InputEvent e;
    e.type = Type::Key;
    e.key = key;
    e.pressed = pressed;
    e.mods = mods;
    e.echo = echo;
    return e;
}

// Takes the string by value and moves it on, so a caller passing a temporary pays for no copy.
// Text carries no key or modifiers.
InputEvent InputEvent::text_event(std::string utf8) {
    InputEvent e;
    e.type = Type::Text;
    e.text = std::move(utf8);
    return e;
}

}  // namespace engine
