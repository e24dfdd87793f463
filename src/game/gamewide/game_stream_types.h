// The game's streaming content: every kind of streaming container and every
// kind of file a container can hold, registered with the streaming system at
// start-up under the names that the prepackaged definition files use.
#pragma once

#include <cstdint>

class v_allocator;
struct stream2_container;

constexpr uint32_t GAME_STREAM_CONTAINER_TYPES = 42;
constexpr uint32_t GAME_STREAM_PRIM_TYPES = 44;

// Registers the container types in table order; their names are copied into
// `allocator`. False when a registration is refused.
bool game_stream_container_types_register(v_allocator* allocator);
// Registers the prim types; `platform` picks the per-platform extension of
// the two "cvtf" types (0 on this platform).
bool game_stream_prim_types_register(v_allocator* allocator, int32_t platform);

// The hooks of the peg prim types: a loaded peg's bitmaps are published to
// the bitmap manager without a peg-table record, and withdrawn on unload.
bool peg_prim_load(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size, void* gpu,
                   uint64_t gpu_size);
void peg_prim_unload(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size);
// The always-loaded pegs: as above.
bool al_peg_prim_load(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size, void* gpu,
                      uint64_t gpu_size);
void al_peg_prim_unload(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size);
// Animation files: the loaded data becomes the data of the clip of the same
// name with the extension ".animx"; a name the animation library does not
// know fails the load. Unloading releases the clip's data.
bool anim_prim_load(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size, void* gpu,
                    uint64_t gpu_size);
void anim_prim_unload(const char* name, stream2_container* container, void* cpu, uint64_t cpu_size);
