#include "lib/jolib/util/start/jolib.h"

#include <atomic>
#include <cstring>

#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/time/os_timer.h"

namespace {

constexpr jolib_settings make_defaults()
{
    jolib_settings s{};
    s.string_table_text_capacity = 512'000;
    s.font_capacity = 6;
    s.font_alias_capacity = 6;
    s.file_records = 128;
    s.flags = 0;
    return s;
}

// Written by jolib_init on the main thread before any other thread exists;
// read-only afterwards.
constinit jolib_settings g_settings = make_defaults();
constinit const char* g_name = "";
constinit v_allocator* g_allocator = nullptr;
constinit bool g_initialised = false;
constinit std::atomic<v_allocator*> g_default_pool{nullptr};

}  // namespace

void jolib_settings_default(jolib_settings* settings)
{
    if (settings) {
        *settings = make_defaults();
    }
}

bool jolib_init(const char* name, v_allocator* allocator, bool start_file_system, const jolib_settings* settings,
                thread_hook thread_start, thread_hook thread_end, void* file_system_arg)
{
    if (g_initialised) {
        return true;
    }
    if (!allocator) {
        return false;
    }
    if (settings) {
        g_settings = *settings;
    }

    g_allocator = allocator;
    const char* const source = name ? name : "";
    const size_t length = std::strlen(source);
    auto* const copy = static_cast<char*>(allocator->alloc(length + 1, 1, __FILE__, __LINE__));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, source, length + 1);
    g_name = copy;

    os_timer_init();
    rand_seed(0);
    thread_table_init(thread_start, thread_end);

    if (start_file_system) {
        // FILE SYSTEM START: the file layer is not part of the library yet,
        // so a request to start it cannot succeed. Call its start here with
        // file_system_arg once it exists.
        (void)file_system_arg;
        return false;
    }
    g_initialised = true;
    return true;
}

const jolib_settings& jolib_get_settings()
{
    return g_settings;
}

const char* jolib_name()
{
    return g_name;
}

void jolib_set_default_pool(v_allocator* allocator)
{
    g_default_pool.store(allocator, std::memory_order_release);
}

v_allocator* jolib_default_pool()
{
    return g_default_pool.load(std::memory_order_acquire);
}
