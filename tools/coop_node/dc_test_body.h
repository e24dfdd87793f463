// The test registration type of the replication engine: rigid bodies of a
// small table, keyed by their handle (1..DC_TEST_BODY_COUNT), replicated as
// the game's movers are (the same 60-byte state, blocks, fields, priorities
// and compressor ladders). Linked by the headless node, the tests, the
// benchmark and the fuzz targets; never by the game. Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/delta_compression/dc_registration.h"

constexpr uint32_t DC_TEST_BODY_COUNT = 128;
constexpr uint8_t DC_TEST_BODY_TYPE_ID = 15;  // no built type uses it in these programs

// The replicated state (60 bytes).
struct dc_test_body_state {
    vector3 position;
    quaternion orientation;
    vector3 linear_velocity;
    vector3 angular_velocity;
    uint8_t flags;  // bit 0 hidden, bit 1 dislodged
    uint8_t pad[3];
    uint32_t hit_points;
};
static_assert(sizeof(dc_test_body_state) == 60);

// Blocks.
constexpr uint32_t DC_TEST_BLOCK_POSITION = 0x01;
constexpr uint32_t DC_TEST_BLOCK_ORIENTATION = 0x02;
constexpr uint32_t DC_TEST_BLOCK_LINEAR = 0x04;
constexpr uint32_t DC_TEST_BLOCK_ANGULAR = 0x08;
constexpr uint32_t DC_TEST_BLOCK_FLAGS = 0x10;
constexpr uint32_t DC_TEST_BLOCK_HIT_POINTS = 0x20;

class dc_test_body final : public dc_type_registration {
public:
    uint32_t get_state_size(const dc_master_object* entry) override;
    void init_default_state(uint8_t* buffer, dc_object_state* state) override;
    void capture_state(uint8_t* buffer, dc_object_state* state) override;
    void apply_state(dc_object_state* state, uint32_t time_ms) override;
    void write_create(multi_packet* message, dc_master_object* entry) override;
    void attach(dc_master_object* entry) override;
    void detach(dc_master_object* entry) override;
    bool read_create(multi_packet* message, dc_master_object* entry) override;
    void release_remote(dc_master_object* entry) override;
    bool get_facing_position(dc_update_candidate* candidate, vector3* out) override;
    bool get_distance_position(dc_update_candidate* candidate, vector3* out) override;
    int32_t on_owner_left(dc_master_object* entry, multi_connection* leaving, uint8_t* out_index) override;
    // Refuses every take while refusing_takes is set (tests of forced takes).
    bool accept_take(dc_master_object* entry) override;
    bool refusing_takes = false;
    void interpolate(uint8_t* buffer, uint32_t mask, const uint8_t* older, const uint8_t* newer,
                     float fraction) override;
};

// The one registration object (configured by dc_test_body_register).
dc_test_body& dc_test_body_registration();
// Configures the blocks, fields and ladders and registers under the id;
// false when the registry refuses it.
bool dc_test_body_register(uint8_t type_id = DC_TEST_BODY_TYPE_ID);
void dc_test_body_unregister();

// How far a reader's rebuild of a body may lie from the body's true state at
// the baseline's time, from the ladders' change thresholds and quantiser
// steps: position and velocities as vector lengths, the orientation as the
// angle between the two rotations in radians.
struct dc_test_body_bounds {
    float position;
    float orientation;
    float linear;
    float angular;
};
dc_test_body_bounds dc_test_body_error_bounds();

// The body table. A body exists when its slot is in use; handle 0 and
// handles past the table name nothing.
struct dc_test_body_slot {
    bool in_use;
    dc_test_body_state state;
};
dc_test_body_slot* dc_test_body_find(uint64_t handle);
// Puts a body in the slot of the handle (1..DC_TEST_BODY_COUNT); null for
// another handle.
dc_test_body_slot* dc_test_body_place(uint64_t handle, const dc_test_body_state& state);
void dc_test_body_clear_all();
