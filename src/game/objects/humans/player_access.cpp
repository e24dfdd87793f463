#include "game/objects/humans/player_access.h"

namespace {

player* g_local_player = nullptr;
player* g_remote_player = nullptr;

}  // namespace

player* player_get_local()
{
    return g_local_player;
}

player* player_get_remote()
{
    return g_remote_player;
}

void player_set_local(player* local)
{
    g_local_player = local;
}

void player_set_remote(player* remote)
{
    g_remote_player = remote;
}
