// The cube-map container lists of the world's lighting: definition files
// (<list>.asm_pc) that define the containers of a cube-map packfile. For now
// only the list is read; the time-of-day lookups come with the game effects.
// Main thread only.
#pragma once

class v_allocator;

// Defines the containers of the named list, their records from the
// allocator, through a temporary pool of 4 MiB. False when the list is
// missing or malformed.
bool cubemap_container_set_assemble(const char* list_name, v_allocator* allocator);

struct stream2_container;

// The cube-map container of a zone for the current time of day, requested
// after the zone's container loads; null when there is none (for now
// always, until the time-of-day lookups exist).
stream2_container* cubemap_container_current(const char* zone_name);
// Lets go of the zone's cube-map containers when its container unloads. For
// now nothing is held.
void cubemap_containers_release(const char* zone_name);
