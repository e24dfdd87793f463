// The contact code allocates nothing: the thread's allocation hook counts
// every plain `new` while the game's listener callbacks, the processing
// after the step and the handlers it dispatches run, over 100 passes of a
// pile of 200 boxes of tracked objects falling onto a floor.
#include <gtest/gtest.h>

#include <cstring>

#include "game/objects/general_movers.h"
#include "game/physics/collision_events.h"
#include "game/physics/physics_trace.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

long g_allocations = 0;
long g_callbacks = 0;
long g_processed = 0;

// Counts every global allocation of the thread while set; the blocks come
// from the heap as usual.
void* counting_hook(size_t size, size_t alignment)
{
    ++g_allocations;
    return heap_alloc_locked(size, alignment);
}

void set_counting(bool on)
{
    thread_data().alloc_hook = on ? counting_hook : nullptr;
}

// Around the game's listener in the world's list: on before it, off after.
struct probe final : hkpContactListener {
    explicit probe(bool on) : turns_on(on) {}
    void contact_point_callback(hkpContactPointEvent&) override { flip(); }
    void collision_added_callback(const hkpCollisionEvent&) override { flip(); }
    void collision_removed_callback(const hkpCollisionEvent&) override { flip(); }
    void flip()
    {
        set_counting(turns_on);
        g_callbacks += turns_on ? 1 : 0;
    }
    bool turns_on;
};

// The processing after the step runs between these two names of the pass.
void count_processing(const char* name)
{
    if (std::strcmp(name, "collision_events_process") == 0) {
        set_counting(true);
        ++g_processed;
    } else if (std::strcmp(name, "havok_body_process_shape_changes") == 0) {
        set_counting(false);
    }
}

class contact_allocations : public physics_fixture {};

TEST_F(contact_allocations, listener_processing_and_dispatch_allocate_nothing)
{
    contact_partner_pool_reset();
    box({0, -0.5f, 0}, {40, 1, 40}, 1, true);
    for (int i = 0; i < 200; ++i) {
        auto* const owner = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
        ASSERT_NE(owner, nullptr);
        static_cast<ebn_object*>(owner)->flags |= OBJECT_FLAG_CONTACT_TRACKING;
        const float x = static_cast<float>(i % 5) * 1.05f;
        const float z = static_cast<float>((i / 5) % 5) * 1.05f;
        const float y = 0.6f + static_cast<float>(i / 25) * 1.2f;
        box({x, y, z}, {1, 1, 1}, 37, false, owner->handle);
    }
    hkpWorld* const layer = physics_world();
    probe on(true);
    probe off(false);
    layer->remove_contact_listener(&g_havok_world->listener);
    layer->add_contact_listener(&on);
    layer->add_contact_listener(&g_havok_world->listener);
    layer->add_contact_listener(&off);
    physics_trace_set(count_processing);
    step(100);
    physics_trace_set(nullptr);
    set_counting(false);
    layer->remove_contact_listener(&on);
    layer->remove_contact_listener(&off);
    EXPECT_GT(g_callbacks, 200);
    EXPECT_EQ(g_processed, 100);
    // The bottom boxes stand on the floor, which their lists show.
    const object_handle first_box = havok_body_get_object(havok_body_get(bodies[1]));
    EXPECT_TRUE(object_has_world_contact(physical_object_from_handle(first_box, false)));
    EXPECT_EQ(g_allocations, 0);
}

}  // namespace
