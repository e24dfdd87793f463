// The world load: loads the world that level_settings names, in one piece,
// on the city-load thread while the main thread shows the load screen. It
// builds the load's pools, opens the world's asset cache, loads the mission
// tables of the world and of each installed content package, runs the world
// layout load, resets the per-world tables, starts streaming, runs the level
// start and, for a fresh start, streams the start point's surroundings in.
//
// Thread: the city-load thread after it made itself the streaming system's
// thread and the world's owner (or the main thread in tests and tools).
#pragma once

#include <cstdint>

// Bytes of the load's pools.
constexpr uint64_t WORLD_LOAD_TEMP_POOL_SIZE = 22020096;    // "temp asset pool", 21 MiB
constexpr uint64_t WORLD_LOAD_HEADER_CACHE_SIZE = 3145728;  // "header cache pool", 3 MiB
// Characters of a package's mission container name.
constexpr uint32_t WORLD_LOAD_PACKAGE_CONTAINER_SIZE = 64;

// True when the world is loaded and, unless the game resumes in the city,
// streamed in around the start point; the world-loaded flag is then set and
// the "city" pool closed. False, with every pool of the load destroyed, for
// a world or script name that is not a content name, a world without a
// layout file or packfile, a failed layout load, streaming start or level
// start, or a quit during the settle.
bool world_load();
