#include "lib/render_lib/rl_memory.h"

#include "lib/jolib/util/memory/allocator.h"
#include "platform/os/os.h"

namespace {

// The renderer lock: every call into the renderer allocator holds it.
os_critical_section g_renderer_lock;
rl_init_settings g_memory_settings;

}  // namespace

void rl_memory_set_settings(const rl_init_settings& settings)
{
    os_critical_section_scope hold(g_renderer_lock);
    g_memory_settings = settings;
}

void rl_memory_clear_settings()
{
    os_critical_section_scope hold(g_renderer_lock);
    g_memory_settings = rl_init_settings{};
}

const rl_init_settings& rl_get_settings()
{
    return g_memory_settings;
}

void* rl_alloc(uint64_t size)
{
    return rl_alloc_aligned(size, 0);
}

void* rl_alloc_aligned(uint64_t size, uint64_t alignment)
{
    os_critical_section_scope hold(g_renderer_lock);
    if (g_memory_settings.allocator == nullptr) {
        return nullptr;
    }
    return g_memory_settings.allocator->alloc(size, alignment, __FILE__, __LINE__);
}

void* rl_realloc(void* pointer, uint64_t size, uint64_t alignment)
{
    os_critical_section_scope hold(g_renderer_lock);
    if (g_memory_settings.allocator == nullptr) {
        return nullptr;
    }
    return g_memory_settings.allocator->resize_last(pointer, size, alignment);
}

void rl_free(void* pointer)
{
    if (pointer == nullptr) {
        return;
    }
    os_critical_section_scope hold(g_renderer_lock);
    if (g_memory_settings.allocator != nullptr && g_memory_settings.allocator->supports_free()) {
        g_memory_settings.allocator->free(pointer, __FILE__, __LINE__);
    }
}

v_allocator* rl_get_instance_data_allocator()
{
    return g_memory_settings.instance_data_allocator;
}

void rl_profile_begin(const char* phase)
{
    if (g_memory_settings.profile_begin != nullptr) {
        g_memory_settings.profile_begin(phase);
    }
}

void rl_profile_end()
{
    if (g_memory_settings.profile_end != nullptr) {
        g_memory_settings.profile_end();
    }
}
