/*
 * Wraps one SDL window with its OpenGL context and translates SDL's events into the scene tree's
 * input and notices. open() sets hints, starts video, creates the window and then a context,
 * trying the preferred kind of GL first; the destructor undoes this in reverse. pump_events()
 * drains the queue, using the small lookup helpers for keys, modifiers and buttons, and
 * finger_index() to give touches small stable numbers. Positions reach the tree in drawable
 * pixels, while SDL reports the mouse in window points and fingers as fractions, so each goes
 * through its own conversion.
 */
#include "engine/gl/sdl_window.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

struct KeyPair {
    SDL_Keycode sdl;
    Key key;
};

// Keys that key_of() cannot reach by offset within a run. Left and right Shift, Ctrl, Alt and Meta
// share one Key each, so listeners cannot tell the sides apart.
constexpr KeyPair KEYS[] = {
    {SDLK_ESCAPE, Key::Escape},       {SDLK_RETURN, Key::Enter},     {SDLK_KP_ENTER, Key::KpEnter},
    {SDLK_SPACE, Key::Space},         {SDLK_TAB, Key::Tab},          {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_DELETE, Key::Delete},       {SDLK_INSERT, Key::Insert},    {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},         {SDLK_UP, Key::Up},            {SDLK_DOWN, Key::Down},
    {SDLK_HOME, Key::Home},           {SDLK_END, Key::End},          {SDLK_PAGEUP, Key::PageUp},
    {SDLK_PAGEDOWN, Key::PageDown},   {SDLK_AC_BACK, Key::Back},     {SDLK_MINUS, Key::Minus},
    {SDLK_EQUALS, Key::Equal},        {SDLK_COMMA, Key::Comma},      {SDLK_PERIOD, Key::Period},
    {SDLK_SLASH, Key::Slash},         {SDLK_LSHIFT, Key::Shift},     {SDLK_RSHIFT, Key::Shift},
    {SDLK_LCTRL, Key::Ctrl},          {SDLK_RCTRL, Key::Ctrl},       {SDLK_LALT, Key::Alt},
    {SDLK_RALT, Key::Alt},            {SDLK_LGUI, Key::Meta},        {SDLK_RGUI, Key::Meta},
    {SDLK_KP_0, Key::Kp0},            {SDLK_KP_1, Key::Kp1},         {SDLK_KP_2, Key::Kp2},
    {SDLK_KP_3, Key::Kp3},            {SDLK_KP_4, Key::Kp4},         {SDLK_KP_5, Key::Kp5},
    {SDLK_KP_6, Key::Kp6},            {SDLK_KP_7, Key::Kp7},         {SDLK_KP_8, Key::Kp8},
    {SDLK_KP_9, Key::Kp9},
};

// Letters, digits and F1 to F12 are mapped by offset, so Key must list A to Z, Num0 to Num9 and F1
// to F12 consecutively in that order; SDLK_c becomes Key::A + 2. Everything else is looked up in
// KEYS, and what is not there gives Unknown, which pump_events() still passes on.
Key key_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    }
    if (k >= SDLK_0 && k <= SDLK_9) {
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    }
    for (const KeyPair& p : KEYS) {
        if (p.sdl == k) return p.key;
    }
    return Key::Unknown;
}

// The KMOD masks used here cover the left and the right key together, so either one sets the flag.
KeyMods mods_of(Uint16 m) {
    KeyMods out;
    out.ctrl = (m & KMOD_CTRL) != 0;
    out.shift = (m & KMOD_SHIFT) != 0;
    out.alt = (m & KMOD_ALT) != 0;
    out.meta = (m & KMOD_GUI) != 0;
    return out;
}

// Extra buttons, such as the side ones, become None, and pump_events() drops their events.
MouseButton button_of(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        default: return MouseButton::None;
    }
}

// Renumbers the bits: SDL has middle as 2 and right as 4, whereas the tree gets right as 2 and
// middle as 4. Left and right held together give 3.
std::uint32_t mask_of(Uint32 state) {
    std::uint32_t m = 0;
    if (state & SDL_BUTTON_LMASK) m |= 1u;
    if (state & SDL_BUTTON_RMASK) m |= 2u;
    if (state & SDL_BUTTON_MMASK) m |= 4u;
    return m;
}

// The attributes are global SDL state read by SDL_GL_CreateContext, so they must be set before it.
// Asks for GLES 3.0 or desktop core 3.3; on failure context is left null.
bool make_context(SDL_Window* w, bool gles, void*& context) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    context = SDL_GL_CreateContext(w);
    return context != nullptr;
}

}  // namespace

