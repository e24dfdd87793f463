#include "game/physics/world/constraint_zones.h"

#include "game/level/zone_neighbours.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/physics/physics_data.h"

uint32_t constraint_zone_block_size(const void* block)
{
    return get_le32(static_cast<const uint8_t*>(block) + 8);
}

bool constraint_zone_templates_load(void* block, size_t size, uint16_t zone_id)
{
    if (!zone_neighbour_call("constraint_zone_templates_load", zone_id)) {
        return false;
    }
    hkp_cntd_view view;
    if (!hkp_cntd_read(block, size, view, "zone mover constraints")) {
        return false;
    }
    zone_neighbour_hold(1);
    return true;
}

bool constraint_zone_instances_load(void* block, size_t size, const void* templates, uint16_t zone_id)
{
    if (!zone_neighbour_call("constraint_zone_instances_load", zone_id)) {
        return false;
    }
    const uint32_t template_count = get_le32(static_cast<const uint8_t*>(templates) + 12);
    hkp_cnti_view view;
    if (!hkp_cnti_read(block, size, template_count, view, "zone mover constraints")) {
        return false;
    }
    zone_neighbour_hold(1);
    return true;
}

bool constraint_zone_lists_load(void* block, size_t size, const void* instances, uint16_t zone_id)
{
    if (!zone_neighbour_call("constraint_zone_lists_load", zone_id)) {
        return false;
    }
    // The instance block was checked a moment ago; its view is read again
    // for the lists' record indices.
    void* const instance_block = const_cast<void*>(instances);
    hkp_cnti_view records;
    hkp_cntl_view view;
    const uint32_t instance_size = constraint_zone_block_size(instances);
    return hkp_cnti_read(instance_block, instance_size, 0xFFFFFFFFu, records, "zone mover constraints") &&
           hkp_cntl_read(block, size, records, view, "zone mover constraints");
}

void constraint_zone_instances_unload(void*, uint16_t zone_id)
{
    zone_neighbour_call("constraint_zone_instances_unload", zone_id);
    zone_neighbour_hold(-1);
}

void constraint_zone_templates_unload(void*, uint16_t zone_id)
{
    zone_neighbour_call("constraint_zone_templates_unload", zone_id);
    zone_neighbour_hold(-1);
}
