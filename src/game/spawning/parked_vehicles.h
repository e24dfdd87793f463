// Parked-vehicle spawning as others switch it. For now nothing spawns
// parked vehicles: only the allow byte of each channel is kept.
#pragma once

#include <cstdint>

constexpr uint32_t SPAWN_PARKING_CHANNELS = 8;
constexpr uint32_t SPAWN_PARKING_CHANNEL_COOP = 4;  // the co-op host's channel

// Channels at or beyond SPAWN_PARKING_CHANNELS are ignored.
void spawn_parking_allow(uint32_t channel);
void spawn_parking_block(uint32_t channel);
// False for an unknown channel.
bool spawn_parking_allowed(uint32_t channel);
