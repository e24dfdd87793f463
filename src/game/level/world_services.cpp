#include "game/level/world_services.h"

#include <algorithm>
#include <cstring>

#include "game/gamewide/game_draw.h"
#include "game/gamewide/time_of_day_level.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/wide_string.h"
#include "platform/physics/physics.h"

namespace {

char16_t g_cash_text[CASH_TEXT_SIZE];
uint32_t g_light_override_slots[2] = {0, 0};

constexpr float k_angle_limit_pitch = 1.0471799f;  // 60 degrees
constexpr float k_angle_limit_turn = 3.1415927f;

constexpr uint32_t k_flagged_part = 0x200000;
constexpr uint32_t k_flagged_part_excluded = 0x400000;
constexpr int32_t k_flagged_kind_first = 11;
constexpr int32_t k_flagged_kind_last = 16;

flight_controller_params* flight_params(vehicle* v)
{
    if (v == nullptr || v->controller == nullptr || v->controller->kind != VEHICLE_CONTROLLER_FLIGHT) {
        return nullptr;
    }
    return &v->controller->flight;
}

void set_flight_pair(vehicle* v, float (flight_controller_params::*pair)[2], float a, float b)
{
    if (flight_controller_params* const p = flight_params(v)) {
        (p->*pair)[0] = a;
        (p->*pair)[1] = b;
    }
}

bool light_slot_valid(int32_t slot)
{
    return slot == 0 || slot == 1;
}

static_list_registry* g_static_lists = nullptr;

// The game core's render-task records, kept for the whole run.
static_list_head g_render_task_records{"game_render_task", nullptr};

// Entered at start-up; this file stays out of the unity batches so that the
// registration runs in every program that links it.
[[maybe_unused]] const bool g_render_task_records_registered = [] {
    static_list_register(&g_render_task_records);
    return true;
}();

}  // namespace

// ---- money ----

char16_t* format_cash_string(char16_t* buffer, size_t capacity, int32_t amount, bool with_cents)
{
    if (buffer == nullptr || capacity == 0) {
        return buffer;
    }
    // Widened first: the smallest 32-bit amount has no 32-bit absolute value.
    const int64_t wide = amount;
    const auto units = static_cast<int32_t>(wide / 100);
    const auto cents = static_cast<uint32_t>((wide < 0 ? -wide : wide) % 100);
    char16_t units_text[CASH_TEXT_SIZE];
    units_text[0] = 0;
    if (wide < 0 && units == 0) {
        // Less than a whole unit below zero: "-0", as -1.50 keeps its sign.
        units_text[0] = u'-';
        units_text[1] = u'0';
        units_text[2] = 0;
    } else if (!format_thousands(units_text, CASH_TEXT_SIZE, units)) {
        units_text[0] = 0;
    }
    if (with_cents) {
        safe_swprintf(buffer, capacity, u"$%ls.%02u", units_text, cents);
    } else {
        safe_swprintf(buffer, capacity, u"$%ls", units_text);
    }
    buffer[capacity - 1] = 0;
    return buffer;
}

const char16_t* format_cash_string_static(int32_t amount, bool with_cents)
{
    return format_cash_string(g_cash_text, CASH_TEXT_SIZE, amount, with_cents);
}

// ---- draw colour ----

void draw_color_get_packed(uint32_t* out)
{
    if (out == nullptr) {
        return;
    }
    int32_t rgba[4] = {0, 0, 0, 0};
    draw_get_color_bytes(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(rgba[i]);
    }
    std::memcpy(out, bytes, sizeof(bytes));
}

// ---- light overrides ----

void light_override_slot_set(int32_t slot, uint32_t value)
{
    if (light_slot_valid(slot)) {
        g_light_override_slots[slot] = value;
    }
}

uint32_t light_override_slot_get(int32_t slot)
{
    return light_slot_valid(slot) ? g_light_override_slots[slot] : 0;
}

void light_override_flags_clear(uint32_t* flags)
{
    if (flags != nullptr) {
        *flags = 0;
    }
}

