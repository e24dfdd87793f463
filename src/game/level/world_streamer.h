// The world streamer: the six stream layers of the loaded world (null until
// a layout build makes them) and the table of every zone name of every
// layer with its id. It decides which zone containers are wanted around the
// focus point and streams them.
//
// For now it holds what the zone queries read: the layer pointers, the name
// table and the shown state of an entry's zone records. Layouts, stepping,
// trigger trees and variants come with the world streamer's own work. Main
// thread only (the city-load thread during a load).
#pragma once

#include <cstdint>

#include "game/level/stream_layer.h"
#include "game/level/world_zones.h"
#include "lib/jolib/util/hash/hash_table.h"

constexpr uint32_t WORLD_CELL_ID_NAME_SLOTS = 900;
constexpr uint32_t WORLD_CELL_ID_NAME_SIZE = 64;

/// Zone name -> id, ignoring case, names kept in the table.
using world_cell_id_name_table =
    str_data_hash_table<world_cell_id, WORLD_CELL_ID_NAME_SLOTS, WORLD_CELL_ID_NAME_SIZE, uint16_t>;

struct world_streamer {
    stream_layer_base* layers[WORLD_ZONE_LAYERS] = {};
    world_cell_id_name_table cell_ids;
};

// The process-wide streamer.
world_streamer* world_streamer_get();
// The layer of an id (layers 0-5), or null.
stream_layer_base* world_streamer_layer(const world_streamer* streamer, uint32_t layer);
// The entry of an id in its layer, or null.
stream_layer_entry* world_streamer_entry(const world_streamer* streamer, world_cell_id id);
// Sets or clears the hidden flag (0x20) of the zone records of the entry's
// current container and of its "~al" companion; nothing for a null entry or
// one without a current container. The modes and flag bits of the full
// streamer are taken and, for now, not used.
void world_streamer_set_shown(world_streamer* streamer, stream_layer_entry* entry, bool shown, int32_t mode,
                              uint8_t bits);
// Forgets the layers and the name table.
void world_streamer_clear(world_streamer* streamer);
