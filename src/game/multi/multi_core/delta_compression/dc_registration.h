// Replication types: one registration object per kind of replicated object,
// under a type id 0..15. A registration describes the replicated state as a
// fixed-size byte buffer cut into blocks (bit i of a 16-bit mask names block
// i), the fields that travel in delta updates (a block, an offset, a base
// priority and up to four compressors), and the operations through which
// the engine captures, applies, creates and hands over objects of its kind.
// Registrations are static objects configured once at start-up and then
// only read; the registry does not own them. Main thread only.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "lib/jolib/util/math/math_types.h"

class dc_compressor;
class v_allocator;
struct dc_master_object;
struct dc_object_state;
struct dc_update_candidate;
struct multi_connection;
struct multi_packet;

constexpr uint32_t DC_TYPE_COUNT = 16;
constexpr uint32_t DC_MAX_BLOCKS = 16;
constexpr uint32_t DC_MAX_FIELDS = 16;
constexpr uint32_t DC_MAX_COMPRESSORS = 4;
constexpr uint8_t DC_NO_FIXED_COMPRESSOR = 255;
constexpr int32_t DC_BASELINE_LIMIT = 16;

// Priority flags.
constexpr uint8_t DC_PRIORITY_DISTANCE = 1;
constexpr uint8_t DC_PRIORITY_FACING = 2;
constexpr uint8_t DC_PRIORITY_STARVATION = 4;

// What on_owner_left decides for an object whose controller left.
enum dc_owner_left_action : int32_t {
    DC_OWNER_LEFT_RELEASE = 0,
    DC_OWNER_LEFT_TAKE = 1,
    DC_OWNER_LEFT_HAND_TO = 2,  // to the connection index written out
    DC_OWNER_LEFT_NONE = 3,     // no controller
};

struct dc_block {
    int32_t offset;
    int32_t size;
};

struct dc_field {
    int32_t selector_width;  // bits naming the compressor: 0 for one, 1 for two, 2 for three or four
    const dc_compressor* compressors[DC_MAX_COMPRESSORS];
    uint8_t compressor_count;
    uint8_t fixed_compressor;  // used while a clip records; 255 none
    uint8_t base_priority;     // starting level of the bandwidth fitting
    uint64_t state_offset;     // where the value lies in the state buffer
    int32_t block_mask;        // the block bit the value occupies (0 for a single-field type)
};

// Blocks whose fields are not sent this time, given the fresh capture.
using dc_field_filter_fn = uint32_t (*)(const uint8_t* state, const dc_object_state* object_state);

class dc_type_registration {
public:
    virtual uint32_t get_state_size(const dc_master_object* entry) = 0;
    // The state that stands for nothing known yet; deltas without an
    // acknowledged baseline are taken against it.
    virtual void init_default_state(uint8_t* buffer, dc_object_state* state) = 0;
    virtual void capture_state(uint8_t* buffer, dc_object_state* state) = 0;
    virtual void apply_state(dc_object_state* state, uint32_t time_ms) = 0;
    virtual void write_create(multi_packet* message, dc_master_object* entry) = 0;
    virtual void attach(dc_master_object* entry) = 0;
    virtual void detach(dc_master_object* entry) = 0;
    // False when the copy cannot be created yet.
    virtual bool read_create(multi_packet* message, dc_master_object* entry) = 0;
    virtual void release_remote(dc_master_object* entry) = 0;
    virtual void compute_priority(dc_update_candidate* candidate, multi_connection* connection, dc_object_state* state);
    virtual void adjust_priority(dc_update_candidate* candidate, multi_connection* connection, void* object,
                                 float distance, float facing_cosine, int32_t adjustment);
    virtual bool get_facing_position(dc_update_candidate* candidate, vector3* out) = 0;
    virtual bool get_distance_position(dc_update_candidate* candidate, vector3* out) = 0;
    virtual void write_request(dc_master_object* entry, multi_packet* message);
    virtual bool read_request(dc_master_object* entry, multi_packet* message);
    virtual void on_owner_changed(dc_master_object* entry, uint8_t previous_controller);
    virtual int32_t on_owner_left(dc_master_object* entry, multi_connection* leaving, uint8_t* out_index);
    virtual void write_handover(dc_master_object* entry, multi_connection* connection, multi_packet* message);
    virtual void read_handover(dc_master_object* entry, multi_connection* connection, multi_packet* message);
    virtual bool accept_take(dc_master_object* entry);
    virtual bool get_state_at_time(uint8_t* buffer, dc_object_state* state, uint32_t time_ms);
    virtual void interpolate(uint8_t* buffer, uint32_t mask, const uint8_t* older, const uint8_t* newer,
                             float fraction);
    virtual void extrapolate(uint8_t* buffer, uint32_t mask, const uint8_t* baseline, float seconds);
    virtual bool can_update(dc_master_object* entry);
    virtual uint32_t get_duration_ms();

