// The human message (type 65): an 8-bit sub-message id follows the type,
// then the sub-message's fields. Its dispatcher belongs to the humans' own
// network code; the physics writes sub-message 19 (a human's collision
// layer).
#pragma once

#include <cstdint>

class human;

constexpr uint8_t MULTI_TYPE_HUMAN = 65;
constexpr uint8_t HUMAN_MESSAGE_COLLISION_LAYER = 19;

// Stores the layer in the replicated state of an NPC. NPC replication is not
// built yet: for now the last call is only recorded (tests read it).
void npc_store_collision_layer(human* h, uint32_t layer);

struct npc_collision_layer_record {
    const human* h = nullptr;
    uint32_t layer = 0;
    uint32_t calls = 0;
};
extern npc_collision_layer_record g_npc_collision_layer_last;
