// base_object: what every object placed in the game world has on top of
// ebn_object: a transform, the zone it stands in, visibility and hidden
// flags, its replication entry, and the dirty mask that drives the
// per-frame refresh of render-side state (update_visuals, called by the
// frame's walk of the dirty processors while the mask is not empty).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

struct dc_master_object;
struct multi_connection;
struct multi_packet;
struct multi_sender;

// base_object::render_flags.
constexpr uint8_t RENDER_FLAG_SUPPRESSED = 0x01;
constexpr uint8_t RENDER_FLAG_VISIBLE_LOCAL = 0x04;   // cached answer of the local visibility test
constexpr uint8_t RENDER_FLAG_VISIBLE_REMOTE = 0x08;  // ... and of the remote one
constexpr uint8_t RENDER_FLAG_PARENT_TRANSFORM = 0x10;
constexpr uint8_t RENDER_FLAG_OWN_TRANSFORM = 0x40;  // load_props leaves the transform alone
constexpr uint8_t RENDER_FLAG_NOT_VISIBLE = 0x80;

// base_object::state_flags.
constexpr uint8_t STATE_FLAG_HIDDEN = 0x01;
constexpr uint8_t STATE_FLAG_STREAMING = 0x02;
constexpr uint8_t STATE_FLAG_STREAM_DEACTIVATED = 0x04;
constexpr uint8_t STATE_FLAG_CUTSCENE = 0x08;
constexpr uint8_t STATE_FLAG_IGNORE_ZONE_ACTIVATION = 0x10;
constexpr uint8_t STATE_FLAG_OWN_ZONE_RESOURCES = 0x40;

// Dirty mask bits shared by every class; bits 2 to 15 are the classes' own.
constexpr uint16_t DIRTY_TRANSFORM = 0x0001;
constexpr uint16_t DIRTY_VISIBILITY = 0x0002;

class base_object : public ebn_object {
public:
    static constexpr uint8_t TYPE_ID = OBJECT_TYPE_BASE_OBJECT;

    // Identity orientation, zero position, zones 0xffff, flags clear.
    base_object();
    // Releases the replication entry and leaves the dirty set first.
    ~base_object() override;
    bool load_props(object_prop_list* list) override;
    bool save_props(object_prop_list* list) override;
    bool reload_props(object_prop_list* list) override;
    void set_list_index(uint8_t list_type_id, uint16_t index) override;
    uint16_t get_list_index(uint8_t list_type_id) const override;
    // The root forms, then the world is told when they succeeded.
    bool add_child(ebn_object* child) override;
    bool remove_child(ebn_object* child) override;

    // Marks dirty bit 1 when the not-visible flag changes. The second
    // argument is physical_object's (switch physics with it); the base form
    // ignores it.
    virtual void set_visible(bool visible, bool switch_physics);
    // Per-frame refresh of render-side state from the dirty mask; the class
    // clears what it handled with object_clear_dirty.
    virtual void update_visuals();
    // Store the transform; a changed zone may take the object out of the
    // simulation (object_update_zone); dirty bit 0. `move_body` is
    // physical_object's: the base forms ignore it.
    virtual void set_transform(const vector3& new_position, const matrix33& new_orientation, bool move_body);
    virtual void set_position(const vector3& new_position, bool move_body);
    // The zone is not recomputed.
    virtual void set_orientation(const matrix33& new_orientation, bool move_body);
    // The world's zone of the position.
    virtual uint16_t zone_from_position();
    // True with the ignore-zone-activation flag, else whether the zone is
    // loaded.
    virtual bool in_loaded_zone();

    uint16_t list_index_1;
    uint8_t render_flags;  // RENDER_FLAG_*
    uint8_t state_flags;   // STATE_FLAG_*
    dc_master_object* net_entry;
    vector3 position;
    matrix33 orientation;
    uint16_t zone_id;
    uint16_t home_zone_id;  // placed objects: the zone whose data placed them
    uint16_t dirty_mask;
};

// ---- dirty mask ----
// ORs the bits in and sets the object's bit in its type's processor (even
// when the mask had them already).
void object_set_dirty(base_object* object, uint16_t bits);
// Clears the bits; an empty mask leaves the processor's set.
void object_clear_dirty(base_object* object, uint16_t bits);
bool object_is_dirty(const base_object* object, uint16_t bits);
// Clears the object's bit in its type's processor.
void object_dirty_set_remove(base_object* object);

// ---- zones ----
// Recomputes the zone; on a change, an object whose resources are loaded and
// that is no longer in a loaded zone leaves the simulation.
void object_update_zone(base_object* object);
// The second half alone, for an object whose resources are loaded.
void object_check_zone_unload(base_object* object);

// ---- hiding ----
// Applied here for a player, an object this machine controls, or with
// force: the hidden flag, dirty bit 1, and (unless suppressed) set_visible.
// Otherwise the request goes to the controlling machine as a "misc_packet"
// hide request. Returns the object's hidden flag afterwards.
bool object_set_hidden(base_object* object, bool hidden, bool switch_physics, bool force);
bool object_is_hidden(const base_object* object);
// Writes and sends one hide request to `to`: misc_packet sub-id 19, the
// 16-bit net id, the hidden and switch-physics bits.
bool object_send_hide_request(multi_connection* to, uint16_t net_id, bool hidden, bool switch_physics);
// The owner's handler of a hide request (the sub-id already read): reads 16
// + 1 + 1 bits and applies the request to a live physical object that this
// machine controls; anything else (short, unknown, dead, not ours) is
// ignored and never forwarded again.
void object_receive_hide_request(multi_packet* packet, multi_sender* sender);

// ---- orientation ----
// An orthonormal frame whose fvec is the normalised forward vector, up +Y;
// straight up or down gives fixed frames.
void matrix_from_fvec(matrix33* out, const vector3& forward);
