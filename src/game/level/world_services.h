// Small services other parts of the game call that live with the world code:
// the money text, the packed draw colour, the objects' light-override
// selection flags, the flight controller's parameter setters, the wing
// frame transform, the zone-file record pool and the UI's small record
// pool. The pointer fix-up of a zone's fading-grid section lives with the
// other zone section readers (zone_sections.h).
//
// Threads: the money text into a caller's buffer and the draw colour may run
// anywhere; format_cash_string_static, the light-override slots and the
// flight controller belong to the main thread. The UI record pool takes its
// lock around every change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/threads/rwlock.h"

class hkpRigidBody;
class vehicle;
struct cfile_handle;
struct vehicle_wing;

// ---- money ----

// Characters of the whole-units text and of the static buffer.
constexpr size_t CASH_TEXT_SIZE = 64;

// Writes the amount (in cents) as "$1,234,567.89" (with cents) or "$1,234,567"
// into the buffer of `capacity` characters, always terminated, and returns
// the buffer. A negative amount keeps its sign also when its whole units are
// 0 ("$-0.50").
char16_t* format_cash_string(char16_t* buffer, size_t capacity, int32_t amount, bool with_cents);
// The same into one process-wide buffer of 64 characters, overwritten by the
// next call.
const char16_t* format_cash_string_static(int32_t amount, bool with_cents);

// ---- draw colour ----

// The renderer's draw colour as bytes red, green, blue, alpha (in memory
// order: red in the low byte).
void draw_color_get_packed(uint32_t* out);

// ---- light overrides ----

// Stores the value of slot 0 or 1; other slots are ignored.
void light_override_slot_set(int32_t slot, uint32_t value);
// The stored value of slot 0 or 1; 0 for other slots.
uint32_t light_override_slot_get(int32_t slot);
// An object's selection word: bit 0 selects slot 0, bit 1 slot 1.
void light_override_flags_clear(uint32_t* flags);
// Whether the slot is below 2, in use (light_override_slot_enabled) and
// selected by the word.
bool light_override_flags_test(const uint32_t* flags, int32_t slot);
// Sets or clears the slot's bit; slots other than 0 and 1 are ignored.
void light_override_flags_set(uint32_t* flags, int32_t slot, bool on);

// ---- the flight controller (the vehicle AI sets its parameters) ----
// Each setter does nothing unless the vehicle carries a controller of kind
// VEHICLE_CONTROLLER_FLIGHT.

// Whether a part of the vehicle has flag 0x200000, lacks 0x400000 and is of
// kind 11 to 16.
bool flight_controller_has_flagged_part(const vehicle* v);
void flight_controller_set_scale_pair(vehicle* v, float a, float b);
void flight_controller_set_limit_pair_1(vehicle* v, float a, float b);
void flight_controller_set_limit_pair_2(vehicle* v, float a, float b);
void flight_controller_set_extra_pair(vehicle* v, float a, float b);
// Stores the point and the value and sets the has-target flag.
void flight_controller_set_target(vehicle* v, const vector3& point, float value);
// Scale pair 1.0; both limit pairs 3.0 for modes 1 and 2, 4.0 for mode 0,
// unchanged for other modes. Returns mode - 1 (0 for mode 0, and 0 when the
// vehicle has no flight controller).
int32_t flight_controller_reset_limits(vehicle* v);
void flight_controller_set_mode_value(vehicle* v, int32_t value);
void flight_controller_set_value(vehicle* v, float value);
// Hands the point to the controller's path follower.
void flight_controller_set_destination(vehicle* v, const vector3& point);
// Angles in radians: the first two clamped to +-60 degrees, the third to
// +-pi.
void flight_controller_set_angle_1(vehicle* v, float angle);
void flight_controller_set_angle_2(vehicle* v, float angle);
void flight_controller_set_angle_3(vehicle* v, float angle);

// The wing's local point placed by the body's transform and its local
// direction turned by the body's rotation.
void wing_frame_to_world(const vehicle_wing* wing, vector3* point, vector3* direction, const hkpRigidBody* body);

// ---- the zone-file records of the layout build ----

constexpr size_t ZONE_RECORD_NAME_SIZE = 64;

struct zone_record {
    char name[ZONE_RECORD_NAME_SIZE];
    cfile_handle* file;  // open while the record holds it
};
static_assert(offsetof(zone_record, file) == 64);

void zone_record_construct(zone_record* record);
// Closes the file when one is open.
void zone_record_release(zone_record* record);

// A pool of zone records over caller storage; records come out constructed
// and go back released.
struct zone_record_pool {
    index_pool slots;
    zone_record* records = nullptr;
};
void zone_record_pool_init(zone_record_pool* pool, zone_record* records, index_pool_node* nodes, uint32_t count);
// Null when every record is in use.
zone_record* zone_record_pool_take(zone_record_pool* pool);
void zone_record_pool_give(zone_record_pool* pool, zone_record* record);
// When the pool was set up: every record in use is released and given back,
// and the pool forgets its storage.
void zone_record_pool_destroy(zone_record_pool* pool);

// ---- the UI's small record pool ----

constexpr uint32_t UI_RECORD_COUNT = 10;
constexpr uint32_t UI_RECORD_SIZE = 12;

// Ten 12-byte records and their links, carved from the pool's own 160 bytes.
struct ui_record_pool {
    index_pool_template<rwlock_mt> slots;
    alignas(16) uint8_t buffer[UI_RECORD_COUNT * (UI_RECORD_SIZE + sizeof(index_pool_node))];
};
static_assert(sizeof(ui_record_pool::buffer) == 160);

void record_pool_construct(ui_record_pool* pool);
// Null when all ten are in use.
void* record_pool_take(ui_record_pool* pool);
void record_pool_give(ui_record_pool* pool, void* record);
// Gives every record in use back (each under the lock) and clears the pool.
void record_pool_destroy(ui_record_pool* pool);

// ---- the registry of static list heads ----

// A list head that lives for the whole run, entered at start-up.
struct static_list_head {
    const char* name;
    static_list_head* previous;  // the one registered before it
};
// The registry's header: the head registered last and the count. Created on
// first use.
struct static_list_registry {
    static_list_head* tail;
    uint64_t count;
};
static_assert(sizeof(static_list_registry) == 16);

void static_list_register(static_list_head* head);
// Null before anything registered.
const static_list_registry* static_list_registry_get();
