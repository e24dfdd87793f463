#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "platform/os/os.h"

namespace {

int32_t free_state_managers()
{
    int32_t free = 0;
    const rl_factory_registration& r = rl_generic_state_manager::registration();
    for (void* object = r.free_list; object != nullptr; object = *static_cast<void**>(object)) {
        ++free;
    }
    return free;
}

// Whether the primitive renderer, the shader library and the material
// library hold the calling thread on their shared state (immediate) or on a
// private one (deferred).
enum class users { shared, private_state };

users primitive_state()
{
    rl_primitive_renderer* const p = rl_primitive_renderer::instance();
    return p->states.current() == p->states.shared() ? users::shared : users::private_state;
}

void expect_users(users expected)
{
    rl_shader_library* const library = rl_shader_library::instance();
    EXPECT_EQ(primitive_state(), expected);
    EXPECT_EQ(library->states.current() == library->states.shared(), expected == users::shared);
    EXPECT_EQ(rl_material_library_thread_state() == rl_material_library_shared_state(), expected == users::shared);
    EXPECT_NE(rl_material_library_thread_state(), nullptr);
}

class render_context : public ::testing::Test {
protected:
    rl_test_renderer renderer;
};

TEST_F(render_context, taking_the_context_on_the_immediate_manager_changes_nothing)
{
    rl_state_manager* const immediate = rl_get_immediate_state_manager();
    ASSERT_EQ(rl_get_state_manager(), immediate);
    const int32_t free = free_state_managers();
    rl_take_immediate_context();
    EXPECT_EQ(rl_get_state_manager(), immediate);
    rl_release_immediate_context();
    EXPECT_EQ(rl_get_state_manager(), immediate);
    EXPECT_EQ(free_state_managers(), free);
    EXPECT_FALSE(rl_thread_has_deferred_context());
    expect_users(users::shared);
}

TEST_F(render_context, a_deferred_manager_is_released_on_take_and_copied_again_at_release)
{
    rl_state_manager* const immediate = rl_get_immediate_state_manager();
    rl_set_thread_deferred(true);
    rl_state_manager* const deferred = rl_get_state_manager();
    ASSERT_NE(deferred, immediate);
    EXPECT_EQ(deferred->deferred, 1);
    expect_users(users::private_state);
    const int32_t free = free_state_managers();

    rl_take_immediate_context();
    EXPECT_EQ(rl_get_state_manager(), immediate);
    EXPECT_EQ(free_state_managers(), free + 1);
    expect_users(users::shared);

    rl_release_immediate_context();
    EXPECT_NE(rl_get_state_manager(), immediate);
    EXPECT_EQ(rl_get_state_manager()->deferred, 1);
    EXPECT_EQ(free_state_managers(), free);
    EXPECT_TRUE(rl_thread_has_deferred_context());
    expect_users(users::private_state);
    rl_set_thread_deferred(false);
}

TEST_F(render_context, setting_the_same_mode_again_changes_nothing)
{
    rl_set_thread_deferred(false);
    EXPECT_EQ(rl_get_state_manager(), rl_get_immediate_state_manager());
    expect_users(users::shared);

    rl_set_thread_deferred(true);
    rl_state_manager* const deferred = rl_get_state_manager();
    rl_primitive_renderer_state* const state = rl_primitive_renderer_thread_state();
    rl_set_thread_deferred(true);
    EXPECT_EQ(rl_get_state_manager(), deferred);
    EXPECT_EQ(rl_primitive_renderer_thread_state(), state);

    rl_set_thread_deferred(false);
    EXPECT_EQ(rl_get_state_manager(), rl_get_immediate_state_manager());
    expect_users(users::shared);
}

TEST_F(render_context, a_deferred_copy_continues_from_the_immediate_state)
{
    rl_state_manager* const immediate = rl_get_immediate_state_manager();
    immediate->set_viewport({10, 20, 330, 260});
    matrix43 t = rl_identity_transform;
    t.pos = {1.0f, 2.0f, 3.0f};
    rl_state_manager_set_object_transform(immediate, t);
    rl_state_manager_push_transform(immediate, t);
    matrix44 view = rl_matrix44_identity;
    view.row[3] = _mm_set_ps(1.0f, 7.0f, 8.0f, 9.0f);
    immediate->set_camera(view, rl_matrix44_identity);
    rl_state_manager_apply_state_data(immediate, [] {
        rl_state_list list;
        rl_state_list_add(&list, RL_RS_CULL_MODE, 1);
        return list;
    }());

    rl_set_thread_deferred(true);
    rl_state_manager* const copy = rl_get_state_manager();
    ASSERT_NE(copy, immediate);
    const rl_rect viewport = rl_state_manager_get_viewport_rect(copy);
    EXPECT_EQ(viewport.x0, 10);
    EXPECT_EQ(viewport.y1, 260);
    EXPECT_EQ(copy->transform_top, 1);
    EXPECT_EQ(rl_state_manager_get_transform(copy).pos.z, 6.0f);
    EXPECT_EQ(std::memcmp(&copy->view, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&copy->view_projection, &immediate->view_projection, sizeof view), 0);
    EXPECT_EQ(rl_state_manager_get_render_state(copy, RL_RS_CULL_MODE), 1u);
    EXPECT_NE(copy->state_data, immediate->state_data);
    rl_set_thread_deferred(false);
}

TEST_F(render_context, an_empty_pool_leaves_the_thread_without_a_state_manager)
{
    rl_set_thread_deferred(true);
    rl_take_immediate_context();
    // Someone else holds the pool's second manager while the context is
    // given back: the fresh copy cannot be made.
    rl_generic_state_manager* const other = rl_generic_state_manager_create();
    ASSERT_NE(other, nullptr);
    const uint32_t overflows = rl_renderer_overflow_count();
    rl_release_immediate_context();
    EXPECT_EQ(rl_get_state_manager(), nullptr);
    EXPECT_EQ(rl_renderer_overflow_count(), overflows + 1);
    EXPECT_EQ(rl_get_immediate_state_manager()->create_deferred_copy(), nullptr);
    EXPECT_EQ(rl_renderer_overflow_count(), overflows + 2);

    // Everything that needs a state manager does nothing.
    rl_reset_frame_states();
    rl_renderer::instance()->begin_full_mode();
    rl_renderer::instance()->set_shadow_map_size(1024);
    EXPECT_EQ(rl_renderer::instance()->get_shadow_map_size(), 0);

    other->release();
    rl_set_thread_deferred(false);
    EXPECT_EQ(rl_get_state_manager(), rl_get_immediate_state_manager());
}

// A render thread draws each frame between take and release while the main
// thread builds the next one on its deferred state manager, as the game
// hands frames over.
TEST_F(render_context, a_render_thread_and_the_main_thread_hand_frames_over)
{
    constexpr int k_frames = 20;
    os_critical_section lock;
    os_event to_render{false, false};  // auto-reset: the render thread waits on it
    os_event to_main{false, false};    // auto-reset: the main thread waits on it
    int handed = 0;
    int drawn = 0;
    bool render_thread_ready = false;

    std::thread render_thread([&] {
        rl_initialize_thread();
        {
            os_critical_section_scope hold(lock);
            render_thread_ready = true;
        }
        to_main.set();
        for (int frame = 1; frame <= k_frames; ++frame) {
            {
                os_critical_section_scope hold(lock);
                os_wait_until(lock, to_render, [&] { return handed >= frame; });
            }
            rl_take_immediate_context();
            rl_state_manager* const manager = rl_get_state_manager();
            EXPECT_EQ(manager, rl_get_immediate_state_manager());
            manager->set_viewport({0, 0, 1280, 720});
            rl_reset_frame_states();
            rl_release_immediate_context();
            {
                os_critical_section_scope hold(lock);
                drawn = frame;
            }
            to_main.set();
        }
        rl_shutdown_thread();
    });

    {
        os_critical_section_scope hold(lock);
        os_wait_until(lock, to_main, [&] { return render_thread_ready; });
    }
    for (int frame = 1; frame <= k_frames; ++frame) {
        {
            os_critical_section_scope hold(lock);
            os_wait_until(lock, to_main, [&] { return drawn == frame - 1; });
        }
        rl_scene_ops_flush();
        rl_set_thread_deferred(false);
        rl_state_manager* const immediate = rl_get_state_manager();
        EXPECT_EQ(immediate, rl_get_immediate_state_manager());
        const float tint[4] = {1.0f, 0.5f, 0.5f, 1.0f};
        rl_state_manager_set_tint_color(immediate, tint);
        rl_set_thread_deferred(true);
        rl_state_manager* const deferred = rl_get_state_manager();
        ASSERT_NE(deferred, nullptr);
        deferred->set_scissor_rect({0, 0, frame, frame});
        rl_scene_ops_begin_deferral();
        {
            os_critical_section_scope hold(lock);
            handed = frame;
        }
        to_render.set();
    }
    render_thread.join();
    rl_scene_ops_flush();
    rl_set_thread_deferred(false);
    EXPECT_EQ(drawn, k_frames);
}

}  // namespace
