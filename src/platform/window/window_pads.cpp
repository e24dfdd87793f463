// Pads: opened SDL joysticks and game controllers, read into the two neutral
// state records of window.h, and pads that exist only in software.
#include <algorithm>
#include <new>

#include "platform/window/window_internal.h"

struct os_pad {
    SDL_Joystick* joystick;
    SDL_GameController* controller;  // null for devices of unknown layout
};

namespace {

// Controller numbering of the input code to SDL's standard buttons (-1: the
// analogue triggers, read as axes).
constexpr int k_controller_buttons[16] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    -1,
    -1,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

// SDL's y grows downward, the pad record's upward: -32768 (full up) becomes
// 32767 and 32767 becomes -32768.
int16_t flip_y(int16_t v)
{
    return static_cast<int16_t>(-1 - v);
}

uint32_t hat_to_pov(uint8_t hat)
{
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return 0xFFFFFFFFu;
    }
}

// ---- software pads ----

constexpr int k_max_virtual = 8;

struct virtual_pad {
    bool used;
    SDL_JoystickID instance;
    SDL_Joystick* handle;  // kept open so that values can be set
    bool game_controller;
    bool rumbled;
    uint16_t low;
    uint16_t high;
};

virtual_pad g_virtual[k_max_virtual];

int SDLCALL virtual_rumble(void* userdata, Uint16 low, Uint16 high)
{
    auto* v = static_cast<virtual_pad*>(userdata);
    v->rumbled = true;
    v->low = low;
    v->high = high;
    return 0;
}

virtual_pad* find_virtual(int32_t id)
{
    if (id < 0 || id >= k_max_virtual || !g_virtual[id].used) {
        return nullptr;
    }
    return &g_virtual[id];
}

}  // namespace

bool os_pads_init()
{
    return window_sdl_init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void os_pads_shutdown()
{
    for (int i = 0; i < k_max_virtual; ++i) {
        os_virtual_pad_detach(i);
    }
}

int32_t os_pad_device_count()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
        return 0;
    }
    return std::max(0, SDL_NumJoysticks());
}

os_pad* os_pad_open(int32_t index, os_pad_info* info)
{
    if (index < 0 || index >= os_pad_device_count()) {
        return nullptr;
    }
    os_pad pad{nullptr, nullptr};
    if (SDL_IsGameController(index) == SDL_TRUE) {
        pad.controller = SDL_GameControllerOpen(index);
        pad.joystick = pad.controller != nullptr ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
    } else {
        pad.joystick = SDL_JoystickOpen(index);
    }
    if (pad.joystick == nullptr) {
        return nullptr;
    }
    if (info != nullptr) {
        info->vendor = SDL_JoystickGetVendor(pad.joystick);
        info->product = SDL_JoystickGetProduct(pad.joystick);
        info->game_controller = pad.controller != nullptr;
        info->rumble = SDL_JoystickHasRumble(pad.joystick) == SDL_TRUE;
        info->buttons = static_cast<uint32_t>(std::max(0, SDL_JoystickNumButtons(pad.joystick)));
        info->axes = static_cast<uint32_t>(std::max(0, SDL_JoystickNumAxes(pad.joystick)));
        info->hats = static_cast<uint32_t>(std::max(0, SDL_JoystickNumHats(pad.joystick)));
    }
    os_pad* out = new (std::nothrow) os_pad(pad);
    if (out == nullptr) {
        pad.controller != nullptr ? SDL_GameControllerClose(pad.controller) : SDL_JoystickClose(pad.joystick);
    }
    return out;
}

void os_pad_close(os_pad* pad)
{
    if (pad == nullptr) {
        return;
    }
    if (pad->controller != nullptr) {
        SDL_GameControllerClose(pad->controller);
    } else {
        SDL_JoystickClose(pad->joystick);
    }
    delete pad;
}

bool os_pad_attached(os_pad* pad)
{
    return pad != nullptr && SDL_JoystickGetAttached(pad->joystick) == SDL_TRUE;
}

void os_pads_update()
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        SDL_GameControllerUpdate();
    }
}

