// Shared by the field-decoding fuzz target and its seed program: the test
// body type registered once, and the base states a seed's first byte picks.
#pragma once

#include <cstdint>
#include <vector>

#include "coop_node/dc_test_body.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"

namespace dc_fields_fuzz {

constexpr uint32_t BASE_COUNT = 3;

inline dc_test_body& registered_type()
{
    static std::vector<uint8_t> block(DC_ENGINE_POOL_BYTES);
    static mempool pool{block.data(), block.size(), "dc fields fuzz", 16, 0};
    static const bool ready = dc_register_all_types(&pool) && dc_test_body_register();
    (void)ready;
    return dc_test_body_registration();
}

// 0: the default state; 1: a body in motion; 2: far out, tumbling, hidden.
inline dc_test_body_state base_state(uint32_t which)
{
    dc_test_body_state s{};
    registered_type().init_default_state(reinterpret_cast<uint8_t*>(&s), nullptr);
    if (which % BASE_COUNT == 1) {
        s.position = {12.0f, 1.5f, -40.0f};
        quaternion_from_axis_angle(&s.orientation, vector3{0.0f, 1.0f, 0.0f}, 1.1f);
        s.linear_velocity = {3.0f, 0.0f, 1.0f};
        s.hit_points = 40;
    } else if (which % BASE_COUNT == 2) {
        s.position = {-900.0f, 55.0f, 1200.0f};
        quaternion_from_axis_angle(&s.orientation, vector3{0.6f, 0.0f, 0.8f}, 2.5f);
        s.angular_velocity = {1.5f, -1.0f, 0.5f};
        s.flags = 3;
        s.hit_points = 0;
    }
    return s;
}

}  // namespace dc_fields_fuzz
