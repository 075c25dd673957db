#pragma once
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

namespace engine {

// Keys the game and its interface use. Letters and digits have their own
// codes so that no platform's key numbers leak into the game.
enum class Key : std::int32_t {
    Unknown = 0,
    Escape, Enter, KpEnter, Space, Tab, Backspace, Delete, Insert,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Back,  // the phone's system back key
    Minus, Equal, Comma, Period, Slash,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Shift, Ctrl, Alt, Meta,
};

enum class MouseButton : std::uint8_t { None = 0, Left = 1, Right = 2, Middle = 3 };

struct KeyMods {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool operator==(const KeyMods&) const = default;
};

// One input event, in window pixels with the origin at the top left.
//
// Touch and Drag come from fingers (index 0 is the first finger down).
// Mouse events made from a finger, and finger events made from the left
// mouse button, carry emulated = true; the scene tree makes them itself and
// drops the twin of an event that was already taken, so one physical press
// never counts twice.
struct InputEvent {
    enum class Type : std::uint8_t {
        Touch,        // finger press or release: index, pressed, position
        Drag,         // finger motion: index, position, relative
        MouseButton,  // button, pressed, position, double_click
        MouseMotion,  // position, relative, button_mask
        Wheel,        // position, wheel (x right, y away from the user)
        Key,          // key, pressed, echo, mods
        Text,         // text (UTF-8) typed
    };

    Type type = Type::Touch;
    glm::vec2 position{0.0f};
    glm::vec2 relative{0.0f};
    int index = 0;
    bool pressed = false;
    bool emulated = false;
    bool double_click = false;
    bool echo = false;
    MouseButton button = MouseButton::None;
    std::uint32_t button_mask = 0;  // bit (button - 1) per held button
    glm::vec2 wheel{0.0f};
    Key key = Key::Unknown;
    KeyMods mods;
    std::string text;

    bool is_touch() const { return type == Type::Touch; }
    bool is_drag() const { return type == Type::Drag; }
    bool is_mouse_button() const { return type == Type::MouseButton; }
    bool is_mouse_motion() const { return type == Type::MouseMotion; }
    bool is_wheel() const { return type == Type::Wheel; }
    bool is_key() const { return type == Type::Key; }
    bool is_text() const { return type == Type::Text; }
    // A key press (not a release) of that key; echo presses count.
    bool is_key_press(Key k) const { return type == Type::Key && pressed && key == k; }

    static InputEvent touch(int index, bool pressed, glm::vec2 position);
    static InputEvent drag(int index, glm::vec2 position, glm::vec2 relative);
    static InputEvent mouse_button(MouseButton button, bool pressed, glm::vec2 position,
                                   KeyMods mods = {});
    static InputEvent mouse_motion(glm::vec2 position, glm::vec2 relative,
                                   std::uint32_t button_mask = 0, KeyMods mods = {});
    static InputEvent wheel_event(glm::vec2 position, glm::vec2 amount, KeyMods mods = {});
    static InputEvent key_event(Key key, bool pressed, KeyMods mods = {}, bool echo = false);
    static InputEvent text_event(std::string utf8);
};

// Notices the platform sends to every node of the tree.
enum class Notice : std::uint8_t {
    Resized,        // the window or its density changed
    AppPaused,      // sent to the background (phones) or minimised
    AppResumed,
    FocusIn,
    FocusOut,
    CloseRequest,   // the user or the system asks the app to close
    GoBackRequest,  // the system back gesture or key
};

}  // namespace engine
