#include "game/interface/player_customize/player_creation.h"

namespace {

bool g_creation_active = false;
bool g_creation_pending = false;

}  // namespace

void player_creation_close(bool)
{
    g_creation_active = false;
}

void player_creation_flag_clear()
{
    g_creation_pending = false;
}

bool player_creation_active()
{
    return g_creation_active;
}

bool player_creation_pending()
{
    return g_creation_pending;
}

void player_creation_marks_set(bool active, bool pending)
{
    g_creation_active = active;
    g_creation_pending = pending;
}
