#include "game/interface/ingame/ingame_update.h"

void interface_update() {}

void menus_update() {}

void phone_update() {}

void menus_frame() {}

void interface_frame_hooks() {}

void interface_mode_set(int32_t /*mode*/) {}

void interface_modes_close() {}

void interface_step() {}

void dialog_boxes_set_mode(int32_t /*mode*/) {}

void pause_dialog_show_if_needed() {}

void pause_dialog_hide() {}
namespace {

bool g_completion_open = false;
bool g_completion_rewards_pending = false;

}  // namespace

bool completion_screen_is_open()
{
    return g_completion_open;
}

bool completion_rewards_pending()
{
    return g_completion_rewards_pending;
}

void completion_screens_set_state(bool open, bool rewards_pending)
{
    g_completion_open = open;
    g_completion_rewards_pending = rewards_pending;
}