bool light_override_flags_test(const uint32_t* flags, int32_t slot)
{
    return flags != nullptr && light_slot_valid(slot) && light_override_slot_enabled(slot) &&
           (*flags & (1u << slot)) != 0;
}

void light_override_flags_set(uint32_t* flags, int32_t slot, bool on)
{
    if (flags == nullptr || !light_slot_valid(slot)) {
        return;
    }
    if (on) {
        *flags |= 1u << slot;
    } else {
        *flags &= ~(1u << slot);
    }
}

// ---- the flight controller ----

bool flight_controller_has_flagged_part(const vehicle* v)
{
    if (flight_params(const_cast<vehicle*>(v)) == nullptr || v->parts == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < v->part_count; ++i) {
        const vehicle_part& part = v->parts[i];
        if ((part.flags & k_flagged_part) != 0 && (part.flags & k_flagged_part_excluded) == 0 &&
            part.kind >= k_flagged_kind_first && part.kind <= k_flagged_kind_last) {
            return true;
        }
    }
    return false;
}

void flight_controller_set_scale_pair(vehicle* v, float a, float b)
{
    set_flight_pair(v, &flight_controller_params::scale, a, b);
}

void flight_controller_set_limit_pair_1(vehicle* v, float a, float b)
{
    set_flight_pair(v, &flight_controller_params::limit_1, a, b);
}

void flight_controller_set_limit_pair_2(vehicle* v, float a, float b)
{
    set_flight_pair(v, &flight_controller_params::limit_2, a, b);
}

void flight_controller_set_extra_pair(vehicle* v, float a, float b)
{
    set_flight_pair(v, &flight_controller_params::extra, a, b);
}

void flight_controller_set_target(vehicle* v, const vector3& point, float value)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->target = point;
        p->target_value = value;
        p->has_target = true;
    }
}

int32_t flight_controller_reset_limits(vehicle* v)
{
    flight_controller_params* const p = flight_params(v);
    if (p == nullptr) {
        return 0;
    }
    p->scale[0] = 1.0f;
    p->scale[1] = 1.0f;
    float limit = 0.0f;
    if (p->mode == 1 || p->mode == 2) {
        limit = 3.0f;
    } else if (p->mode == 0) {
        limit = 4.0f;
    }
    if (limit != 0.0f) {
        p->limit_1[0] = limit;
        p->limit_1[1] = limit;
        p->limit_2[0] = limit;
        p->limit_2[1] = limit;
    }
    return p->mode == 0 ? 0 : p->mode - 1;
}

void flight_controller_set_mode_value(vehicle* v, int32_t value)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->mode_value = value;
    }
}

void flight_controller_set_value(vehicle* v, float value)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->value = value;
    }
}

void flight_controller_set_destination(vehicle* v, const vector3& point)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->path_destination = point;
    }
}

void flight_controller_set_angle_1(vehicle* v, float angle)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->angles[0] = std::clamp(angle, -k_angle_limit_pitch, k_angle_limit_pitch);
    }
}

void flight_controller_set_angle_2(vehicle* v, float angle)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->angles[1] = std::clamp(angle, -k_angle_limit_pitch, k_angle_limit_pitch);
    }
}

void flight_controller_set_angle_3(vehicle* v, float angle)
{
    if (flight_controller_params* const p = flight_params(v)) {
        p->angles[2] = std::clamp(angle, -k_angle_limit_turn, k_angle_limit_turn);
    }
}

void wing_frame_to_world(const vehicle_wing* wing, vector3* point, vector3* direction, const hkpRigidBody* body)
{
    if (wing == nullptr || body == nullptr) {
        return;
    }
    const hk_transform t = body->transform();
    matrix33 rotation;
    quaternion_to_matrix(t.rotation, &rotation);
    if (point != nullptr) {
        *point = wing->local_point;
        vector3_transform_to_world(point, t.translation, rotation);
    }
    if (direction != nullptr) {
        vector3_rotate_to_world(direction, wing->local_direction, rotation);
    }
}

