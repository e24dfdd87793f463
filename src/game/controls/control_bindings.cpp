#include "game/controls/control_bindings.h"

#include <cstring>

#include "game/gamewide/player_profile.h"

namespace {

control_key_binding g_keys[CONTROL_KEY_BINDINGS];
control_second_binding g_seconds[CONTROL_SECOND_BINDINGS];
bool g_current_set = false;
uint32_t g_input_flags = 0;
uint32_t g_snapshots = 0;

void copy_lists(const control_key_binding* from_keys, const control_second_binding* from_seconds,
                control_key_binding* keys, uint32_t* key_count, control_second_binding* seconds, uint32_t* second_count)
{
    std::memcpy(keys, from_keys, sizeof g_keys);
    std::memcpy(seconds, from_seconds, sizeof g_seconds);
    *key_count = CONTROL_KEY_BINDINGS;
    *second_count = CONTROL_SECOND_BINDINGS;
}

void fill_defaults(control_key_binding* keys, control_second_binding* seconds)
{
    for (uint32_t i = 0; i < CONTROL_KEY_BINDINGS; ++i) {
        keys[i] = control_key_binding{i, {}};
    }
    for (uint32_t i = 0; i < CONTROL_SECOND_BINDINGS; ++i) {
        seconds[i] = control_second_binding{i, {}, 0};
    }
}

}  // namespace

void controls_get_default_bindings(control_key_binding* keys, uint32_t* key_count, control_second_binding* seconds,
                                   uint32_t* second_count)
{
    control_key_binding default_keys[CONTROL_KEY_BINDINGS];
    control_second_binding default_seconds[CONTROL_SECOND_BINDINGS];
    fill_defaults(default_keys, default_seconds);
    copy_lists(default_keys, default_seconds, keys, key_count, seconds, second_count);
}

void controls_get_current_bindings(control_key_binding* keys, uint32_t* key_count, control_second_binding* seconds,
                                   uint32_t* second_count)
{
    if (!g_current_set) {
        fill_defaults(g_keys, g_seconds);
        g_current_set = true;
    }
    copy_lists(g_keys, g_seconds, keys, key_count, seconds, second_count);
}

void controls_apply_binding_snapshot(const control_key_binding* keys, uint32_t key_count,
                                     const control_second_binding* seconds, uint32_t second_count)
{
    if (!g_current_set) {
        fill_defaults(g_keys, g_seconds);
        g_current_set = true;
    }
    // The index of an entry from a file chooses the slot: only in range.
    for (uint32_t i = 0; i < key_count && i < CONTROL_KEY_BINDINGS; ++i) {
        if (keys[i].action < CONTROL_KEY_BINDINGS) {
            g_keys[keys[i].action] = keys[i];
        }
    }
    for (uint32_t i = 0; i < second_count && i < CONTROL_SECOND_BINDINGS; ++i) {
        if (seconds[i].index < CONTROL_SECOND_BINDINGS) {
            g_seconds[seconds[i].index] = seconds[i];
        }
    }
    ++g_snapshots;
}

void controls_sync_pad_invert_y(bool keep, bool reset, bool mark)
{
    player_profile* const profile = profile_get();
    const bool valid = profile_is_valid(profile);
    if (valid && !reset) {
        if (!keep) {
            const bool inverted = (profile_options_bits(profile) & PROFILE_OPTION_PAD_INVERT_Y) != 0;
            g_input_flags = inverted ? g_input_flags | CONTROL_INPUT_FLAG_PAD_INVERT_Y
                                     : g_input_flags & ~CONTROL_INPUT_FLAG_PAD_INVERT_Y;
        }
        return;
    }
    if (!keep) {
        g_input_flags &= ~CONTROL_INPUT_FLAG_PAD_INVERT_Y;
    }
    if (reset && mark && valid) {
        const uint8_t bits = profile_options_bits(profile);
        profile_set_options_bits(
            profile, static_cast<uint8_t>((bits & ~PROFILE_OPTION_PAD_INVERT_Y) | PROFILE_OPTION_RESET_MARK));
    }
}

uint32_t controls_input_flags()
{
    return g_input_flags;
}

uint32_t controls_binding_snapshots_applied()
{
    return g_snapshots;
}

bool input_is_gamepad_active()
{
    return false;
}
