#include "lib/audio/audiolib_sound_object.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_conversation.h"
#include "lib/audio/audiolib_playlist.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/containers/lockfree_index_stack.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "platform/os/os.h"

namespace {

struct position_update {
    uint32_t type;  // 1: position
    vector3 position;
    vector3 front;
    vector3 top;
    uint32_t object_id;
    int32_t index;
    uint8_t has_orientation;
};

using object_pool_type = index_pool_template<rwlock_mt>;

struct object_store {
    audiolib_sound_object_data objects[AUDIOLIB_MAX_OBJECTS];
    index_pool_node object_nodes[AUDIOLIB_MAX_OBJECTS];
    object_pool_type object_pool;

    audiolib_event_list nodes[AUDIOLIB_MAX_NODES];
    index_pool_node node_links[AUDIOLIB_MAX_NODES];
    locked_index_pool node_pool;
    uint32_t state_counts[AUDIOLIB_NODE_STATE_COUNT];

    audiolib_position positions[AUDIOLIB_MAX_POSITIONS];
    index_pool_node position_links[AUDIOLIB_MAX_POSITIONS];
    object_pool_type position_pool;

    audiolib_setting_node parameters[AUDIOLIB_MAX_PARAMETERS];
    index_pool_node parameter_links[AUDIOLIB_MAX_PARAMETERS];
    locked_index_pool parameter_pool;

    audiolib_setting_node switches[AUDIOLIB_MAX_SWITCHES];
    index_pool_node switch_links[AUDIOLIB_MAX_SWITCHES];
    locked_index_pool switch_pool;

    data_hash_table<uint32_t, audiolib_sound_object_data*, hash_uint, AUDIOLIB_MAX_OBJECTS, uint16_t> object_ids;
    data_hash_table<uint32_t, audiolib_event_list*, hash_uint, AUDIOLIB_MAX_NODES, uint16_t> playing_ids;

    position_update updates[AUDIOLIB_POSITION_UPDATES];
    std::atomic<uint32_t> update_links[AUDIOLIB_POSITION_UPDATES];
    lockfree_index_stack update_free;
    lockfree_index_stack update_pending;

    uint32_t last_object_id = 0;

    object_store() { reset(); }
    void reset()
    {
        object_pool.init(objects, object_nodes, AUDIOLIB_MAX_OBJECTS);
        node_pool.init(nodes, node_links, AUDIOLIB_MAX_NODES);
        position_pool.init(positions, position_links, AUDIOLIB_MAX_POSITIONS);
        parameter_pool.init(parameters, parameter_links, AUDIOLIB_MAX_PARAMETERS);
        switch_pool.init(switches, switch_links, AUDIOLIB_MAX_SWITCHES);
        std::memset(state_counts, 0, sizeof(state_counts));
        object_ids.clear();
        playing_ids.clear();
        for (audiolib_sound_object_data& o : objects) {
            o.id = 0;
        }
        update_free.init(update_links, AUDIOLIB_POSITION_UPDATES, true);
        update_pending.init(update_links, AUDIOLIB_POSITION_UPDATES, false);
        last_object_id = 0;
    }
};

object_store& store()
{
    static object_store* s = new object_store();
    return *s;
}

// A process-wide 16-bit counter for the low half of playing ids.
std::atomic<uint32_t> g_playing_counter{0};

bool id_valid(uint32_t id)
{
    return id != 0 && id != 0xFFFFFFFFu;
}

bool finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite_or_null(const vector3* v)
{
    return v == nullptr || finite(*v);
}

bool started()
{
    return audiolib_initialised();
}

uint16_t index_of(const audiolib_sound_object_data* o)
{
    return static_cast<uint16_t>(o - store().objects);
}

void reset_record(audiolib_sound_object_data* o)
{
    std::memset(static_cast<void*>(o), 0, sizeof(*o));
    timestamp_init_unset(&o->update_timer);
    o->first_position.front = {0, 0, 1};
    o->first_position.top = {0, 1, 0};
    o->distance_parameter = 1;
}

uint32_t next_object_id()
{
    object_store& s = store();
    uint32_t id = s.last_object_id;
    for (;;) {
        ++id;
        if (id_valid(id) && s.object_ids.find(id) == s.object_ids.none) {
            s.last_object_id = id;
            return id;
        }
    }
}

audiolib_event_list* take_node()
{
    object_store& s = store();
    const uint16_t index = s.node_pool.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    audiolib_event_list* node = &s.nodes[index];
    std::memset(static_cast<void*>(node), 0, sizeof(*node));
    uint32_t low = (g_playing_counter.fetch_add(1, std::memory_order_relaxed) + 1) & 0xFFFFu;
    if (low == 0) {
        low = (g_playing_counter.fetch_add(1, std::memory_order_relaxed) + 1) & 0xFFFFu;
    }
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node));
    node->playing_id = (address & 0xFFFF0000u) | low;
    node->seek_ms = -1;
    node->channel = 255;
    timestamp_init_unset(&node->start);
    node->state = AUDIOLIB_NODE_TAKEN;
    ++s.state_counts[AUDIOLIB_NODE_TAKEN];
    return node;
}

