#include "lib/render_lib/rl_base_object.h"

#include <memory>

#include "lib/render_lib/rl_memory.h"
#include "platform/os/os.h"

namespace {

struct tracked_singleton {
    rl_base_object* object;
    rl_singleton_base* singleton;
};

// More than the renderer ever has at once: the start-up's singletons and
// those made on demand.
constexpr int k_max_singletons = 32;

os_critical_section g_singleton_lock;
tracked_singleton g_singletons[k_max_singletons];
int g_singleton_count = 0;

}  // namespace

void rl_destroy_and_free(rl_base_object* object)
{
    if (object == nullptr) {
        return;
    }
    // The most derived object's address is what the allocator handed out.
    void* const memory = dynamic_cast<void*>(object);
    std::destroy_at(object);
    rl_free(memory);
}

rl_singleton_base::~rl_singleton_base()
{
    os_critical_section_scope hold(g_singleton_lock);
    for (int i = g_singleton_count - 1; i >= 0; --i) {
        if (g_singletons[i].singleton == this) {
            for (int j = i + 1; j < g_singleton_count; ++j) {
                g_singletons[j - 1] = g_singletons[j];
            }
            --g_singleton_count;
            return;
        }
    }
}

void rl_singleton_track(rl_base_object* object, rl_singleton_base* singleton)
{
    os_critical_section_scope hold(g_singleton_lock);
    if (g_singleton_count < k_max_singletons) {
        g_singletons[g_singleton_count++] = {object, singleton};
    }
}

void rl_singletons_release_all()
{
    for (;;) {
        rl_base_object* last = nullptr;
        {
            os_critical_section_scope hold(g_singleton_lock);
            if (g_singleton_count == 0) {
                return;
            }
            last = g_singletons[g_singleton_count - 1].object;
        }
        // The singleton's destructor untracks it; the lock is not held
        // across the release, which may release further objects.
        last->release();
        os_critical_section_scope hold(g_singleton_lock);
        if (g_singleton_count > 0 && g_singletons[g_singleton_count - 1].object == last) {
            --g_singleton_count;  // a release that did not destroy: forget it all the same
        }
    }
}
