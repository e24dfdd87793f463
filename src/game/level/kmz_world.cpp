#include "game/level/kmz_world.h"

#include <cstdio>

#include "game/gamewide/scene_settings.h"
#include "game/level/city_zone.h"
#include "game/level/world_layout.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/object_zone_refresh.h"
#include "game/objects/resource_object.h"
#include "game/physics/havok_body.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/time/time_source.h"
#include "lib/render_lib/rl_render_settings.h"

namespace {

uint32_t g_deactivation_requests = 0;
object_handle g_last_deactivation = OBJECT_HANDLE_NONE;

constexpr uint8_t k_ring1 = 0x20;

uint8_t reasons(const ebn_object* o)
{
    return static_cast<uint8_t>(o->list_membership & WORLD_ACTIVITY_REASONS);
}

uint32_t ring_of(const ebn_object* o)
{
    return static_cast<uint32_t>(o->list_membership >> 5);
}

// Whether the object has the key's reasons in the key's ring.
bool has(const ebn_object* o, uint8_t key)
{
    return ring_of(o) == static_cast<uint32_t>(key >> 5) && (reasons(o) & key & WORLD_ACTIVITY_REASONS) != 0;
}

bool is_base(const ebn_object* o)
{
    return object_is_type(o, OBJECT_TYPE_BASE_OBJECT);
}

base_object* as_base(ebn_object* o)
{
    return is_base(o) ? static_cast<base_object*>(o) : nullptr;
}

resource_object* as_resource(ebn_object* o)
{
    return object_is_type(o, OBJECT_TYPE_RESOURCE_OBJECT) ? static_cast<resource_object*>(o) : nullptr;
}

bool active(const ebn_object* o)
{
    return (o->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0;
}

bool pending(const ebn_object* o)
{
    return (o->flags & OBJECT_FLAG_PENDING) != 0;
}

bool typed(const ebn_object* o)
{
    return o->type_id != OBJECT_TYPE_NONE;
}

bool held(const ebn_object* o)
{
    const base_object* const b = is_base(o) ? static_cast<const base_object*>(o) : nullptr;
    return b != nullptr && (b->state_flags & ACTIVATION_HELD) != 0;
}

bool flag(const base_object* b, uint8_t bit)
{
    return (b->state_flags & bit) != 0;
}

void set_flag(base_object* b, uint8_t bit, bool on)
{
    b->state_flags = static_cast<uint8_t>(on ? b->state_flags | bit : b->state_flags & ~bit);
}

bool is_player(const ebn_object* o)
{
    return object_is_type(o, OBJECT_TYPE_PLAYER) && !pending(o) && typed(o);
}

// The parent when it is in the world and a base_object.
base_object* live_parent(const ebn_object* o)
{
    ebn_object* const parent = object_handle_table_find(o->parent_handle);
    return parent != nullptr && (parent->flags & OBJECT_FLAG_INACTIVE) == 0 ? as_base(parent) : nullptr;
}

// Calls f on each child (the ring of siblings), the successor taken first.
template <class fn>
void each_child(ebn_object* o, fn&& f)
{
    ebn_object* const first = o->first_child;
    if (first == nullptr) {
        return;
    }
    ebn_object* child = first;
    do {
        ebn_object* const next = child->next_sibling;
        f(child);
        child = next;
    } while (child != first && child != nullptr && o->first_child != nullptr);
}

bool engine_activate(ebn_object* o)
{
    o->flags = static_cast<uint8_t>(o->flags | OBJECT_FLAG_RESOURCES_LOADED);
    if (!o->resources_loaded()) {
        o->flags = static_cast<uint8_t>(o->flags & ~OBJECT_FLAG_RESOURCES_LOADED);
    }
    return active(o);
}

bool engine_deactivate(ebn_object* o)
{
    o->flags = static_cast<uint8_t>(o->flags & ~OBJECT_FLAG_RESOURCES_LOADED);
    if (!o->resources_released()) {
        o->flags = static_cast<uint8_t>(o->flags | OBJECT_FLAG_RESOURCES_LOADED);
    }
    return !active(o);
}

void release_request(resource_object* r)
{
    if (r != nullptr && (r->resource_flags & RESOURCE_FLAG_LOAD_REQUESTED) != 0) {
        world_zone_container_release(r->stream_container);
        r->resource_flags = static_cast<uint8_t>(r->resource_flags & ~RESOURCE_FLAG_LOAD_REQUESTED);
    }
}

// Back from due to waiting.
void back_to_waiting(kmz_world* world, ebn_object* o)
{
    if (has(o, WORLD_ACTIVITY_ACTIVATE) && !pending(o) && typed(o)) {
        world_activity_remove(world, o, WORLD_ACTIVITY_ACTIVATE, false);
        world_activity_add(world, o, WORLD_ACTIVITY_WAIT_ACTIVATE);
    }
}

// The release rule of a child: its own type is not counted and its parent
// type is the root or not held.
bool type_releases(const kmz_world* world, const ebn_object* o)
{
    if (o->type_id >= KMZ_WORLD_TYPES || world->hold_counts[o->type_id] >= 1) {
        return false;
    }
    const object_instantiator* const record = world->type_record(o->type_id);
    const uint32_t parent = record != nullptr ? record->parent_type_id : 0;
    return parent == 0 || !world_type_is_held(parent);
}

bool in_world(const ebn_object* o)
{
    return o != nullptr && (o->flags & OBJECT_FLAG_INACTIVE) == 0;
}

// The co-op rule of destroy requests.
bool destroy_refused(const ebn_object* o, bool force)
{
    if (force || !is_base(o)) {
        return false;
    }
    const auto* const b = static_cast<const base_object*>(o);
    return b->net_entry != nullptr && !object_is_owned_locally(b);
}

}  // namespace

// ---- the world ----

bool kmz_world::destroy_object(ebn_object* object)
{
    if (object != nullptr) {
        world_object_unwait(this, object, has(object, WORLD_ACTIVITY_WAIT_ACTIVATE) ? 1 : 2);
    }
    return ebn_world::destroy_object(object);
}

void kmz_world::open(const char* world_name)
{
    ebn_world::open(world_name);
    for (int32_t& count : hold_counts) {
        count = 0;
    }
    activation_cursor = nullptr;
    scene_renderer_set_settings(rl_render_settings{});
}

bool kmz_world::update(bool unbudgeted)
{
    ebn_object* object = unbudgeted || activation_cursor == nullptr ? ring_head(1) : activation_cursor;
    if (object == nullptr) {
        activation_cursor = nullptr;
        return true;
    }
    const uint64_t start = unbudgeted ? 0 : time_source_us();
    uint32_t examined = 0;
    for (;;) {
        // The ring's end: the successor is the head (which moves when the
        // head itself is promoted).
        ebn_object* const next = object->ring_next != ring_head(1) ? object->ring_next : nullptr;
        activation_cursor = next;
        const bool waiting = has(object, WORLD_ACTIVITY_WAIT_ACTIVATE) || has(object, WORLD_ACTIVITY_WAIT_DEACTIVATE);
        if (waiting) {
            ++examined;
            if (!unbudgeted && examined % KMZ_WORLD_CLOCK_EVERY == 0 &&
                time_source_us() - start > KMZ_WORLD_WALK_BUDGET_US) {
                return true;  // this object is handled when the walk comes back to it
            }
            if (base_object* const b = as_base(object)) {
                if (has(b, WORLD_ACTIVITY_WAIT_ACTIVATE)) {
                    world_object_try_promote(this, b);
                } else if (!is_player(b) && !object_is_ready(b)) {
                    world_activity_remove(this, b, WORLD_ACTIVITY_WAIT_DEACTIVATE, false);
                    world_activity_add(this, b, WORLD_ACTIVITY_DEACTIVATE);
                }
            } else {
                const bool activate = has(object, WORLD_ACTIVITY_WAIT_ACTIVATE);
                world_activity_remove(this, object,
                                      activate ? WORLD_ACTIVITY_WAIT_ACTIVATE : WORLD_ACTIVITY_WAIT_DEACTIVATE, false);
                world_activity_add(this, object, activate ? WORLD_ACTIVITY_ACTIVATE : WORLD_ACTIVITY_DEACTIVATE);
            }
        }
        // The ring may have changed under the object: stop at its end.
        if (activation_cursor == nullptr || ring_of(activation_cursor) != 1) {
            activation_cursor = nullptr;
            return true;
        }
        object = activation_cursor;
    }
}

bool kmz_world::flush_destroyed()
{
    ebn_world::flush_destroyed();
    world_zone_stream_step();
    havok_body_batch_begin(0);
    // Each object at the head is handled once: one whose deactivation is
    // refused goes back to waiting, so the flush moves on and the walk
    // tries it again later.
    for (ebn_object* object = ring_head(0); object != nullptr; object = ring_head(0)) {
        if (!pending(object)) {
            if (has(object, WORLD_ACTIVITY_ACTIVATE)) {
                world_object_activate_now(this, object);
            } else if (has(object, WORLD_ACTIVITY_DEACTIVATE)) {
                world_object_deactivate_now(this, object);
            }
        }
        if (ring_head(0) != object) {
            continue;
        }
        if (has(object, WORLD_ACTIVITY_DESTROY)) {
            remove_object(object);
        } else if (has(object, WORLD_ACTIVITY_ACTIVATE)) {
            world_activity_remove(this, object, WORLD_ACTIVITY_ACTIVATE, false);
            world_activity_add(this, object, WORLD_ACTIVITY_WAIT_ACTIVATE);
        } else if (has(object, WORLD_ACTIVITY_DEACTIVATE)) {
            world_activity_remove(this, object, WORLD_ACTIVITY_DEACTIVATE, false);
            world_activity_add(this, object, WORLD_ACTIVITY_WAIT_DEACTIVATE);
        } else {
            world_activity_remove(this, object, reasons(object), true);
        }
    }
    havok_body_batch_end();
    objects_zone_refresh();
    return true;
}

void kmz_world::get_object_location_name(char* out, uint32_t out_size, const ebn_object* object)
{
    const city_zone* const zone =
        is_base(object) ? world_zone_find_by_id(static_cast<const base_object*>(object)->home_zone_id) : nullptr;
    if (zone != nullptr && out != nullptr && out_size > 0) {
        std::snprintf(out, out_size, "%s", zone->name);
        return;
    }
    ebn_world::get_object_location_name(out, out_size, object);
}

void kmz_world::remove_object(ebn_object* object)
{
    if (is_base(object)) {
        world_object_cancel_activation(this, object);
    }
    release_request(as_resource(object));
    ebn_world::remove_object(object);
}

bool kmz_world::add_object(ebn_object* object, object_prop_list* list, bool deferred)
{
    if (!ebn_world::add_object(object, list, deferred)) {
        return false;
    }
    if (base_object* const b = as_base(object)) {
        const bool hold = !flag(b, ACTIVATION_EXEMPT) && (flag(b, ACTIVATION_HELD) || world_type_is_held(b->type_id));
        set_flag(b, ACTIVATION_HELD, hold);
        world_activity_add(this, b, WORLD_ACTIVITY_WAIT_ACTIVATE);
        if (!deferred) {
            world_object_try_promote(this, b);
            if (has(b, WORLD_ACTIVITY_ACTIVATE)) {
                world_object_activate_now(this, b);
            }
        }
    } else if (deferred) {
        world_activity_add(this, object, WORLD_ACTIVITY_WAIT_ACTIVATE);
    } else {
        engine_activate(object);
    }
    return true;
}

bool kmz_world::init_default(v_allocator* allocator, v_allocator* temporary)
{
    return init(allocator, temporary, KMZ_WORLD_TYPES, KMZ_WORLD_NAMES);
}

kmz_world* kmz_world_get()
{
    static kmz_world world;
    return &world;
}

kmz_world* kmz_world_current()
{
    return dynamic_cast<kmz_world*>(world_get_current());
}

// ---- destroy requests ----

bool world_destroy_object(ebn_object* object, bool force)
{
    ebn_world* const world = world_get_current();
    if (world == nullptr || object == nullptr || destroy_refused(object, force)) {
        return false;
    }
    // The game world's destroy_object takes the object out of ring 1.
    return world->destroy_object(object);
}

bool world_destroy_object_by_handle(object_handle handle, bool force)
{
    ebn_world* const world = world_get_current();
    if (world == nullptr) {
        return false;
    }
    const ebn_object* const object = object_from_handle(handle, 0, false);
    if (object != nullptr && destroy_refused(object, force)) {
        return false;
    }
    return world->destroy_object_by_handle(handle);
}

// ---- activation ----

void world_object_unwait(kmz_world* world, ebn_object* object, uint32_t which)
{
    const auto key = static_cast<uint8_t>(k_ring1 | (1u << which));
    if (has(object, key)) {
        world_activity_remove(world, object, key, false);
    }
    if (world->activation_cursor == object) {
        world->activation_cursor = nullptr;
    }
}

bool object_is_ready(ebn_object* object)
{
    base_object* const b = as_base(object);
    return b == nullptr || b->in_loaded_zone();
}

bool object_children_ready(const ebn_object* object)
{
    const base_object* const b = is_base(object) ? static_cast<const base_object*>(object) : nullptr;
    if (b == nullptr || !flag(b, ACTIVATION_WITH_CHILDREN)) {
        return true;
    }
    bool ready = true;
    each_child(const_cast<ebn_object*>(object), [&](ebn_object* child) {
        if (ready && is_base(child) && !active(child)) {
            ready = object_is_ready(child) && object_children_ready(child);
        }
    });
    return ready;
}

void world_object_try_promote(kmz_world* world, ebn_object* object)
{
    if (!has(object, WORLD_ACTIVITY_WAIT_ACTIVATE)) {
        return;
    }
    // One type test for the base and one for the resource class: the walk
    // asks this of every waiting object.
    base_object* const b = as_base(object);
    if (b != nullptr && flag(b, ACTIVATION_HELD)) {
        return;
    }
    if (resource_object* const r = b != nullptr ? as_resource(b) : nullptr) {
        if ((r->resource_flags & RESOURCE_FLAG_CONTAINER_GIVEN) != 0) {
            return;
        }
        if (r->stream_container != nullptr && (r->resource_flags & RESOURCE_FLAG_LOAD_REQUESTED) == 0 &&
            world_zone_container_request(r->stream_container)) {
            r->resource_flags |= RESOURCE_FLAG_LOAD_REQUESTED;
        }
        if (r->stream_container != nullptr &&
            stream2_container_get_status(r->stream_container) == STREAM2_STATUS_FAILED) {
            world->destroy_object(r);
            return;
        }
    }
    // Readiness first: it settles most objects without the parent's lookup.
    if (b != nullptr && !b->in_loaded_zone()) {
        return;
    }
    const base_object* const parent = live_parent(object);
    const bool parent_ok =
        parent == nullptr || (b != nullptr && flag(b, ACTIVATION_INDEPENDENT)) ||
        (active(parent) && !has(parent, WORLD_ACTIVITY_ACTIVATE) && !has(parent, WORLD_ACTIVITY_WAIT_ACTIVATE));
    if (parent_ok && object_children_ready(object)) {
        world_activity_remove(world, object, WORLD_ACTIVITY_WAIT_ACTIVATE, false);
        world_activity_add(world, object, WORLD_ACTIVITY_ACTIVATE);
    }
}

void world_object_activate_now(kmz_world* world, ebn_object* object)
{
    const bool was_due = has(object, WORLD_ACTIVITY_ACTIVATE);
    if (engine_activate(object)) {
        if (was_due) {
            world_activity_remove(world, object, WORLD_ACTIVITY_ACTIVATE, false);
        } else {
            world_object_unwait(world, object, 1);
        }
        if (base_object* const b = as_base(object)) {
            if (flag(b, ACTIVATION_WATCH_DEACTIVATION)) {
                world_activity_add(world, b, WORLD_ACTIVITY_WAIT_DEACTIVATE);
            }
            each_child(b, [&](ebn_object* child) {
                if (is_base(child) && !active(child) && object_is_ready(child) && object_children_ready(child)) {
                    world_object_activate_now(world, child);
                }
            });
        }
    } else if (was_due) {
        world_activity_remove(world, object, WORLD_ACTIVITY_ACTIVATE, false);
        world_activity_add(world, object, WORLD_ACTIVITY_WAIT_ACTIVATE);
    }
}

void world_object_deactivate_now(kmz_world* world, ebn_object* object)
{
    if (is_player(object)) {
        return;
    }
    if (is_base(object)) {
        each_child(object, [&](ebn_object* child) {
            base_object* const c = as_base(child);
            if (c == nullptr || flag(c, ACTIVATION_INDEPENDENT)) {
                return;
            }
            if (active(c)) {
                world_object_deactivate_now(world, c);
            } else {
                back_to_waiting(world, c);
            }
        });
    }
    if (engine_deactivate(object)) {
        if (has(object, WORLD_ACTIVITY_DEACTIVATE)) {
            world_activity_remove(world, object, WORLD_ACTIVITY_DEACTIVATE, false);
        } else {
            world_object_unwait(world, object, 2);
        }
        if (!pending(object) && typed(object)) {
            world_activity_add(world, object, WORLD_ACTIVITY_WAIT_ACTIVATE);
        }
    }
    if (held(object)) {
        release_request(as_resource(object));
    }
}

void world_object_cancel_activation(kmz_world* world, ebn_object* object)
{
    if (active(object)) {
        world_object_deactivate_now(world, object);
    } else {
        back_to_waiting(world, object);
    }
}

void world_object_refresh_activation(ebn_object* object)
{
    kmz_world* const world = kmz_world_current();
    if (world == nullptr || object == nullptr) {
        return;
    }
    if (resource_object* const r = as_resource(object)) {
        r->resource_flags = static_cast<uint8_t>(r->resource_flags & ~RESOURCE_FLAG_CONTAINER_GIVEN);
    }
    world_object_try_promote(world, object);
    if (has(object, WORLD_ACTIVITY_ACTIVATE)) {
        world_object_activate_now(world, object);
    }
}

void object_queue_deactivation(base_object* object)
{
    if (object == nullptr) {
        return;
    }
    ++g_deactivation_requests;
    g_last_deactivation = object->handle;
    kmz_world* const world = kmz_world_current();
    if (world != nullptr && active(object)) {
        world_object_unwait(world, object, 2);
        world_activity_add(world, object, WORLD_ACTIVITY_DEACTIVATE);
    }
}

bool object_deactivation_due(const ebn_object* object)
{
    return object != nullptr && has(object, WORLD_ACTIVITY_DEACTIVATE);
}

// ---- holds ----

void world_object_hold(ebn_object* object)
{
    kmz_world* const world = kmz_world_current();
    base_object* const b = as_base(object);
    if (world == nullptr || b == nullptr || held(b)) {
        return;
    }
    each_child(b, [](ebn_object* child) {
        if (is_base(child)) {
            world_object_hold(child);
        }
    });
    if (active(b)) {
        world_object_unwait(world, b, 2);
        world_activity_add(world, b, WORLD_ACTIVITY_DEACTIVATE);
    } else if (ring_of(b) != 0 || reasons(b) != 0) {
        world_object_cancel_activation(world, b);
        release_request(as_resource(b));
    }
    set_flag(b, ACTIVATION_HELD, true);
}

void world_object_release_hold(ebn_object* object)
{
    kmz_world* const world = kmz_world_current();
    base_object* const b = as_base(object);
    if (world == nullptr || b == nullptr || !held(b)) {
        return;
    }
    set_flag(b, ACTIVATION_HELD, false);
    if (has(b, WORLD_ACTIVITY_WAIT_ACTIVATE)) {
        if (world->activation_cursor == b) {
            world->activation_cursor = b->ring_next != world->ring_head(1) ? b->ring_next : nullptr;
        }
        world_object_try_promote(world, b);
    }
    if (has(b, WORLD_ACTIVITY_ACTIVATE)) {
        world_object_activate_now(world, b);
    }
    each_child(b, [&](ebn_object* child) {
        if (is_base(child) && type_releases(world, child)) {
            world_object_release_hold(child);
        }
    });
}

bool world_type_is_held(uint32_t type_id)
{
    const kmz_world* const world = kmz_world_current();
    // Type 0 is the root; the walk ends there (and never reads a count
    // outside the table).
    for (uint32_t type = type_id; world != nullptr && type != 0 && type < KMZ_WORLD_TYPES;) {
        if (world->hold_counts[type] >= 1) {
            return true;
        }
        const object_instantiator* const record = world->type_record(type);
        type = record != nullptr ? record->parent_type_id : 0;
    }
    return false;
}

void world_type_hold(uint32_t type_id, bool hold)
{
    kmz_world* const world = kmz_world_current();
    if (world == nullptr || type_id == 0 || type_id >= KMZ_WORLD_TYPES) {
        return;
    }
    int32_t& count = world->hold_counts[type_id];
    count = hold ? count + 1 : (count > 0 ? count - 1 : 0);
}

// ---- zones and parents ----

void world_cancel_zone_activation(world_cell_id zone_id, const stream2_container* container)
{
    kmz_world* const world = kmz_world_current();
    const world_type_list* const list = world != nullptr ? world->type_list(OBJECT_TYPE_RESOURCE_OBJECT) : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        resource_object* const r = as_resource(world->objects()[list->indices[i]]);
        if (r == nullptr) {
            continue;
        }
        if (container != nullptr && r->stream_container == container) {
            world_object_cancel_activation(world, r);
            release_request(r);
        } else if ((r->zone_id == zone_id || r->home_zone_id == zone_id) && !flag(r, ACTIVATION_IGNORE_ZONE)) {
            world_object_cancel_activation(world, r);
        }
    }
}