audiolib_position* position_at(audiolib_sound_object_data* o, int32_t index)
{
    audiolib_position* p = &o->first_position;
    for (int32_t i = 0; i < index && p != nullptr; ++i) {
        p = p->next;
    }
    return p;
}

void apply_position(audiolib_sound_object_data* o, audiolib_position* p, const vector3& position, const vector3* front,
                    const vector3* top)
{
    p->position = position;
    if (front != nullptr && top != nullptr) {
        p->front = *front;
        p->top = *top;
    }
    (void)o;
}

// The position update itself; the library lock is held.
int32_t apply_update(const position_update& u)
{
    audiolib_sound_object_data* o = audiolib_object_find(u.object_id);
    if (o == nullptr) {
        return -101;
    }
    o->flags |= AUDIOLIB_OBJ_POSITION;
    if (u.index < 0 || (u.index > 0 && u.index >= o->position_count)) {
        return -100;
    }
    audiolib_position* p = position_at(o, u.index);
    if (p == nullptr) {
        return -100;
    }
    apply_position(o, p, u.position, u.has_orientation ? &u.front : nullptr, u.has_orientation ? &u.top : nullptr);
    if (o->position_count == 0) {
        o->position_count = 1;
    }
    return 0;
}

int32_t queue_position(uint32_t object_id, int32_t index, const vector3& position, const vector3* front,
                       const vector3* top)
{
    object_store& s = store();
    position_update u{};
    u.type = 1;
    u.position = position;
    u.has_orientation = front != nullptr && top != nullptr ? 1 : 0;
    if (u.has_orientation != 0) {
        u.front = *front;
        u.top = *top;
    }
    u.object_id = object_id;
    u.index = index;
    const uint32_t slot = s.update_free.pop();
    if (slot == LOCKFREE_INDEX_NONE) {
        os_critical_section_scope scope(audiolib_lock());
        return apply_update(u);
    }
    s.updates[slot] = u;
    s.update_pending.push(slot);
    return 0;
}

void free_settings(locked_index_pool& pool, audiolib_setting_node* base, audiolib_setting_node* first)
{
    for (audiolib_setting_node* n = first; n != nullptr;) {
        audiolib_setting_node* next = n->next;
        pool.release(static_cast<uint16_t>(n - base));
        n = next;
    }
}

// Stores a game parameter on an object; -20 when no node is free.
int32_t object_set_parameter(audiolib_sound_object_data* o, uint32_t parameter, float value, float minimum_change)
{
    object_store& s = store();
    audiolib_setting_node* found = nullptr;
    if (o->parameter_count > 0) {
        for (audiolib_setting_node* n = &o->first_parameter; n != nullptr; n = n->next) {
            if (n->id == parameter) {
                found = n;
                break;
            }
        }
    }
    if (found != nullptr) {
        if (std::fabs(value - found->value) > minimum_change) {
            found->value = value;
            found->changed = 1;
            o->flags |= AUDIOLIB_OBJ_PARAMETER_CHANGED;
        }
        return 0;
    }
    audiolib_setting_node* slot = nullptr;
    if (o->parameter_count == 0) {
        slot = &o->first_parameter;
        slot->next = nullptr;
    } else {
        const uint16_t index = s.parameter_pool.take();
        if (index == INDEX_POOL_NONE) {
            return -20;
        }
        slot = &s.parameters[index];
        slot->next = nullptr;
        audiolib_setting_node* tail = &o->first_parameter;
        while (tail->next != nullptr) {
            tail = tail->next;
        }
        tail->next = slot;
    }
    slot->id = parameter;
    slot->value = value;
    slot->changed = 1;
    ++o->parameter_count;
    o->flags |= AUDIOLIB_OBJ_PARAMETER_CHANGED;
    return 0;
}

