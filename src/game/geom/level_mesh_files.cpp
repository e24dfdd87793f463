#include "game/geom/level_mesh_files.h"

#include "game/level/zone_neighbours.h"
#include "lib/jolib/stream2/stream2_container.h"

namespace {

const level_mesh_file k_unit_mesh = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, nullptr, {nullptr, nullptr}, -1};

// The one empty set the stand-ins hand out; any non-null address would do.
int g_empty_mesh_set = 0;

}  // namespace

const level_mesh_file* mesh_file_find(const char* name, const stream2_container* container)
{
    if (name == nullptr || container == nullptr) {
        return nullptr;
    }
    return stream2_container_find_prim(container, name) != nullptr ? &k_unit_mesh : nullptr;
}

void* light_clip_meshes_create(uint16_t zone_id, const uint8_t*, uint64_t)
{
    if (!zone_neighbour_call("light_clip_meshes_create", zone_id)) {
        return nullptr;
    }
    zone_neighbour_hold(1);
    return &g_empty_mesh_set;
}

void light_clip_meshes_release(uint16_t zone_id, void*)
{
    zone_neighbour_call("light_clip_meshes_release", zone_id);
    zone_neighbour_hold(-1);
}

void* rain_killer_meshes_create(uint16_t zone_id, const uint8_t*, uint64_t)
{
    if (!zone_neighbour_call("rain_killer_meshes_create", zone_id)) {
        return nullptr;
    }
    zone_neighbour_hold(1);
    return &g_empty_mesh_set;
}

void rain_killer_meshes_release(uint16_t zone_id, void*)
{
    zone_neighbour_call("rain_killer_meshes_release", zone_id);
    zone_neighbour_hold(-1);
}