SdlWindow::Result SdlWindow::open(const WindowOptions& options) {
    Result r;
    // SDL reads this hint when video starts, so it has to come before SDL_InitSubSystem. The
    // override priority makes it win over an environment variable.
    if (options.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // The scene tree makes its own finger/mouse twins: the platform's are
    // off whatever the environment asks (one physical press is one tap), and
    // any that still come are dropped below.
    SDL_SetHintWithPriority(SDL_HINT_TOUCH_MOUSE_EVENTS, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_TOUCH_EVENTS, "0", SDL_HINT_OVERRIDE);
    // Makes Android deliver the back button as an SDLK_AC_BACK key, which pump_events() turns into
    // GoBackRequest, instead of leaving the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        r.error = std::string("SDL video could not start: ") + SDL_GetError();
        return r;
    }
    // The first window keeps video and the GL library up for the rest of the
    // run: closing a window then never unloads the driver, whose own
    // allocations would otherwise go unaccounted (and be reported as leaks
    // from an unloaded module by the sanitizers).
    static const bool kept = [] {
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    }();
    (void)kept;
    // Created only after SDL has started, because the destructor quits the subsystems: every early
    // return below balances the start above, and the failed start returned before win existed.
    std::unique_ptr<SdlWindow> win(new SdlWindow());
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws into a framebuffer of its own and only copies the result to the window,
    // so the window needs no depth buffer. These attributes must be set before the window is
    // created.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // A width or height of zero or less is raised to 1.
    win->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                    SDL_WINDOWPOS_UNDEFINED, std::max(1, options.size.x),
                                    std::max(1, options.size.y), flags);
    if (win->window_ == nullptr) {
        r.error = std::string("The window could not be made: ") + SDL_GetError();
        return r;  // the destructor shuts the subsystem
    }
    std::string first_error;
    // The preferred kind is tried first, then the other. Only the first failure's message is kept,
    // so the error speaks of the kind that was asked for.
    const bool order[2] = {options.prefer_gles, !options.prefer_gles};
    for (bool gles : order) {
        if (make_context(win->window_, gles, win->context_)) {
            win->gles_ = gles;
            break;
        }
        if (first_error.empty()) first_error = SDL_GetError();
    }
    if (win->context_ == nullptr) {
        r.error = "No OpenGL 3.3 core or GLES 3.0 context could be made: " + first_error;
        return r;
    }
    // glGetString and the swap interval both act on the current context, so this has to come
    // first.
    SDL_GL_MakeCurrent(win->window_, win->context_);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString may return null, which std::string must not be given.
    win->gl_version_ = ver != nullptr ? ver : "";
    win->gpu_name_ = gpu != nullptr ? gpu : "";
    // The context itself has the last word on its kind, replacing what was requested in the loop;
    // callers choose the shader dialect from this value.
    win->gles_ = !epoxy_is_desktop_gl();
    r.window = std::move(win);
    return r;
}

// The context goes before the window it was made for, and SDL last. Also runs for a window that
// open() gave up on, hence the null checks.
SdlWindow::~SdlWindow() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Falls back to the size in points when SDL gives no drawable size. Both sides are at least 1, so
// callers can divide by them.
glm::ivec2 SdlWindow::drawable_size() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
    return {std::max(1, w), std::max(1, h)};
}

DisplayInfo SdlWindow::display_info() const {
    DisplayInfo info;
    info.size = drawable_size();
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Pixels per window point: a drawable 2560 wide in a window 1280 wide gives 2, so a reported
    // 110 dpi becomes 220 and the fallback 320.
    const float density = ww > 0 ? static_cast<float>(info.size.x) / static_cast<float>(ww) : 1.0f;
    float ddpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f) {
        // SDL answers in points on scaled displays; the game counts pixels.
        info.dpi = ddpi * density;
    } else {
        info.dpi = 160.0f * density;
    }
    info.stretch = 1.0f;
    // The safe area is the whole drawable; no space is set aside for notches or system bars.
    info.safe_area = Rect2(glm::vec2(0.0f), glm::vec2(info.size));
    const char* platform = SDL_GetPlatform();
    info.phone = platform != nullptr &&
                 (std::strcmp(platform, "Android") == 0 || std::strcmp(platform, "iOS") == 0);
    return info;
}

// Gives a finger the same small index from press to release, whatever id SDL uses. Only a press
// allocates; for other events an unknown finger gives -1, which callers treat as an event to drop.
int SdlWindow::finger_index(long long finger_id, bool allocate) {
    auto it = fingers_.find(finger_id);
    if (it != fingers_.end()) return it->second;
    if (!allocate) return -1;
    // The smallest index no finger down holds.
    int index = 0;
    // The map is keyed by finger id, so its indices come in no useful order and each hit restarts
    // the scan with the next candidate. With 0, 1 and 3 taken it settles on 2.
    for (bool taken = true; taken; ) {
        taken = false;
        for (const auto& [id, i] : fingers_) {
            if (i == index) {
                taken = true;
                ++index;
                break;
            }
        }
    }
    fingers_[finger_id] = index;
    return index;
}