void object_parent_changed(base_object* parent, ebn_object* child, bool removed)
{
    kmz_world* const world = kmz_world_current();
    base_object* const c = as_base(child);
    if (world == nullptr || c == nullptr || pending(c) || !typed(c) || !in_world(c)) {
        return;
    }
    if (removed) {
        if (held(c) && type_releases(world, c)) {
            world_object_release_hold(c);
        }
        return;
    }
    base_object* const p = as_base(parent);
    bool ancestor_held = false;
    for (const base_object* a = p; a != nullptr && !ancestor_held; a = live_parent(a)) {
        ancestor_held = held(a);
    }
    if (ancestor_held) {
        world_object_hold(c);
    } else if (p != nullptr && !active(p) && active(c) && !flag(c, ACTIVATION_INDEPENDENT)) {
        world_object_deactivate_now(world, c);
    }
}

void object_set_stream_container(resource_object* object, stream2_container* container, bool defer)
{
    if (object == nullptr || (object->resource_flags & RESOURCE_FLAG_LOAD_REQUESTED) != 0 || active(object) ||
        object->stream_container == container) {
        return;
    }
    object->stream_container = container;
    object->resource_flags = static_cast<uint8_t>((object->resource_flags & ~RESOURCE_FLAG_CONTAINER_GIVEN) |
                                                  (defer ? RESOURCE_FLAG_CONTAINER_GIVEN : 0));
}

void object_set_ignore_zone_activation(base_object* object, bool on)
{
    set_flag(object, ACTIVATION_IGNORE_ZONE, on);
}

void object_set_cutscene(base_object* object)
{
    set_flag(object, ACTIVATION_EXEMPT, true);
}

void object_set_watch_deactivation(base_object* object)
{
    set_flag(object, ACTIVATION_WATCH_DEACTIVATION, true);
}

void object_set_independent(base_object* object)
{
    set_flag(object, ACTIVATION_INDEPENDENT, true);
}

// ---- the level ----

const level_record* world_level_record()
{
    return nullptr;
}

bool world_set_object_container(resource_object* object, stream2_container* container, uint8_t flag_value)
{
    if (object == nullptr || (object->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0) {
        return false;
    }
    object->stream_container = container;
    object->resource_flags =
        static_cast<uint8_t>((object->resource_flags & ~RESOURCE_FLAG_CONTAINER_GIVEN) | (flag_value != 0 ? 2u : 0u));
    return true;
}

uint32_t world_deactivation_request_count()
{
    return g_deactivation_requests;
}

object_handle world_last_deactivation_request()
{
    return g_last_deactivation;
}
