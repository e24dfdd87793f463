// The audio library's frame: its start-up record, start-up and shutdown, the
// kit's start-up, the two threads ("Main Audio Thread" and "Audio callback
// thread"), the global update and the kit calls of the frame.
#pragma once

#include <cstdint>

#include "lib/audio/audiolib_globals.h"

class v_allocator;
class v_mempool_base;
class os_critical_section;
struct audiolib_soundbank_data;

// The game's file layer, as the library and its stream manager call it.
struct audiolib_init_settings {
    int32_t language = 0;  // 0 to 38; 0 means 12
    v_mempool_base* allocator = nullptr;
    uint32_t stream_io_memory = 0xA00000;
    uint32_t default_pool_size = 0x600000;
    uint32_t lower_engine_pool_size = 0x200000;
    uint32_t voice_stream_buffer_size = 71680;
    void* (*file_open)(const char* path) = nullptr;
    int64_t (*file_length)(void* handle) = nullptr;
    // Bytes read, or -4; past the end the buffer is zero-filled.
    int64_t (*file_read)(void* handle, uint64_t offset, void* buffer, uint32_t count) = nullptr;
    int32_t (*file_close)(void* handle) = nullptr;
    int32_t (*file_preload)(const char* path, v_allocator* allocator) = nullptr;
    void* (*async_read_begin)(const char* name, uint64_t offset, void* buffer, uint32_t count,
                              int32_t priority) = nullptr;
    void (*async_read_cancel)(void* request) = nullptr;
    void (*async_read_release)(void* request) = nullptr;
    bool (*async_read_poll)(void* request, uint8_t* succeeded) = nullptr;
    void* (*async_read_begin_default)(const char* name, void* buffer, uint32_t count, int32_t priority) = nullptr;
    bool (*memory_file_register)(const char* name, void* block, uint64_t size) = nullptr;
    void (*memory_file_unregister)(const char* name) = nullptr;
    void (*post_init)(v_mempool_base* allocator) = nullptr;
    void (*error_text)(const char* text) = nullptr;
    uint8_t stream_option = 0;
    int32_t voice_data_version = 1;
    uint8_t aux_sends_enabled = 1;
    void* window = nullptr;
    uint32_t kit_cpu_mask = 0;
};

// Optional callbacks taken before start-up.
struct audiolib_preinit_callbacks {
    void* (*async_read_begin_default)(const char* name, void* buffer, uint32_t count, int32_t priority) = nullptr;
    void (*async_read_release)(void* request) = nullptr;
    bool (*async_read_poll)(void* request, uint8_t* succeeded) = nullptr;
};

// ---- start-up and shutdown (main thread) ----

bool audiolib_preinit(const audiolib_preinit_callbacks* callbacks);
// 0, or -1 at the first failing step (nothing is undone: call
// audiolib_shutdown, which stops only what started).
int32_t audiolib_init(const audiolib_init_settings* settings);
void audiolib_shutdown();
// True once the kit's start-up has run.
bool audiolib_kit_init();
void audiolib_kit_term();

// Tests: set before audiolib_init, the two threads are not created; the test
// steps audiolib_main_pass and audiolib_callback_drain itself.
void audiolib_test_manual_threads(bool manual);
// One pass of the main audio thread: counter, tasks, global update.
void audiolib_main_pass();
// Takes and dispatches every queued callback record; how many.
uint32_t audiolib_callback_drain();
// Lets the main audio thread and the callback thread run: sleeps `ms`, or,
// when the main thread does not run, steps one pass of each itself.
void audiolib_wait_pass(uint32_t ms);
// The thread handles (THREAD_HANDLE_NONE when not running).
uint64_t audiolib_main_thread_handle();
uint64_t audiolib_callback_thread_handle();

// ---- library state ----

// The copied start-up record.
const audiolib_init_settings& audiolib_settings();
// The one critical section over sound objects and play nodes.
os_critical_section& audiolib_lock();
uint32_t audiolib_pass_counter();
inline bool audiolib_even_pass()
{
    return (audiolib_pass_counter() & 1u) == 0;
}
bool audiolib_initialised();
bool audiolib_kit_ready();
bool audiolib_shutting_down();
int32_t audiolib_output_channel_count();
uint32_t audiolib_2d_object_id();
uint32_t audiolib_external_source_cookie();
uint32_t audiolib_external_play_event();

// ---- global controls (any thread) ----

int32_t audiolib_set_state(uint32_t group, uint32_t state);
void audiolib_reset_voice_cooldowns();

// The global update (even passes, once the kit is ready).
void audiolib_update_globals();

// ---- kit calls of the frame ----

// Object record or null (global, through the parameter cache); 0, -302, -320.
int32_t audiolib_set_kit_rtpc(const void* object, uint32_t parameter, float value);
int32_t audiolib_kit_load_bank(audiolib_soundbank_data* bank);
int32_t audiolib_kit_unload_bank(audiolib_soundbank_data* bank);
// A kit pool over size + 8,192 bytes (2,048-aligned) of the allocator; -1.
int32_t audiolib_create_kit_pool(v_allocator* allocator, const char* name, uint32_t size);
int32_t audiolib_create_bank_pool(audiolib_soundbank_data* bank, uint32_t size);

// Memory hooks handed to the kit.
void* audiolib_alloc_hook(size_t size);
void audiolib_free_hook(void* block);
void* audiolib_virtual_alloc_hook(void* address, size_t size, uint32_t type, uint32_t protection);
void audiolib_virtual_free_hook(void* address, size_t size, uint32_t type);
