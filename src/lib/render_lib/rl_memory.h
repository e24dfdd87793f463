// The renderer's memory: one allocator behind the renderer lock, plus the
// allocators the game hands in for materials and per-instance arrays, and
// the settings record the start-up copies.
//
// rl_alloc, rl_alloc_aligned, rl_realloc and rl_free may be called from any
// thread: the renderer lock (a critical section made at program start)
// serialises every use of the renderer allocator. The instance-data
// allocator is not locked; its users serialise themselves.
#pragma once

#include <cstdint>

class v_allocator;

using rl_profile_begin_fn = void (*)(const char* phase);
using rl_profile_end_fn = void (*)();

/// What the game fills before rl_startup; the renderer keeps its own copy.
struct rl_init_settings {
    uint32_t width = 0;   // back-buffer width in pixels
    uint32_t height = 0;  // back-buffer height in pixels
    // Bytes of the "shader base mempool" and the "shader mempool"; 0 selects
    // 163,840 and 33,554,432.
    uint64_t shader_base_pool_size = 0;
    uint64_t shader_pool_size = 0;
    // A folder of technique files searched after the file layer's rows (the
    // program's built shaders); null for none. Kept as a pointer: the
    // caller's string outlives start-up.
    const char* shader_folder = nullptr;
    // The window the swap chain presents into: the window layer's main
    // window, made by the caller first, for platforms that present into it
    // (the others have a window of their own or none). Not owned.
    void* window = nullptr;
    // The display block, read by the renderer's initialise.
    uint8_t full_screen = 0;
    uint8_t second_display = 0;
    uint8_t borderless = 0;
    uint8_t output_index = 0;
    float aspect_ratio = 16.0f / 9.0f;
    v_allocator* general_allocator = nullptr;  // handed in by the game; not read here
    rl_profile_begin_fn profile_begin = nullptr;
    rl_profile_end_fn profile_end = nullptr;
    v_allocator* allocator = nullptr;  // behind rl_alloc and its siblings
    v_allocator* material_allocator = nullptr;
    v_allocator* instance_data_allocator = nullptr;
};

/// Copies the settings (start-up step 1): the allocator and the
/// instance-data allocator come into use from here.
void rl_memory_set_settings(const rl_init_settings& settings);
/// Forgets the settings and the allocators (renderer shutdown).
void rl_memory_clear_settings();
/// The renderer's copy of the settings.
const rl_init_settings& rl_get_settings();

/// The allocator's alloc with its default alignment, inside the renderer
/// lock; null without an allocator or when it is exhausted.
void* rl_alloc(uint64_t size);
void* rl_alloc_aligned(uint64_t size, uint64_t alignment);
/// The allocator's resize inside the lock; answers what the allocator
/// answers.
void* rl_realloc(void* pointer, uint64_t size, uint64_t alignment);
/// Frees through the allocator inside the lock when the allocator can free;
/// otherwise does nothing. Null is ignored.
void rl_free(void* pointer);
v_allocator* rl_get_instance_data_allocator();

/// The settings' profile callbacks, each called only when set. Main thread.
void rl_profile_begin(const char* phase);
void rl_profile_end();