    uint8_t type_id = 0;
    bool no_state = false;  // baseline limit 0: announced and handed over, never updated
    uint8_t priority_flags = 7;
    int32_t baseline_limit = 0;
    uint32_t block_mask = 0;
    dc_block blocks[DC_MAX_BLOCKS] = {};
    dc_field fields[DC_MAX_FIELDS] = {};
    uint32_t field_count = 0;
    uint32_t interpolated_mask = 0;
    uint32_t update_interval_ms = 500;
    float priority_rate = 1.0f;  // per second
    dc_field_filter_fn field_filter = nullptr;
    // Keys are handles of the object model's objects (game-object types);
    // false for types keyed otherwise, whose objects live while the key is
    // not 0.
    bool object_keys = true;

protected:
    ~dc_type_registration() = default;
};

// The shared position bodies: the first three floats of the candidate's
// base state (facing) or current state (distance); false without buffer.
bool dc_state_facing_position(const dc_update_candidate* candidate, vector3* out);
bool dc_state_distance_position(const dc_update_candidate* candidate, vector3* out);

// What dc_register_all_types takes from its pool: the registry, the
// baseline pool's block and the entry records, with room for alignment.
constexpr uint64_t DC_ENGINE_POOL_BYTES = 4194304 + 4096 + DC_ENTRY_POOL_BYTES;

// Sets up the registry (16 slots from the pool) and registers every type
// that exists, in the fixed order. False when the pool cannot hold it.
bool dc_register_all_types(v_allocator* pool);
void dc_unregister_all_types(v_allocator* pool);

void dc_type_init(dc_type_registration* reg, uint32_t interpolated_mask);
// Ignored unless the mask is a single bit 0..15; mask 0 defines block 0
// without adding a bit.
void dc_define_block(dc_type_registration* reg, uint32_t mask, int32_t offset, int32_t size);
// Null when 16 fields exist or the mask has a bit outside the block mask.
dc_field* dc_add_field(dc_type_registration* reg, const char* name, uint32_t mask, uint64_t state_offset,
                       uint8_t base_priority);
// A fifth compressor is ignored.
void dc_field_add_compressor(dc_field* field, const dc_compressor* compressor);
void dc_field_set_fixed_compressor(dc_field* field, const dc_compressor* compressor);
// Fails for an id of 16 or more and for a taken slot.
bool dc_register_type(uint8_t id, const char* name, dc_type_registration* reg, int32_t baseline_limit);
void dc_unregister_type(uint8_t id);
// Null for an id out of range, no registry or an empty slot.
dc_type_registration* dc_get_type(uint32_t id);

int32_t dc_field_index_of_mask(const dc_type_registration* reg, uint32_t mask);
uint32_t dc_field_bits_to_mask(const dc_type_registration* reg, uint32_t field_bits);
void dc_copy_blocks(const dc_type_registration* reg, uint8_t* destination, const uint8_t* source, uint32_t mask);
// Fills the blocks outside the known mask from the object's current state.
void dc_complete_state(dc_type_registration* reg, uint8_t* destination, uint32_t known_mask, dc_object_state* state);
// Copies the blocks only one baseline holds; returns the blocks both hold.
uint32_t dc_merge_baselines(const dc_type_registration* reg, uint8_t* destination, const uint8_t* a, uint32_t a_mask,
                            const uint8_t* b, uint32_t b_mask);

// The largest state buffer a registration may declare.
constexpr uint32_t DC_MAX_STATE_BYTES = 1024;
