#include "game/gamewide/gameplay_slots.h"

namespace {

constexpr const char* k_gameplay_slot_names[GAMEPLAY_SLOT_COUNT] = {"Activity", "Diversion", "Normal", "Mission"};

gameplay_slot_callbacks g_slots[GAMEPLAY_SLOT_COUNT] = {};
int32_t g_current = GAMEPLAY_SLOT_NORMAL;
int32_t g_requested = -1;  // none
void* g_request_argument = nullptr;
int32_t g_reported = GAMEPLAY_SLOT_NORMAL;

bool gameplay_slot_valid(int32_t slot)
{
    return slot >= 0 && slot < GAMEPLAY_SLOT_COUNT;
}

}  // namespace

void gameplay_slot_callbacks_set(int32_t slot, const gameplay_slot_callbacks& callbacks)
{
    if (gameplay_slot_valid(slot)) {
        g_slots[slot] = callbacks;
    }
}

int32_t gameplay_get_current()
{
    return g_current;
}

int32_t gameplay_get_reported()
{
    return g_reported;
}

const char* gameplay_slot_name(int32_t slot)
{
    return gameplay_slot_valid(slot) ? k_gameplay_slot_names[slot] : "";
}

void gameplay_slots_level_start()
{
    for (const gameplay_slot_callbacks& slot : g_slots) {
        if (slot.level_start != nullptr) {
            slot.level_start();
        }
    }
}

void gameplay_slots_level_end()
{
    g_requested = -1;
    g_request_argument = nullptr;
    g_reported = GAMEPLAY_SLOT_NORMAL;
    if (g_slots[g_current].leave != nullptr) {
        g_slots[g_current].leave();
    }
    g_current = GAMEPLAY_SLOT_NORMAL;
    for (const gameplay_slot_callbacks& slot : g_slots) {
        if (slot.level_end != nullptr) {
            slot.level_end();
        }
    }
}

void gameplay_slots_reset()
{
    for (gameplay_slot_callbacks& slot : g_slots) {
        slot = gameplay_slot_callbacks{};
    }
    g_current = GAMEPLAY_SLOT_NORMAL;
    g_requested = -1;
    g_request_argument = nullptr;
    g_reported = GAMEPLAY_SLOT_NORMAL;
}
