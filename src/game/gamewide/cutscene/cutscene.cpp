#include "game/gamewide/cutscene/cutscene.h"

namespace {

cutscene_object_state g_object_state;
bool g_cutscene_active = false;
bool g_playing = false;

}  // namespace

// No cutscene playback yet: nothing is active unless a test says so.

void cutscene_table_load() {}

bool cutscene_is_active()
{
    return g_cutscene_active;
}

bool cutscene_is_playing()
{
    return g_playing;
}

void cutscene_set_playback_state(bool active, bool playing)
{
    g_cutscene_active = active;
    g_playing = playing;
}

bool cutscene_is_ending()
{
    return false;
}

void cutscene_abort(bool) {}

bool cutscene_is_in_progress()
{
    return g_object_state.in_progress;
}

int cutscene_uses_object(const ebn_object* object)
{
    return g_object_state.in_progress && object != nullptr && object == g_object_state.used_object ? 1 : 0;
}

bool cutscene_allows_vehicle_show()
{
    return g_object_state.allows_vehicle_show;
}

void cutscene_set_object_state(const cutscene_object_state& state)
{
    g_object_state = state;
}