int32_t attach_node(audiolib_sound_object_data* o, uint32_t event_id, uint32_t* playing_id, int32_t delay_ms,
                    audiolib_event_list** out)
{
    object_store& s = store();
    audiolib_event_list* node = take_node();
    if (node == nullptr) {
        return -21;
    }
    if (!s.playing_ids.add_with_data(node->playing_id, node)) {
        audiolib_node_free(node);
        return -21;
    }
    node->event_id = event_id;
    node->object = o;
    timestamp_set(&node->start, delay_ms);
    node->next = nullptr;
    if (o->nodes == nullptr) {
        o->nodes = node;
    } else {
        audiolib_event_list* tail = o->nodes;
        while (tail->next != nullptr) {
            tail = tail->next;
        }
        tail->next = node;
    }
    ++o->node_count;
    audiolib_node_set_state(node, AUDIOLIB_NODE_QUEUED);
    o->newly_started = 1;
    timestamp_set(&o->update_timer, 0);
    audiolib_object_update(o);
    if (playing_id != nullptr) {
        *playing_id = node->playing_id;
    }
    if (out != nullptr) {
        *out = node;
    }
    return 0;
}

// The common frame of the object calls: -1 before start-up, -100 for an
// invalid id, -101 when no object has it; else f(object) under the lock.
template <class fn>
int32_t on_object(uint32_t id, fn&& f)
{
    if (!started()) {
        return -1;
    }
    if (!id_valid(id)) {
        return -100;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(id);
    return o != nullptr ? f(o) : -101;
}

}  // namespace

// ---- names and ids ----