bool os_pad_read_controller(os_pad* pad, os_pad_controller_state* state)
{
    if (!os_pad_attached(pad) || pad->controller == nullptr) {
        return false;
    }
    SDL_GameController* c = pad->controller;
    for (int i = 0; i < 16; ++i) {
        const int b = k_controller_buttons[i];
        state->buttons[i] = b >= 0 ? SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) : 0;
    }
    // Triggers run 0..32767.
    const auto trigger = [c](SDL_GameControllerAxis axis) {
        const int v = std::max<int>(0, SDL_GameControllerGetAxis(c, axis));
        return static_cast<uint8_t>(v * 255 / 32767);
    };
    state->left_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state->right_trigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state->thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    state->thumb_ly = flip_y(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    state->thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    state->thumb_ry = flip_y(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool os_pad_read_joystick(os_pad* pad, os_pad_joystick_state* state)
{
    if (!os_pad_attached(pad)) {
        return false;
    }
    SDL_Joystick* j = pad->joystick;
    const int buttons = std::min(16, SDL_JoystickNumButtons(j));
    const int axes = std::min(16, SDL_JoystickNumAxes(j));
    for (int i = 0; i < 16; ++i) {
        state->buttons[i] = i < buttons && SDL_JoystickGetButton(j, i) != 0 ? 0x80 : 0;
        state->axes[i] = i < axes ? static_cast<uint32_t>(SDL_JoystickGetAxis(j, i) + 32768) : 32768u;
    }
    state->pov = SDL_JoystickNumHats(j) > 0 ? hat_to_pov(SDL_JoystickGetHat(j, 0)) : 0xFFFFFFFFu;
    return true;
}

bool os_pad_rumble(os_pad* pad, float low, float high, uint32_t duration_ms)
{
    if (pad == nullptr) {
        return false;
    }
    const auto speed = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    return SDL_JoystickRumble(pad->joystick, speed(low), speed(high), duration_ms) == 0;
}

// ---- software pads ----

int32_t os_virtual_pad_attach(const os_virtual_pad_desc& desc)
{
    if (!os_pads_init()) {
        return -1;
    }
    int32_t id = 0;
    while (id < k_max_virtual && g_virtual[id].used) {
        ++id;
    }
    if (id == k_max_virtual) {
        return -1;
    }
    virtual_pad& v = g_virtual[id];
    v = virtual_pad{};
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.vendor_id = desc.vendor;
    d.product_id = desc.product;
    if (desc.game_controller) {
        // With a mask of the standard buttons and axes SDL gives the device a
        // controller layout in which button i is standard button i.
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.button_mask = (1u << d.nbuttons) - 1u;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1u;
    } else {
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.nbuttons = static_cast<Uint16>(desc.buttons);
        d.naxes = static_cast<Uint16>(desc.axes);
        d.nhats = static_cast<Uint16>(desc.hats);
    }
    d.name = desc.game_controller ? "Software pad" : "Software joystick";
    d.userdata = &v;
    d.Rumble = virtual_rumble;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) {
        return -1;
    }
    v.instance = SDL_JoystickGetDeviceInstanceID(index);
    v.handle = SDL_JoystickOpen(index);
    if (v.handle == nullptr) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    v.game_controller = desc.game_controller;
    v.used = true;
    return id;
}

void os_virtual_pad_detach(int32_t id)
{
    virtual_pad* v = find_virtual(id);
    if (v == nullptr) {
        return;
    }
    SDL_JoystickClose(v->handle);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == v->instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    *v = virtual_pad{};
}

void os_virtual_pad_set_button(int32_t id, int32_t button, bool down)
{
    virtual_pad* v = find_virtual(id);
    if (v == nullptr || button < 0) {
        return;
    }
    int index = button;
    if (v->game_controller) {
        index = button < 16 ? k_controller_buttons[button] : -1;
    }
    if (index >= 0) {
        SDL_JoystickSetVirtualButton(v->handle, index, down ? SDL_PRESSED : SDL_RELEASED);
    }
}

void os_virtual_pad_set_axis(int32_t id, int32_t axis, int16_t value)
{
    virtual_pad* v = find_virtual(id);
    if (v != nullptr && axis >= 0) {
        SDL_JoystickSetVirtualAxis(v->handle, axis, value);
    }
}

void os_virtual_pad_set_hat(int32_t id, int32_t hat, uint8_t bits)
{
    virtual_pad* v = find_virtual(id);
    if (v != nullptr && hat >= 0) {
        SDL_JoystickSetVirtualHat(v->handle, hat, bits);
    }
}

bool os_virtual_pad_last_rumble(int32_t id, uint16_t* low, uint16_t* high)
{
    virtual_pad* v = find_virtual(id);
    if (v == nullptr || !v->rumbled) {
        return false;
    }
    *low = v->low;
    *high = v->high;
    return true;
}
