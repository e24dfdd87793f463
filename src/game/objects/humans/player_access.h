// How every subsystem finds the players: the local player of this machine
// and, in a co-op game, the other one. Null until the players are created.
#pragma once

class player;

player* player_get_local();
player* player_get_remote();
// Set by player creation (tests set them directly); null clears.
void player_set_local(player* local);
void player_set_remote(player* remote);