uint32_t audiolib_wwise_id_from_name(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    if ((name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'n' && (name[3] | 0x20) == 'e' &&
        name[4] == '\0') {
        return 0;
    }
    // The first 127 characters, widened as the kit's wide form takes them.
    char16_t wide[128];
    uint32_t n = 0;
    for (; n < 127 && name[n] != '\0'; ++n) {
        wide[n] = static_cast<char16_t>(static_cast<unsigned char>(name[n]));
    }
    wide[n] = 0;
    return AK::SoundEngine::GetIDFromString(wide);
}

uint32_t audiolib_id_from_name(const char* name)
{
    return audiolib_wwise_id_from_name(name);
}

// ---- record store ----

void audiolib_objects_reset()
{
    store().reset();
}

audiolib_sound_object_data* audiolib_object_find(uint32_t id)
{
    audiolib_sound_object_data** found = store().object_ids.find_data(id);
    return found != nullptr ? *found : nullptr;
}

audiolib_event_list* audiolib_node_find(uint32_t playing_id)
{
    audiolib_event_list** found = store().playing_ids.find_data(playing_id);
    return found != nullptr ? *found : nullptr;
}

void audiolib_node_set_state(audiolib_event_list* node, uint8_t state)
{
    object_store& s = store();
    --s.state_counts[node->state];
    node->state = state;
    ++s.state_counts[state];
}

void audiolib_node_free(audiolib_event_list* node)
{
    object_store& s = store();
    s.playing_ids.remove(node->playing_id);
    --s.state_counts[node->state];
    node->playing_id = 0;
    node->object = nullptr;
    s.node_pool.release(static_cast<uint16_t>(node - s.nodes));
}

void audiolib_object_destroy(audiolib_sound_object_data* o)
{
    object_store& s = store();
    for (audiolib_event_list* node = o->nodes; node != nullptr;) {
        audiolib_event_list* next = node->next;
        if (node->channel != 255) {
            audiolib_conversation_stop(node->channel);
        }
        audiolib_node_free(node);
        node = next;
    }
    o->nodes = nullptr;
    o->node_count = 0;
    s.position_pool.lock_write();
    for (audiolib_position* p = o->first_position.next; p != nullptr;) {
        audiolib_position* next = p->next;
        s.position_pool.release(static_cast<uint16_t>(p - s.positions));
        p = next;
    }
    s.position_pool.unlock_write();
    AK::SoundEngine::UnregisterGameObj(audiolib_kit_object(o));
    if (o->switch_count > 1) {
        free_settings(s.switch_pool, s.switches, o->first_switch.next);
    }
    if (o->parameter_count > 1) {
        free_settings(s.parameter_pool, s.parameters, o->first_parameter.next);
    }
    s.object_ids.remove(o->id);
    o->id = 0;
    s.object_pool.release(index_of(o));
}

uint32_t audiolib_objects_snapshot(audiolib_sound_object_data** out)
{
    object_store& s = store();
    s.object_pool.lock_write();
    uint32_t n = 0;
    uint16_t index = s.object_pool.used_list.head;
    for (uint16_t i = 0; i < s.object_pool.used_list.count; ++i) {
        out[n++] = &s.objects[index];
        index = s.object_nodes[index].next;
    }
    s.object_pool.unlock_write();
    return n;
}

uint32_t audiolib_object_count()
{
    os_critical_section_scope scope(audiolib_lock());
    return store().object_pool.used_list.count;
}

uint32_t audiolib_node_count()
{
    os_critical_section_scope scope(audiolib_lock());
    return store().node_pool.used_list.count;
}

uint32_t audiolib_node_count_in(uint8_t state)
{
    os_critical_section_scope scope(audiolib_lock());
    return state < AUDIOLIB_NODE_STATE_COUNT ? store().state_counts[state] : 0;
}

void audiolib_object_pool_lock()
{
    store().object_pool.lock_write();
}

void audiolib_object_pool_unlock()
{
    store().object_pool.unlock_write();
}

void audiolib_position_queue_drain()
{
    object_store& s = store();
    // The pending list holds the newest first: reverse it so that the
    // newest update of an object is applied last.
    uint32_t order[AUDIOLIB_POSITION_UPDATES];
    uint32_t n = 0;
    for (uint32_t i = s.update_pending.pop_all(); i != LOCKFREE_INDEX_NONE && n < AUDIOLIB_POSITION_UPDATES;
         i = s.update_pending.next(i)) {
        order[n++] = i;
    }
    while (n > 0) {
        const uint32_t slot = order[--n];
        {
            os_critical_section_scope scope(audiolib_lock());
            if (s.updates[slot].type == 1) {
                apply_update(s.updates[slot]);
            }
        }
        s.updates[slot] = {};
        s.update_free.push(slot);
    }
}

// ---- sound objects ----

uint32_t audiolib_sound_object_create(const vector3* position, uint8_t distance_parameter)
{
    if (!started() || !finite_or_null(position)) {
        return 0;
    }
    object_store& s = store();
    os_critical_section_scope scope(audiolib_lock());
    const uint16_t index = s.object_pool.take();
    if (index == INDEX_POOL_NONE) {
        return 0;
    }
    audiolib_sound_object_data* o = &s.objects[index];
    reset_record(o);
    o->id = next_object_id();
    s.object_ids.add_with_data(o->id, o);
    o->flags |= AUDIOLIB_OBJ_REGISTRATION_PENDING;
    char name[16];
    std::snprintf(name, sizeof(name), "%u", o->id);
    if (!audiolib_kit_ready() || AK::SoundEngine::RegisterGameObj(audiolib_kit_object(o), name) != AK_Success) {
        audiolib_object_destroy(o);
        return 0;
    }
    o->distance_parameter = distance_parameter;
    if (position != nullptr) {
        o->first_position.position = *position;
        o->position_count = 1;
        o->flags |= AUDIOLIB_OBJ_POSITION;
        timestamp_set(&o->update_timer, 0);
        audiolib_object_update(o);
    }
    return o->id;
}

int32_t audiolib_sound_object_release(uint32_t id)
{
    const int32_t r = on_object(id, [](audiolib_sound_object_data* o) {
        o->flags |= AUDIOLIB_OBJ_RELEASE_REQUESTED;
        return 0;
    });
    return r == -101 ? 0 : r;  // no object: nothing to release
}

int32_t audiolib_stop_and_release_object(uint32_t id)
{
    if (!started()) {
        return -1;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(id);
    if (o == nullptr) {
        return -101;
    }
    for (audiolib_event_list* node = o->nodes; node != nullptr; node = node->next) {
        node->flags |= AUDIOLIB_NODE_STOP;
    }
    o->flags |= AUDIOLIB_OBJ_RELEASE_REQUESTED;
    return 0;
}

bool audiolib_sound_object_exists(uint32_t id)
{
    if (!started() || id == 0) {
        return false;
    }
    os_critical_section_scope scope(audiolib_lock());
    return audiolib_object_find(id) != nullptr;
}

int32_t audiolib_set_marker_callback(uint32_t id, uint8_t enable, audiolib_marker_fn callback, void* user)
{
    if (started() && enable != 0 && callback == nullptr) {
        return -100;
    }
    return on_object(id, [&](audiolib_sound_object_data* o) {
        if (o->marker_callback != nullptr) {
            return -334;
        }
        o->marker_enabled = enable;
        o->marker_callback = callback;
        o->user = user;
        return 0;
    });
}

int32_t audiolib_set_voice_data_callback(uint32_t id, audiolib_voice_data_fn callback, void* user)
{
    return on_object(id, [&](audiolib_sound_object_data* o) {
        o->voice_data_callback = callback;
        o->user = user;
        return 0;
    });
}

void audiolib_set_distance_parameter(uint32_t id, uint8_t enable)
{
    if (!started()) {
        return;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(id);
    if (o == nullptr) {
        return;
    }
    if (enable == 0) {
        o->distance_parameter = 0;
        return;
    }
    if (o->distance_parameter == 0) {
        o->distance_parameter = 1;
        audiolib_set_kit_rtpc(o, AUDIOLIB_DISTANCE_PARAMETER, o->distance);
        o->distance_sent = o->distance;
    }
}

// ---- events ----

int32_t audiolib_post_event(uint32_t object_id, uint32_t event_id, uint32_t* playing_id, int32_t delay_ms)
{
    if (started() && !id_valid(event_id)) {
        return -100;
    }
    return on_object(object_id, [&](audiolib_sound_object_data* o) {
        return attach_node(o, event_id, playing_id, delay_ms, nullptr);
    });
}

int32_t audiolib_post_event_external(audiolib_sound_object_data* object, uint32_t event_id, uint8_t channel,
                                     uint32_t* playing_id, int32_t delay_ms, uint8_t external_option)
{
    if (!started()) {
        return -1;
    }
    if (object == nullptr || !id_valid(event_id)) {
        return -100;
    }
    os_critical_section_scope scope(audiolib_lock());
    if (object->id == 0) {
        return -101;
    }
    audiolib_event_list* node = nullptr;
    const int32_t r = attach_node(object, event_id, playing_id, delay_ms, &node);
    if (r == 0) {
        node->flags |= AUDIOLIB_NODE_EXTERNAL;
        node->channel = channel;
        node->external_option = external_option;
    }
    return r;
}

int32_t audiolib_play_event_at(uint32_t event_id, const vector3* position, uint32_t* playing_id)
{
    if (!started()) {
        return -1;
    }
    if (event_id == 0) {
        return -103;
    }
    if (position == nullptr) {
        return audiolib_post_event(audiolib_2d_object_id(), event_id, playing_id, 0);
    }
    os_critical_section_scope scope(audiolib_lock());
    const uint32_t object = audiolib_sound_object_create(position, 1);
    if (object == 0) {
        return -20;
    }
    const int32_t r = audiolib_post_event(object, event_id, playing_id, 0);
    audiolib_object_find(object)->flags |= AUDIOLIB_OBJ_RELEASE_REQUESTED;
    return r;
}

int32_t audiolib_stop_playing(uint32_t* playing_id)
{
    if (!started()) {
        return -1;
    }
    if (playing_id == nullptr || *playing_id == 0) {
        return -100;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_event_list* node = audiolib_node_find(*playing_id);
    if (node == nullptr) {
        return -100;
    }
    const uint32_t stop_event = audiolib_stop_event_of(node->event_id);
    if (stop_event != 0 && audiolib_post_event(node->object->id, stop_event, nullptr, 0) == 0) {
        *playing_id = 0;
        node->flags |= AUDIOLIB_NODE_STOPPED_BY_EVENT;
    } else {
        node->flags |= AUDIOLIB_NODE_STOP;
    }
    return 0;
}

namespace {

// -1 before start-up, -100 when no node has the id; else f(node) under the
// lock.
template <class fn>
int32_t on_node(uint32_t playing_id, fn&& f)
{
    if (!started()) {
        return -1;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_event_list* node = audiolib_node_find(playing_id);
    return node != nullptr && node->object != nullptr ? f(node) : -100;
}

int32_t mark_node(uint32_t playing_id, uint32_t flag)
{
    return on_node(playing_id, [flag](audiolib_event_list* node) {
        node->flags |= flag;
        return 0;
    });
}

}  // namespace

int32_t audiolib_pause_playing(uint32_t playing_id)
{
    return mark_node(playing_id, AUDIOLIB_NODE_PAUSE);
}

int32_t audiolib_resume_playing(uint32_t playing_id)
{
    return mark_node(playing_id, AUDIOLIB_NODE_POST_NOW);
}

int32_t audiolib_seek_playing(uint32_t playing_id, int32_t ms)
{
    return on_node(playing_id, [ms](audiolib_event_list* node) {
        node->seek_ms = ms;
        node->flags |= AUDIOLIB_NODE_SEEK;
        return 0;
    });
}

bool audiolib_is_playing(uint32_t playing_id)
{
    if (playing_id == 0 || !started()) {
        return false;
    }
    // Under the lock: the table changes on other threads.
    os_critical_section_scope scope(audiolib_lock());
    return audiolib_node_find(playing_id) != nullptr;
}

// ---- switches and game parameters ----

int32_t audiolib_set_switch(uint32_t group, uint32_t state, uint32_t object_id)
{
    if (!started()) {
        return -1;
    }
    object_store& s = store();
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(object_id);
    if (o == nullptr) {
        return -101;
    }
    audiolib_setting_node* slot = nullptr;
    if (o->switch_count == 0 || o->first_switch.id == group) {
        slot = &o->first_switch;
        if (o->switch_count == 0) {
            slot->next = nullptr;
            o->switch_count = 1;
        }
    } else {
        for (audiolib_setting_node* n = o->first_switch.next; n != nullptr; n = n->next) {
            if (n->id == group) {
                slot = n;
                break;
            }
        }
        if (slot == nullptr) {
            const uint16_t index = s.switch_pool.take();
            if (index == INDEX_POOL_NONE) {
                return 0;
            }
            slot = &s.switches[index];
            slot->next = nullptr;
            audiolib_setting_node* tail = &o->first_switch;
            while (tail->next != nullptr) {
                tail = tail->next;
            }
            tail->next = slot;
            ++o->switch_count;
        }
    }
    slot->id = group;
    slot->state = state;
    slot->changed = 1;
    o->flags |= AUDIOLIB_OBJ_SWITCH_CHANGED;
    return 0;
}

int32_t audiolib_set_rtpc(uint32_t parameter, float value, uint32_t object_id, float minimum_change)
{
    if (!started()) {
        return -1;
    }
    if (object_id == 0) {
        return audiolib_set_kit_rtpc(nullptr, parameter, value);
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(object_id);
    if (o == nullptr) {
        return -100;
    }
    return object_set_parameter(o, parameter, value, minimum_change);
}

int32_t audiolib_set_rtpc_on_playing(uint32_t parameter, float value, uint32_t playing_id)
{
    return on_node(playing_id, [&](audiolib_event_list* node) {
        return object_set_parameter(node->object, parameter, value, 0.009f);
    });
}

// ---- positions ----

int32_t audiolib_set_position(uint32_t object_id, const vector3* position, const vector3* front, const vector3* top)
{
    return audiolib_set_position_slot(object_id, 0, position, front, top);
}

int32_t audiolib_set_position_slot(uint32_t object_id, int32_t index, const vector3* position, const vector3* front,
                                   const vector3* top)
{
    if (!started()) {
        return -1;
    }
    if (!id_valid(object_id) || index < 0 || position == nullptr || !finite(*position) || !finite_or_null(front) ||
        !finite_or_null(top)) {
        return -100;
    }
    return queue_position(object_id, index, *position, front, top);
}

int32_t audiolib_set_transform(uint32_t object_id, const float matrix[4][4])
{
    if (!started()) {
        return -1;
    }
    if (matrix == nullptr) {
        return -100;
    }
    const vector3 up{matrix[1][0], matrix[1][1], matrix[1][2]};
    const vector3 forward{matrix[2][0], matrix[2][1], matrix[2][2]};
    const vector3 position{matrix[3][0], matrix[3][1], matrix[3][2]};
    return audiolib_set_position_slot(object_id, 0, &position, &forward, &up);
}

int32_t audiolib_set_playing_position(uint32_t playing_id, const vector3* position, const vector3* front,
                                      const vector3* top)
{
    if (!started()) {
        return -1;
    }
    uint32_t object_id = 0;
    {
        os_critical_section_scope scope(audiolib_lock());
        audiolib_event_list* node = audiolib_node_find(playing_id);
        if (node == nullptr || node->object == nullptr) {
            return -100;
        }
        object_id = node->object->id;
    }
    return audiolib_set_position_slot(object_id, 0, position, front, top);
}

int32_t audiolib_add_position(uint32_t object_id, const vector3* position, const vector3* front, const vector3* top)
{
    if (!started()) {
        return -1;
    }
    if (!id_valid(object_id) || position == nullptr || !finite(*position) || !finite_or_null(front) ||
        !finite_or_null(top)) {
        return -100;
    }
    object_store& s = store();
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(object_id);
    if (o == nullptr) {
        return -100;
    }
    if (o->position_count >= AUDIOLIB_MAX_OBJECT_POSITIONS) {
        return -13;
    }
    audiolib_position* p = nullptr;
    if (o->position_count == 0) {
        p = &o->first_position;
        p->next = nullptr;
        o->flags |= AUDIOLIB_OBJ_POSITION;
    } else {
        const uint16_t index = s.position_pool.take();
        if (index == INDEX_POOL_NONE) {
            return -13;
        }
        p = &s.positions[index];
        p->front = {0, 0, 1};
        p->top = {0, 1, 0};
        p->next = nullptr;
        position_at(o, o->position_count - 1)->next = p;
    }
    p->position = *position;
    if (front != nullptr) {
        p->front = *front;
    }
    if (top != nullptr) {
        p->top = *top;
    }
    ++o->position_count;
    timestamp_set(&o->update_timer, 0);
    return audiolib_object_update(o);
}

int32_t audiolib_remove_position(uint32_t object_id, int32_t index)
{
    if (!started()) {
        return -1;
    }
    if (!id_valid(object_id)) {
        return -100;
    }
    object_store& s = store();
    os_critical_section_scope scope(audiolib_lock());
    audiolib_sound_object_data* o = audiolib_object_find(object_id);
    if (o == nullptr || o->position_count == 0 || index <= 0 || index > o->position_count) {
        return -100;
    }
    if (o->position_count == 1) {
        for (audiolib_event_list* node = o->nodes; node != nullptr; node = node->next) {
            node->flags |= AUDIOLIB_NODE_STOP;
        }
        return 0;
    }
    if (index == o->position_count) {
        return 0;
    }
    audiolib_position* before = position_at(o, index - 1);
    audiolib_position* gone = before->next;
    before->next = gone->next;
    s.position_pool.release(static_cast<uint16_t>(gone - s.positions));
    --o->position_count;
    timestamp_set(&o->update_timer, 0);
    return audiolib_object_update(o);
}

// ---- occlusion ----

int32_t audiolib_set_occlusion(uint32_t object_id, uint8_t percent)
{
    return on_object(object_id, [&](audiolib_sound_object_data* o) {
        o->occlusion_target = percent > 100 ? 100 : percent;
        o->occlusion_explicit = 1;
        return 0;
    });
}

int32_t audiolib_set_auto_occlusion(uint32_t object_id, uint8_t percent)
{
    return on_object(object_id, [&](audiolib_sound_object_data* o) {
        if (o->position_count == 0) {
            return -201;
        }
        if (o->occlusion_explicit == 0) {
            o->occlusion_target = percent > 100 ? 100 : percent;
        }
        return 0;
    });
}

void audiolib_release_all_objects()
{
    os_critical_section_scope scope(audiolib_lock());
    static audiolib_sound_object_data* objects[AUDIOLIB_MAX_OBJECTS];
    const uint32_t n = audiolib_objects_snapshot(objects);
    for (uint32_t i = 0; i < n; ++i) {
        if (objects[i]->id != 0) {
            audiolib_stop_and_release_object(objects[i]->id);
        }
    }
}
