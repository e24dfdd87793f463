#include "game/interface/hud/hud_messages.h"

namespace {

hud_message g_hud_messages[HUD_MESSAGES_KEPT];
uint32_t g_count = 0;

}  // namespace

int32_t hud_message_show(const char16_t* text, const char16_t*, const hud_message_params& params)
{
    if (text == nullptr || g_count == HUD_MESSAGES_KEPT) {
        return 0;
    }
    hud_message& message = g_hud_messages[g_count++];
    uint32_t i = 0;
    for (; i + 1 < HUD_MESSAGE_TEXT_SIZE && text[i] != 0; ++i) {
        message.text[i] = text[i];
    }
    message.text[i] = 0;
    message.params = params;
    return static_cast<int32_t>(g_count);
}

void hud_messages_clear(int32_t)
{
    g_count = 0;
}

uint32_t hud_message_count()
{
    return g_count;
}

const hud_message* hud_message_at(uint32_t index)
{
    return index < g_count ? &g_hud_messages[index] : nullptr;
}
