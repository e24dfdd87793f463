#include "game/multi/multi_core/human_messages.h"

npc_collision_layer_record g_npc_collision_layer_last;

void npc_store_collision_layer(human* h, uint32_t layer)
{
    g_npc_collision_layer_last.h = h;
    g_npc_collision_layer_last.layer = layer;
    ++g_npc_collision_layer_last.calls;
}
