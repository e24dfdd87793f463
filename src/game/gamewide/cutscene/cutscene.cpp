#include "game/gamewide/cutscene/cutscene.h"

// No cutscene playback yet: nothing is ever active.

bool cutscene_is_active()
{
    return false;
}

bool cutscene_is_ending()
{
    return false;
}

void cutscene_abort(bool) {}
