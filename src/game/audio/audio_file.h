// The game's file layer as the audio library calls it: files through the
// core file layer, asynchronous reads through the I/O devices.
#pragma once

#include <cstdint>

class v_allocator;
struct audiolib_init_settings;

void* audio_file_open(const char* path);
// -1 for a null handle.
int64_t audio_file_length(void* handle);
// Bytes read, or -4 (-1 for a null handle or buffer). A read that passes the
// end zero-fills the buffer, reads what remains and answers -4.
int64_t audio_file_read(void* handle, uint64_t offset, void* buffer, uint32_t count);
int32_t audio_file_close(void* handle);
// For now no memory file table: nothing is preloaded (0).
int32_t audio_file_preload(const char* path, v_allocator* allocator);
bool audio_memory_file_register(const char* name, void* block, uint64_t size);
void audio_memory_file_unregister(const char* name);

void* audio_async_read_begin(const char* name, uint64_t offset, void* buffer, uint32_t count, int32_t priority);
void* audio_async_read_begin_default(const char* name, void* buffer, uint32_t count, int32_t priority);
// True when finished, with whether it succeeded.
bool audio_async_read_poll(void* request, uint8_t* succeeded);
void audio_async_read_release(void* request);
void audio_async_read_cancel(void* request);
// The priority class of a priority value (only the default rule for now).
uint16_t audio_async_priority_class(int32_t value);

// Hands every call above to the library's start-up record.
void audio_file_layer_fill(audiolib_init_settings* settings);
