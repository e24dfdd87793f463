// The audio library on the recorder backend, in a fresh content folder, with
// its threads stepped by the test on a fake game clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/audio/audio_recorder.h"
#include "support/content_dir.h"

namespace audiolib_test {

inline void* file_open(const char* path)
{
    return cfile_open(path, "rb");
}
inline int64_t file_length(void* handle)
{
    return handle != nullptr ? static_cast<int64_t>(cfile_length(static_cast<cfile_handle*>(handle))) : -1;
}
inline int64_t file_read(void* handle, uint64_t offset, void* buffer, uint32_t count)
{
    auto* file = static_cast<cfile_handle*>(handle);
    if (file == nullptr || !cfile_seek(file, static_cast<int64_t>(offset), 0)) {
        return -4;
    }
    const uint64_t got = cfile_read(buffer, count, file);
    return got == count ? static_cast<int64_t>(got) : -4;
}
inline int32_t file_close(void* handle)
{
    cfile_close(static_cast<cfile_handle*>(handle));
    return 0;
}
inline void* async_begin(const char*, uint64_t, void*, uint32_t, int32_t)
{
    return nullptr;
}
inline void async_cancel(void*) {}
inline void async_release(void*) {}
inline bool async_poll(void*, uint8_t* succeeded)
{
    *succeeded = 0;
    return true;
}

}  // namespace audiolib_test

class audiolib_fixture : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        xml_table_set_pool_manager(common_page_pool());
        ASSERT_TRUE(audio_select_backend(audio_backend::recorder));
        audio_recorder_reset();
        audiolib_test_manual_threads(true);
        clocks_set_state({1000, 1000, 1, 0, 0.0f, 0, 0});
        allocator = std::make_unique<fixed_mempool<(4u << 20)>>("audio test", 16);
        settings.allocator = allocator.get();
        settings.file_open = audiolib_test::file_open;
        settings.file_length = audiolib_test::file_length;
        settings.file_read = audiolib_test::file_read;
        settings.file_close = audiolib_test::file_close;
        settings.async_read_begin = audiolib_test::async_begin;
        settings.async_read_cancel = audiolib_test::async_cancel;
        settings.async_read_release = audiolib_test::async_release;
        settings.async_read_poll = audiolib_test::async_poll;
    }

    void TearDown() override
    {
        audiolib_shutdown();
        xml_table_set_pool_manager(nullptr);
        content_dir_test::TearDown();
    }

    // Starts the library on the recorder and forgets the start-up's calls.
    void start()
    {
        ASSERT_EQ(audiolib_init(&settings), 0);
        audio_recorder_clear_log();
    }

    // One pass of the main audio thread and a drain of the callback queue.
    void pass()
    {
        audiolib_main_pass();
        audiolib_callback_drain();
    }
    // Runs passes until the next even one has run.
    void even_pass()
    {
        pass();
        if (!audiolib_even_pass()) {
            pass();
        }
    }

    // The kit calls logged since the last call, and forgets them.
    std::string take_log()
    {
        std::string log = audio_recorder_log();
        audio_recorder_clear_log();
        return log;
    }

    static bool has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

    audiolib_init_settings settings;
    std::unique_ptr<fixed_mempool<(4u << 20)>> allocator;
};
