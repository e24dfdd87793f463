// The physics tests run on a real physics world over a real object world:
// each case creates both and tears both down. World creation turns
// flush-to-zero on for the thread; the fixture puts the control word back
// so the other cases' arithmetic is not affected.
#pragma once

#include <xmmintrin.h>

#include <vector>

#include "game/camera/camera.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/objects/object_test_world.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics_fixture.h"

namespace physics_test {

class physics_fixture : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        object_test::world_fixture::SetUp();
        saved_csr = _mm_getcsr();
        frame_timer_reset();
        multi_core_stop();
        camera_state.position = vector3{0.0f, 0.0f, 0.0f};
        havok_world_create();
        physics_reset();
    }

    void TearDown() override
    {
        for (const havok_body_handle body : bodies) {
            havok_body_destroy(body);
        }
        physics_clear();
        havok_world_destroy();
        _mm_setcsr(saved_csr);
        object_test::world_fixture::TearDown();
    }

    // A box body by handle, kept for the teardown, with a solid box's
    // inertia (the creation's own box rule keeps two axes at 0.001, which
    // makes stacks tumble).
    havok_body_handle box(const vector3& centre, const vector3& size, uint32_t filter, bool fixed,
                          object_handle owner = OBJECT_HANDLE_NONE)
    {
        havok_body_desc desc;
        desc.shape_kind = HAVOK_SHAPE_BOX;
        desc.position = centre;
        desc.box_size = size;
        desc.filter_info = filter;
        desc.owner = owner;
        desc.flags = (fixed ? HAVOK_BODY_FLAG_FIXED : 0) | HAVOK_BODY_FLAG_INERTIA_GIVEN;
        const float m = desc.mass / 12.0f;
        desc.inertia = matrix33{{m * (size.y * size.y + size.z * size.z), 0.0f, 0.0f},
                                {0.0f, m * (size.x * size.x + size.z * size.z), 0.0f},
                                {0.0f, 0.0f, m * (size.x * size.x + size.y * size.y)}};
        const havok_body_handle body = havok_body_create(&desc);
        EXPECT_NE(body, HAVOK_BODY_NONE);
        bodies.push_back(body);
        return body;
    }

    // Steps the world `n` passes at a fixed rate.
    void step(int n, float rate = 60.0f)
    {
        for (int i = 0; i < n; ++i) {
            frame_timer_update(false, 0.0f, rate, 0);
            havok_world_step();
        }
    }

    unsigned saved_csr = 0;
    std::vector<havok_body_handle> bodies;
};

}  // namespace physics_test
