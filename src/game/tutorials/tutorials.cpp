#include "game/tutorials/tutorials.h"

namespace {

constexpr uint32_t TUTORIALS_RECORDS = 64;

bool g_shown[TUTORIAL_COUNT];
bool g_tutorials_queued[TUTORIAL_COUNT];
tutorial_trigger_record g_triggers[TUTORIALS_RECORDS];
uint32_t g_trigger_count = 0;

bool in_range(int32_t id)
{
    return id >= 0 && id < TUTORIAL_COUNT;
}

}  // namespace

void tutorial_trigger(int32_t id, int32_t, int32_t, int32_t, int32_t repeatable, int32_t)
{
    if (!in_range(id)) {
        return;
    }
    if (g_trigger_count < TUTORIALS_RECORDS) {
        g_triggers[g_trigger_count] = tutorial_trigger_record{id, repeatable};
    }
    ++g_trigger_count;
}

bool tutorial_has_been_shown(int32_t id)
{
    return in_range(id) && g_shown[id];
}

bool tutorial_is_queued(int32_t id)
{
    return in_range(id) && g_tutorials_queued[id];
}

void tutorial_set_state(int32_t id, bool shown, bool queued)
{
    if (in_range(id)) {
        g_shown[id] = shown;
        g_tutorials_queued[id] = queued;
    }
}

void tutorials_reset_record()
{
    for (int32_t i = 0; i < TUTORIAL_COUNT; ++i) {
        g_shown[i] = false;
        g_tutorials_queued[i] = false;
    }
    g_trigger_count = 0;
}

uint32_t tutorial_trigger_count()
{
    return g_trigger_count;
}

tutorial_trigger_record tutorial_trigger_at(uint32_t n)
{
    return n < TUTORIALS_RECORDS && n < g_trigger_count ? g_triggers[n] : tutorial_trigger_record{-1, 0};
}
