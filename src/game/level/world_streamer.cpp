#include "game/level/world_streamer.h"

#include <cstdio>

#include "game/level/city_zone.h"
#include "lib/jolib/stream2/stream2_container.h"

namespace {

void set_hidden(city_zone* zone, bool hidden)
{
    if (zone != nullptr) {
        zone->flags =
            static_cast<uint8_t>(hidden ? zone->flags | CITY_ZONE_FLAG_HIDDEN : zone->flags & ~CITY_ZONE_FLAG_HIDDEN);
    }
}

}  // namespace

world_streamer* world_streamer_get()
{
    static world_streamer streamer;
    return &streamer;
}

stream_layer_base* world_streamer_layer(const world_streamer* streamer, uint32_t layer)
{
    return streamer != nullptr && layer < WORLD_ZONE_LAYERS ? streamer->layers[layer] : nullptr;
}

stream_layer_entry* world_streamer_entry(const world_streamer* streamer, world_cell_id id)
{
    const stream_layer_base* const layer = world_streamer_layer(streamer, world_zone_layer(id));
    return layer != nullptr ? layer->entry_of(id) : nullptr;
}

void world_streamer_set_shown(world_streamer*, stream_layer_entry* entry, bool shown, int32_t, uint8_t)
{
    const stream2_container* const container = stream_entry_current_container(entry);
    if (container == nullptr || container->name == nullptr) {
        return;
    }
    set_hidden(world_zone_find_by_name(container->name), !shown);
    char companion[CITY_ZONE_NAME_SIZE + 4];
    std::snprintf(companion, sizeof(companion), "%s~al", container->name);
    set_hidden(world_zone_find_by_name(companion), !shown);
}

void world_streamer_clear(world_streamer* streamer)
{
    for (stream_layer_base*& layer : streamer->layers) {
        layer = nullptr;
    }
    streamer->cell_ids.clear();
}