// ---- zone records ----

void zone_record_construct(zone_record* record)
{
    if (record != nullptr) {
        record->name[0] = 0;
        record->file = nullptr;
    }
}

void zone_record_release(zone_record* record)
{
    if (record != nullptr && record->file != nullptr) {
        cfile_close(record->file);
        record->file = nullptr;
    }
}

void zone_record_pool_init(zone_record_pool* pool, zone_record* records, index_pool_node* nodes, uint32_t count)
{
    pool->records = records;
    pool->slots.init(records, nodes, count);
}

zone_record* zone_record_pool_take(zone_record_pool* pool)
{
    if (pool == nullptr || pool->records == nullptr) {
        return nullptr;
    }
    const uint16_t index = pool->slots.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    zone_record* const record = pool->records + index;
    zone_record_construct(record);
    return record;
}

void zone_record_pool_give(zone_record_pool* pool, zone_record* record)
{
    if (pool == nullptr || pool->records == nullptr || record < pool->records ||
        record >= pool->records + pool->slots.slot_count) {
        return;
    }
    zone_record_release(record);
    pool->slots.release(static_cast<uint16_t>(record - pool->records));
}

void zone_record_pool_destroy(zone_record_pool* pool)
{
    if (pool == nullptr || pool->records == nullptr) {
        return;
    }
    while (pool->slots.used_list.count > 0) {
        zone_record_pool_give(pool, pool->records + pool->slots.used_list.head);
    }
    pool->slots.slot_count = 0;
    pool->slots.free_list = {0, 0};
    pool->slots.used_list = {0, 0};
    pool->slots.slots = nullptr;
    pool->slots.nodes = nullptr;
    pool->records = nullptr;
}

// ---- the UI record pool ----

void record_pool_construct(ui_record_pool* pool)
{
    // The records and their links are carved from the pool's own bytes.
    mempool carve("object pool");
    carve.init(pool->buffer, sizeof(pool->buffer), "object pool", 4, 0);
    void* const records = carve.alloc(UI_RECORD_COUNT * UI_RECORD_SIZE, 4);
    auto* const nodes = static_cast<index_pool_node*>(carve.alloc(UI_RECORD_COUNT * sizeof(index_pool_node), 4));
    pool->slots.init(records, nodes, UI_RECORD_COUNT);
}

void* record_pool_take(ui_record_pool* pool)
{
    const uint16_t index = pool->slots.take();
    return index == INDEX_POOL_NONE ? nullptr : static_cast<uint8_t*>(pool->slots.slots) + index * UI_RECORD_SIZE;
}

void record_pool_give(ui_record_pool* pool, void* record)
{
    auto* const base = static_cast<uint8_t*>(pool->slots.slots);
    auto* const at = static_cast<uint8_t*>(record);
    if (base == nullptr || at < base || at >= base + UI_RECORD_COUNT * UI_RECORD_SIZE ||
        (at - base) % UI_RECORD_SIZE != 0) {
        return;
    }
    pool->slots.release(static_cast<uint16_t>((at - base) / UI_RECORD_SIZE));
}

void record_pool_destroy(ui_record_pool* pool)
{
    if (pool->slots.slots == nullptr) {
        return;
    }
    pool->slots.release_all();
    pool->slots.lock_write();
    pool->slots.slot_count = 0;
    pool->slots.free_list = {0, 0};
    pool->slots.used_list = {0, 0};
    pool->slots.slots = nullptr;
    pool->slots.nodes = nullptr;
    pool->slots.unlock_write();
}

// ---- static list heads ----

void static_list_register(static_list_head* head)
{
    static static_list_registry registry{nullptr, 0};
    if (head == nullptr) {
        return;
    }
    g_static_lists = &registry;
    head->previous = registry.tail;
    registry.tail = head;
    ++registry.count;
}

const static_list_registry* static_list_registry_get()
{
    return g_static_lists;
}
