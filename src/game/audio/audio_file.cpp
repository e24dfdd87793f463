#include "game/audio/audio_file.h"

#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"

namespace {

io_request* submit(const char* name, uint64_t offset, void* buffer, uint32_t count, int32_t priority)
{
    if (name == nullptr || buffer == nullptr) {
        return nullptr;
    }
    file_request request;
    file_request_init(&request);
    request.name = name;
    request.offset = offset;
    request.size = count;
    request.destination = buffer;
    request.priority = audio_async_priority_class(priority);
    return file_request_submit(&request, false);
}

}  // namespace

void* audio_file_open(const char* path)
{
    return path != nullptr ? cfile_open(path, "rb") : nullptr;
}

int64_t audio_file_length(void* handle)
{
    return handle != nullptr ? static_cast<int64_t>(cfile_length(static_cast<cfile_handle*>(handle))) : -1;
}

int64_t audio_file_read(void* handle, uint64_t offset, void* buffer, uint32_t count)
{
    if (handle == nullptr || buffer == nullptr) {
        return -1;
    }
    auto* file = static_cast<cfile_handle*>(handle);
    if (!cfile_seek(file, static_cast<int64_t>(offset), 0)) {
        return count == 0 ? 0 : -4;
    }
    uint64_t wanted = count;
    const uint64_t length = cfile_length(file);
    if (offset + wanted > length) {
        std::memset(buffer, 0, count);
        wanted = offset < length ? length - offset : 0;
    }
    const uint64_t got = wanted > 0 ? cfile_read(buffer, wanted, file) : 0;
    return got == count ? static_cast<int64_t>(got) : -4;
}

int32_t audio_file_close(void* handle)
{
    if (handle != nullptr) {
        cfile_close(static_cast<cfile_handle*>(handle));
    }
    return 0;
}

int32_t audio_file_preload(const char*, v_allocator*)
{
    return 0;
}

bool audio_memory_file_register(const char*, void*, uint64_t)
{
    return false;
}

void audio_memory_file_unregister(const char*) {}

uint16_t audio_async_priority_class(int32_t value)
{
    const int32_t tenth = value / 10;
    return static_cast<uint16_t>(tenth <= 10 ? tenth + 54 : 64);
}

void* audio_async_read_begin(const char* name, uint64_t offset, void* buffer, uint32_t count, int32_t priority)
{
    return submit(name, offset, buffer, count, priority);
}

void* audio_async_read_begin_default(const char* name, void* buffer, uint32_t count, int32_t priority)
{
    return submit(name, 0, buffer, count, priority);
}

bool audio_async_read_poll(void* request, uint8_t* succeeded)
{
    *succeeded = 0;
    if (request == nullptr) {
        return true;
    }
    const int32_t status = io_request_status(static_cast<io_request*>(request));
    if (status == IO_STATUS_QUEUED || status == IO_STATUS_READING) {
        return false;
    }
    *succeeded = status == IO_STATUS_DONE ? 1 : 0;
    return true;
}

void audio_async_read_release(void* request)
{
    if (request != nullptr) {
        io_request_release(static_cast<io_request*>(request), 0);
    }
}

void audio_async_read_cancel(void* request)
{
    if (request != nullptr) {
        io_request_cancel(static_cast<io_request*>(request));
    }
}

void audio_file_layer_fill(audiolib_init_settings* settings)
{
    settings->file_open = audio_file_open;
    settings->file_length = audio_file_length;
    settings->file_read = audio_file_read;
    settings->file_close = audio_file_close;
    settings->file_preload = audio_file_preload;
    settings->async_read_begin = audio_async_read_begin;
    settings->async_read_begin_default = audio_async_read_begin_default;
    settings->async_read_cancel = audio_async_read_cancel;
    settings->async_read_release = audio_async_read_release;
    settings->async_read_poll = audio_async_read_poll;
    settings->memory_file_register = audio_memory_file_register;
    settings->memory_file_unregister = audio_memory_file_unregister;
}
