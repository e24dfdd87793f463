// What navigation and traffic take from a loaded zone: its navmesh tile, its
// road and sidewalk networks and its traffic signals. For now each accepts
// and records the zone (or refuses when a test says so, as a busy traffic
// system would) until the navigation and traffic loaders exist. Main thread.
#pragma once

#include <cstdint>

// The navmesh tile of a zone (kind 0: a zone's own tile).
bool pf_tile_register(uint16_t zone_id, const uint8_t* data, uint64_t size, uint32_t kind);
void pf_tile_unregister(uint16_t zone_id, uint32_t kind);
bool road_network_load(uint16_t zone_id, const uint8_t* data, uint64_t size);
void road_network_unload(uint16_t zone_id);
bool sidewalk_network_load(uint16_t zone_id, const uint8_t* data, uint64_t size);
void sidewalk_network_unload(uint16_t zone_id);
bool traffic_signals_section_load(uint16_t zone_id, const uint8_t* data, uint64_t size);
void traffic_signals_section_unload(uint16_t zone_id);
