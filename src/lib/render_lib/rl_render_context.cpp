#include "lib/render_lib/rl_render_context.h"

#include <atomic>
#include <cassert>
#include <cstdint>

#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "platform/os/os.h"

namespace {

thread_local rl_state_manager* t_state_manager = nullptr;
thread_local bool t_initialized = false;

std::atomic<rl_state_manager*> g_immediate{nullptr};
std::atomic<uint64_t> g_main_thread{0};
os_critical_section g_render_context_lock;
bool g_swapped = false;  // valid only inside the lock

// Tells the primitive renderer, the shader library and the material library
// whether the thread now records (deferred) or draws on the immediate
// context.
void tell_users(bool deferred)
{
    rl_primitive_renderer_use_private_state(deferred);
    if (rl_shader_library* library = rl_shader_library::instance()) {
        rl_shader_library_use_private_state(library, deferred);
    }
    rl_material_library_use_private_state(deferred);
}

// A deferred copy of the immediate state manager, or null (the pool is
// empty: the thread then has no state manager).
rl_state_manager* deferred_copy(rl_state_manager* immediate)
{
    rl_state_manager* const copy = immediate->create_deferred_copy();
    if (copy != nullptr) {
        copy->set_deferred(1);
    }
    return copy;
}

}  // namespace

void rl_render_context_set_main_thread()
{
    g_main_thread.store(os_thread_current_id());
}

void rl_context_frame_update() {}

void rl_initialize_thread()
{
    rl_state_manager* immediate = g_immediate.load();
    if (immediate == nullptr) {
        immediate = rl_platform_get().create_state_manager();
        if (immediate != nullptr) {
            immediate->set_deferred(0);
        }
        g_immediate.store(immediate);
    }
    t_state_manager = immediate;
    if (rl_primitive_renderer* primitives = rl_primitive_renderer::instance()) {
        primitives->attach_thread();
    }
    if (rl_shader_library* library = rl_shader_library::instance()) {
        rl_shader_library_attach_thread(library);
    }
    rl_material_library_attach_thread();
    t_initialized = true;
}

void rl_shutdown_thread()
{
    if (rl_primitive_renderer* primitives = rl_primitive_renderer::instance()) {
        primitives->detach_thread();
    }
    if (rl_shader_library* library = rl_shader_library::instance()) {
        rl_shader_library_detach_thread(library);
    }
    rl_material_library_detach_thread();
    if (t_state_manager != nullptr && t_state_manager != g_immediate.load()) {
        t_state_manager->release();
    }
    t_state_manager = nullptr;
    t_initialized = false;
}

bool rl_thread_is_initialized()
{
    return t_initialized;
}

void rl_take_immediate_context()
{
    g_render_context_lock.enter();
    rl_state_manager* const immediate = g_immediate.load();
    if (t_state_manager != immediate) {
        g_swapped = true;
        if (t_state_manager != nullptr) {
            t_state_manager->release();
        }
        t_state_manager = immediate;
        tell_users(false);
    } else {
        g_swapped = false;
    }
    rl_platform_get().acquire_immediate_context();
}

void rl_release_immediate_context()
{
    rl_state_manager* const immediate = g_immediate.load();
    if (g_swapped && immediate != nullptr && t_state_manager == immediate) {
        t_state_manager = deferred_copy(immediate);
        tell_users(true);
    }
    rl_platform_get().release_immediate_context();
    g_render_context_lock.leave();
}

void rl_set_thread_deferred(bool on)
{
    assert((g_main_thread.load() == 0 || g_main_thread.load() == os_thread_current_id()) &&
           "rl_set_thread_deferred runs on the main thread only");
    rl_state_manager* const immediate = g_immediate.load();
    if (!t_initialized || immediate == nullptr) {
        return;
    }
    if (on) {
        if (t_state_manager != immediate) {
            return;
        }
        t_state_manager = deferred_copy(immediate);
    } else {
        if (t_state_manager == immediate) {
            return;
        }
        if (t_state_manager != nullptr) {
            t_state_manager->release();
        }
        t_state_manager = immediate;
    }
    tell_users(on);
}

bool rl_thread_has_deferred_context()
{
    return t_state_manager != g_immediate.load();
}

rl_state_manager* rl_get_state_manager()
{
    return t_state_manager;
}

rl_state_manager* rl_get_immediate_state_manager()
{
    return g_immediate.load();
}

void rl_release_immediate_state_manager()
{
    rl_state_manager* const immediate = g_immediate.exchange(nullptr);
    if (t_state_manager == immediate) {
        t_state_manager = nullptr;
    }
    if (immediate != nullptr) {
        immediate->release();
    }
}
