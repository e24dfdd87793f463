// The mover constraint blocks of a zone ("Mover constraints": the template,
// instance and list blocks, chained). Loading checks each block as the
// physics data format defines it; the instance and template blocks are
// given back when the zone leaves (the list block only points into them).
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Each takes its block and the bytes left in the section from it; false
// refuses a block that fails its checks. The instance block's template
// indices are checked against the template block, the lists against the
// instance block.
bool constraint_zone_templates_load(void* block, size_t size, uint16_t zone_id);
bool constraint_zone_instances_load(void* block, size_t size, const void* templates, uint16_t zone_id);
bool constraint_zone_lists_load(void* block, size_t size, const void* instances, uint16_t zone_id);
void constraint_zone_instances_unload(void* block, uint16_t zone_id);
void constraint_zone_templates_unload(void* block, uint16_t zone_id);
// A block's size (its u32 at 8), where the next block of the chain starts.
uint32_t constraint_zone_block_size(const void* block);
