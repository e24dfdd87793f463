// HUD messages, as the game core shows them (subtitle lines among them). For
// now nothing is drawn: the messages shown since the last clear are kept
// (at most 64) so that what would be on screen can be checked. Main thread
// only.
#pragma once

#include <cstdint>

constexpr int32_t HUD_MESSAGE_KIND_SUBTITLE = 3;
constexpr uint32_t HUD_MESSAGE_TEXT_SIZE = 256;
constexpr uint32_t HUD_MESSAGES_KEPT = 64;

struct hud_message_params {
    float time = 0.0f;  // seconds on screen
    int32_t value = 0;
    int32_t id = 0;
    int32_t kind = 0;
};

struct hud_message {
    char16_t text[HUD_MESSAGE_TEXT_SIZE];
    hud_message_params params;
};

// Shows a message; its handle (0 when it could not be kept).
int32_t hud_message_show(const char16_t* text, const char16_t* second_text, const hud_message_params& params);
// Removes every message at once (and closes the tutorial box).
void hud_messages_clear(int32_t flags);
uint32_t hud_message_count();
const hud_message* hud_message_at(uint32_t index);