void SdlWindow::pump_events(SceneTree& tree) {
    const glm::ivec2 size = drawable_size();
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // With a 2560 x 1440 drawable in a 1280 x 720 window the scale is 2, so a click at (100, 50)
    // arrives as (200, 100). A zero-sized side uses 1 to avoid dividing by it.
    const glm::vec2 to_pixels(ww > 0 ? static_cast<float>(size.x) / static_cast<float>(ww) : 1.0f,
                              wh > 0 ? static_cast<float>(size.y) / static_cast<float>(wh) : 1.0f);
    // Window points to pixels; fingers come as shares of the screen.
    auto window_px = [&](int x, int y) { return glm::vec2(static_cast<float>(x), static_cast<float>(y)) * to_pixels; };
    // Fingers are scaled by the drawable size directly: (0.5, 0.25) on 1920 x 1080 is (960, 270).
    // The same function serves for movements, as there is no offset.
    auto finger_px = [&](float x, float y) { return glm::vec2(x, y) * glm::vec2(size); };
    auto mods_now = [] { return mods_of(static_cast<Uint16>(SDL_GetModState())); };
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                // Only a notice: the window stays open and the loop carries on, so ending the run
                // is left to whoever receives it.
                tree.notify(Notice::CloseRequest);
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                tree.notify(Notice::AppPaused);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                tree.notify(Notice::AppResumed);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        // Moving to another display can change the density without a resize, so
                        // both events refresh the whole display info.
                        tree.set_display(display_info());
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        tree.notify(Notice::AppPaused);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        tree.notify(Notice::AppResumed);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        tree.notify(Notice::FocusIn);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        tree.notify(Notice::FocusOut);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // a finger made from the mouse
                const bool down = e.type == SDL_FINGERDOWN;
                const int index = finger_index(static_cast<long long>(e.tfinger.fingerId), down);
                // A release whose press was never seen has no index and is dropped, so the tree
                // gets no release without a press.
                if (index < 0) break;
                // Frees the index for the next finger; the event below still carries it, since it
                // was copied out first.
                if (!down) fingers_.erase(static_cast<long long>(e.tfinger.fingerId));
                tree.push_input(InputEvent::touch(index, down, finger_px(e.tfinger.x, e.tfinger.y)));
                break;
            }
            case SDL_FINGERMOTION: {
                if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                const int index = finger_index(static_cast<long long>(e.tfinger.fingerId), false);
                if (index < 0) break;
                tree.push_input(InputEvent::drag(index, finger_px(e.tfinger.x, e.tfinger.y),
                                                 finger_px(e.tfinger.dx, e.tfinger.dy)));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                const MouseButton b = button_of(e.button.button);
                if (b == MouseButton::None) break;
                InputEvent ev = InputEvent::mouse_button(b, e.type == SDL_MOUSEBUTTONDOWN,
                                                         window_px(e.button.x, e.button.y), mods_now());
                // SDL counts quick successive clicks, so a third one is marked as double too; a
                // release never is.
                ev.double_click = e.button.clicks >= 2 && ev.pressed;
                // A button event names just the button that changed, so the set of all held ones
                // is asked from SDL.
                ev.button_mask = mask_of(SDL_GetMouseState(nullptr, nullptr));
                tree.push_input(ev);
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                tree.push_input(InputEvent::mouse_motion(window_px(e.motion.x, e.motion.y),
                                                         window_px(e.motion.xrel, e.motion.yrel),
                                                         mask_of(e.motion.state), mods_now()));
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                float wx = e.wheel.preciseX;
                float wy = e.wheel.preciseY;
                // SDL marks wheels whose values come with the opposite sign; negating them gives
                // the tree one direction for both settings.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                    wx = -wx;
                    wy = -wy;
                }
                int mx = 0;
                int my = 0;
                // The pointer's position is asked separately, in window points, so it needs
                // window_px like the other mouse positions.
                SDL_GetMouseState(&mx, &my);
                tree.push_input(InputEvent::wheel_event(window_px(mx, my), {wx, wy}, mods_now()));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = e.type == SDL_KEYDOWN;
                // Handled before key_of(), so back never reaches the tree as a key event. Holding
                // the button sends repeats, and only the first press makes a request.
                if (e.key.keysym.sym == SDLK_AC_BACK) {
                    // The phone's back key is the system's back gesture.
                    if (down && e.key.repeat == 0) tree.notify(Notice::GoBackRequest);
                    break;
                }
                tree.push_input(InputEvent::key_event(key_of(e.key.keysym.sym), down,
                                                      mods_of(e.key.keysym.mod), e.key.repeat != 0));
                break;
            }
            case SDL_TEXTINPUT:
                // Typed text comes apart from key events, already shaped by the keyboard layout
                // and in UTF-8, so text fields should use this rather than key codes.
                tree.push_input(InputEvent::text_event(e.text.text));
                break;
            default:
                break;
        }
    }
}

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

// Acts on the context current in the calling thread. The result is ignored, so a driver that
// refuses the interval keeps its previous one without any error here.
void SdlWindow::set_vsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

}  // namespace engine
