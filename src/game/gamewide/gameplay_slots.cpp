#include "game/gamewide/gameplay_slots.h"

#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_message.h"
#include "game/multi/multi_core/multi_packet.h"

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

bool gameplay_slot_is_activity_or_mission(int32_t slot)
{
    return slot == GAMEPLAY_SLOT_ACTIVITY || slot == GAMEPLAY_SLOT_MISSION;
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

gameplay_event_callback gameplay_slot_event_callback(int32_t event)
{
    if (event < GAMEPLAY_EVENT_FIRST || event > GAMEPLAY_EVENT_LAST) {
        return nullptr;
    }
    return g_slots[g_current].events[event - GAMEPLAY_EVENT_FIRST];
}

const char* gameplay_slot_name(int32_t slot)
{
    return gameplay_slot_valid(slot) ? k_gameplay_slot_names[slot] : "";
}

void gameplay_slot_request(int32_t slot, void* argument)
{
    // The slot indexes the four records: anything else is dropped here.
    if (!gameplay_slot_valid(slot) || slot == g_current) {
        return;
    }
    g_requested = slot;
    g_request_argument = argument;
}

void gameplay_slot_update()
{
    if (g_requested >= 0) {
        gameplay_slot_switch();
    }
    if (g_slots[g_current].update != nullptr) {
        g_slots[g_current].update();
    }
}

void gameplay_slot_switch()
{
    if (!gameplay_slot_valid(g_requested)) {
        return;
    }
    if (gameplay_slot_is_activity_or_mission(g_current)) {
        g_reported = GAMEPLAY_SLOT_NORMAL;
    } else if (gameplay_slot_is_activity_or_mission(g_requested)) {
        g_reported = g_requested;
    }
    // The message is written before the leave callback, which may end the
    // mission whose end record it carries.
    multi_packet message;
    const bool written = gameplay_changed_write(&message, g_current, g_requested);
    if (g_slots[g_current].leave != nullptr) {
        g_slots[g_current].leave();
    }
    if (written && !game_transition_pending()) {
        gameplay_changed_send(&message);
    }
    g_current = g_requested;
    void* const argument = g_request_argument;
    g_requested = -1;
    g_request_argument = nullptr;
    if (g_slots[g_current].enter != nullptr) {
        g_slots[g_current].enter(argument);
    }
}

void gameplay_slot_enter_from_partner(int32_t slot)
{
    if (!gameplay_slot_valid(slot) || slot == g_current) {
        return;
    }
    if (g_slots[g_current].leave != nullptr) {
        g_slots[g_current].leave();
    }
    g_current = slot;
    if (g_slots[g_current].enter != nullptr) {
        g_slots[g_current].enter(nullptr);
    }
}

int32_t gameplay_slot_requested()
{
    return g_requested;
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
