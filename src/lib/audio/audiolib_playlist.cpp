#include "lib/audio/audiolib_playlist.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_cache.h"
#include "lib/audio/audiolib_callback.h"
#include "lib/audio/audiolib_conversation.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/audio/audiolib_tasks.h"
#include "lib/audio/audiolib_voice.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/os/os.h"

namespace {

std::atomic<bool> g_started{false};

constexpr uint32_t k_post_flags = AK_EndOfEvent | AK_Marker | AK_Duration | AK_EnableGetSourcePlayPosition;
constexpr uint32_t k_external_post_flags = AK_EndOfEvent | AK_Duration;

audiolib_sound_object_data* g_walk[AUDIOLIB_MAX_OBJECTS];

void event_callback(AkCallbackType type, AkCallbackInfo* info)
{
    if (info == nullptr) {
        return;
    }
    const auto playing_id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->cookie));
    switch (type) {
        case AK_EndOfEvent:
            audiolib_callback_post(AUDIOLIB_CB_ENDED, playing_id);
            break;
        case AK_Duration:
            audiolib_callback_post(AUDIOLIB_CB_STARTED, playing_id);
            break;
        case AK_Marker:
            audiolib_callback_post_label(AUDIOLIB_CB_MARKER, playing_id,
                                         static_cast<AkMarkerCallbackInfo*>(info)->label);
            break;
        default:
            break;
    }
}

float distance_threshold(float distance)
{
    if (distance > 95.0f) {
        return 6.0f;
    }
    if (distance > 65.0f) {
        return 2.0f;
    }
    return 1.0f;
}

bool inside(const vector3& p, const audiolib_environment& e)
{
    return e.box_min.x <= p.x && p.x <= e.box_max.x && e.box_min.y <= p.y && p.y <= e.box_max.y && e.box_min.z <= p.z &&
           p.z <= e.box_max.z;
}

int32_t occlusion_step(audiolib_sound_object_data* o)
{
    if (o->occlusion_current == o->occlusion_target) {
        return 0;
    }
    int32_t current = o->occlusion_current;
    const int32_t target = o->occlusion_target;
    if (current < target) {
        current = current + 7 < target ? current + 7 : target;
    } else {
        current = current - 7 > target ? current - 7 : target;
    }
    current = current < 0 ? 0 : (current > 100 ? 100 : current);
    o->occlusion_current = static_cast<uint8_t>(current);
    if (AK::SoundEngine::SetObjectObstructionAndOcclusion(audiolib_kit_object(o), 0,
                                                          static_cast<float>(current) / 100.0f, 0.0f) != AK_Success) {
        return -99;
    }
    return 0;
}

void send_aux(audiolib_sound_object_data* o)
{
    if (audiolib_settings().aux_sends_enabled == 0) {
        return;
    }
    AkAuxSendValue sends[3];
    uint32_t n = 0;
    for (const AkAuxSendValue& candidate : o->sends) {
        if (candidate.aux_bus != 0 && candidate.level > 0.01f) {
            sends[n++] = candidate;
        }
    }
    AK::SoundEngine::SetGameObjectAuxSendValues(audiolib_kit_object(o), sends, n);
}

AkSoundPosition kit_position(const audiolib_position& p)
{
    AkSoundPosition out;
    out.position = {p.position.x, p.position.y, p.position.z};
    out.front = {p.front.x, p.front.y, p.front.z};
    out.top = {p.top.x, p.top.y, p.top.z};
    return out;
}

void send_positions(audiolib_sound_object_data* o)
{
    // Nearly every object has one position: no array of sixteen to build
    // for it on every update.
    if (o->position_count == 1) {
        AK::SoundEngine::SetPosition(audiolib_kit_object(o), kit_position(o->first_position));
        return;
    }
    AkSoundPosition positions[AUDIOLIB_MAX_OBJECT_POSITIONS];
    uint16_t n = 0;
    for (audiolib_position* p = &o->first_position; p != nullptr && n < o->position_count; p = p->next) {
        positions[n++] = kit_position(*p);
    }
    if (n == 1) {
        AK::SoundEngine::SetPosition(audiolib_kit_object(o), positions[0]);
    } else {
        AK::SoundEngine::SetMultiplePositions(audiolib_kit_object(o), positions, n,
                                              AkMultiPositionType_MultiDirections);
    }
}

int32_t send_settings(audiolib_setting_node* first, bool switches, audiolib_sound_object_data* o)
{
    int32_t result = 0;
    for (audiolib_setting_node* n = first; n != nullptr; n = n->next) {
        if (n->changed == 0) {
            continue;
        }
        n->changed = 0;
        if (switches) {
            if (AK::SoundEngine::SetSwitch(n->id, n->state, audiolib_kit_object(o)) != AK_Success) {
                result = -321;
            }
        } else if (audiolib_set_kit_rtpc(o, n->id, n->value) != 0) {
            result = -320;
        }
    }
    return result;
}

// Posts a node to the kit; 0, -311 refused, -23 no external source, -302
// the kit not ready.
int32_t post_node(audiolib_event_list* node)
{
    if (!audiolib_kit_ready()) {
        return -302;
    }
    audiolib_sound_object_data* o = node->object;
    AkPlayingID kit_id = 0;
    if ((node->flags & AUDIOLIB_NODE_EXTERNAL) != 0) {
        uint32_t play_event = 0;
        uint32_t file_id = 0;
        if (!audiolib_voice_external_source(o->voice_line_ids[0], node->event_id, &play_event, &file_id) &&
            !audiolib_voice_external_source(o->voice_line_ids[1], node->event_id, &play_event, &file_id)) {
            return -23;
        }
        kit_id = AK::SoundEngine::PostEvent(play_event, audiolib_kit_object(o), k_external_post_flags,
                                            audiolib_voice_line_event_callback,
                                            reinterpret_cast<void*>(uintptr_t{node->playing_id}));
        if (kit_id != 0) {
            ++o->external_in_flight;
        }
    } else {
        kit_id = AK::SoundEngine::PostEvent(node->event_id, audiolib_kit_object(o), k_post_flags, event_callback,
                                            reinterpret_cast<void*>(uintptr_t{node->playing_id}));
    }
    if (kit_id == 0) {
        audiolib_callback_post(AUDIOLIB_CB_POST_FAILED, node->playing_id);
        return -311;
    }
    node->posted = 1;
    node->kit_playing_id = kit_id;
    return 0;
}

void node_step(audiolib_event_list* node)
{
    uint8_t s = node->state;
    uint32_t f = node->flags;
    if (s == AUDIOLIB_NODE_QUEUED && timestamp_valid(node->start) && timestamp_elapsed(node->start)) {
        f |= AUDIOLIB_NODE_POST_NOW;
        timestamp_init_unset(&node->start);
    }
    if (s == AUDIOLIB_NODE_ENDED || s == AUDIOLIB_NODE_FAILED) {
        node->flags = f | AUDIOLIB_NODE_FINISHED;
        return;
    }
    constexpr uint32_t k_kept = AUDIOLIB_NODE_FINISHED | AUDIOLIB_NODE_EXTERNAL | AUDIOLIB_NODE_KIT_POST_FAILED;
    if ((f & AUDIOLIB_NODE_KIT_POST_FAILED) != 0) {
        s = AUDIOLIB_NODE_FAILED;
        f &= k_kept;
    } else if ((f & AUDIOLIB_NODE_KIT_ENDED) != 0) {
        s = AUDIOLIB_NODE_ENDED;
        f &= k_kept | AUDIOLIB_NODE_KIT_ENDED;
    } else if ((f & AUDIOLIB_NODE_KIT_PAUSED) != 0) {
        s = AUDIOLIB_NODE_PAUSED;
        f &= ~(AUDIOLIB_NODE_PAUSE | AUDIOLIB_NODE_KIT_PAUSED);
    } else if ((f & AUDIOLIB_NODE_KIT_STARTED) != 0) {
        s = AUDIOLIB_NODE_PLAYING;
        f &= ~(AUDIOLIB_NODE_POST_NOW | AUDIOLIB_NODE_KIT_STARTED);
    }
    audiolib_sound_object_data* o = node->object;
    const AkGameObjectID object = audiolib_kit_object(o);
    if ((f & AUDIOLIB_NODE_STOP) != 0) {
        if (node->channel != 255) {
            audiolib_conversation_reset(node->channel);
        }
        if (s == AUDIOLIB_NODE_QUEUED && node->posted == 0) {
            s = AUDIOLIB_NODE_ENDED;
        } else if (s >= AUDIOLIB_NODE_QUEUED && s <= AUDIOLIB_NODE_PAUSED) {
            if (audiolib_kit_ready()) {
                AK::SoundEngine::StopPlayingID(node->kit_playing_id, 0, AkCurveInterpolation_Linear);
                node->posted = 0;
                node->kit_playing_id = 0;
                audiolib_callback_post(AUDIOLIB_CB_ENDED, node->playing_id);
                s = AUDIOLIB_NODE_STOPPING;
            } else {
                s = AUDIOLIB_NODE_ENDED;
            }
        } else if (s == AUDIOLIB_NODE_FAILED) {
            s = AUDIOLIB_NODE_ENDED;
        }
    } else if ((f & AUDIOLIB_NODE_PAUSE) != 0 && (f & AUDIOLIB_NODE_POST_NOW) == 0) {
        if (s == AUDIOLIB_NODE_PLAYING &&
            AK::SoundEngine::ExecuteActionOnEvent(node->event_id, AkActionOnEventType_Pause, object, 10,
                                                  AkCurveInterpolation_Linear, node->kit_playing_id) == AK_Success) {
            audiolib_callback_post(AUDIOLIB_CB_PAUSED, node->playing_id);
            s = AUDIOLIB_NODE_PAUSING;
        }
    } else if ((f & AUDIOLIB_NODE_POST_NOW) != 0) {
        if (s == AUDIOLIB_NODE_QUEUED) {
            f &= ~AUDIOLIB_NODE_POST_NOW;
            node->flags = f;
            if (post_node(node) != 0) {
                s = AUDIOLIB_NODE_FAILED;
            }
        } else if (s == AUDIOLIB_NODE_PAUSED && AK::SoundEngine::ExecuteActionOnEvent(
                                                    node->event_id, AkActionOnEventType_Resume, object, 10,
                                                    AkCurveInterpolation_Linear, node->kit_playing_id) == AK_Success) {
            audiolib_callback_post(AUDIOLIB_CB_STARTED, node->playing_id);
            f &= ~AUDIOLIB_NODE_POST_NOW;
        }
    } else if ((f & AUDIOLIB_NODE_SEEK) != 0) {
        if (s == AUDIOLIB_NODE_PLAYING &&
            AK::SoundEngine::SeekOnEvent(node->event_id, object, node->seek_ms, false, 0) == AK_Success) {
            f &= ~AUDIOLIB_NODE_SEEK;
            node->seek_ms = -1;
        }
    }
    node->flags = f;
    if (s != node->state) {
        audiolib_node_set_state(node, s);
    }
}

void step_nodes(audiolib_sound_object_data* o)
{
    audiolib_event_list** link = &o->nodes;
    while (*link != nullptr) {
        audiolib_event_list* node = *link;
        node_step(node);
        if ((node->flags & AUDIOLIB_NODE_FINISHED) != 0) {
            *link = node->next;
            --o->node_count;
            audiolib_node_free(node);
        } else {
            link = &node->next;
        }
    }
}

void handle_object(audiolib_sound_object_data* o)
{
    if ((o->flags & AUDIOLIB_OBJ_REGISTRATION_PENDING) != 0) {
        char name[16];
        std::snprintf(name, sizeof(name), "%u", o->id);
        if (audiolib_kit_ready() && AK::SoundEngine::RegisterGameObj(audiolib_kit_object(o), name) == AK_Success) {
            o->flags &= ~AUDIOLIB_OBJ_REGISTRATION_PENDING;
        }
        return;
    }
    audiolib_object_update(o);
    if ((o->flags & AUDIOLIB_OBJ_PARAMETER_CHANGED) != 0) {
        send_settings(o->parameter_count > 0 ? &o->first_parameter : nullptr, false, o);
        o->flags &= ~AUDIOLIB_OBJ_PARAMETER_CHANGED;
    }
    if ((o->flags & AUDIOLIB_OBJ_SWITCH_CHANGED) != 0) {
        // The nodes wait for the next pass, so that a switch set together
        // with a post reaches the kit first.
        send_settings(o->switch_count > 0 ? &o->first_switch : nullptr, true, o);
        o->flags &= ~AUDIOLIB_OBJ_SWITCH_CHANGED;
    } else if (o->nodes != nullptr) {
        step_nodes(o);
    } else if ((o->flags & AUDIOLIB_OBJ_RELEASE_REQUESTED) != 0) {
        o->flags |= AUDIOLIB_OBJ_RELEASE_DUE;
    }
    if ((o->flags & AUDIOLIB_OBJ_RELEASE_DUE) != 0) {
        audiolib_object_destroy(o);
    }
}

}  // namespace

int32_t audiolib_object_update(audiolib_sound_object_data* o)
{
    if (!timestamp_valid(o->update_timer) || !timestamp_elapsed(o->update_timer)) {
        return 0;
    }
    timestamp_set(&o->update_timer, o->nodes != nullptr ? 33 : 5000);
    if (!audiolib_kit_ready()) {
        return -302;
    }
    const audiolib_environment environment = audiolib_get_environment();
    int32_t result = 0;
    if (o->position_count > 0) {
        const vector3 listener = audiolib_listener_position();
        float nearest = 10000.0f;
        for (audiolib_position* p = &o->first_position; p != nullptr; p = p->next) {
            const float dx = p->position.x - listener.x;
            const float dy = p->position.y - listener.y;
            const float dz = p->position.z - listener.z;
            p->distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (p->distance < nearest) {
                nearest = p->distance;
                o->nearest = p->position;
            }
        }
        o->distance = nearest;
        if (o->occlusion_explicit == 0) {
            audiolib_occlusion_list_update(o->id, o->nearest, &o->newly_started);
        }
        o->sends[1] = {environment.send1_bus, environment.send1_level};
        o->sends[2] = {environment.send2_bus, environment.send2_level};
        if (environment.environment_bus != 0 && inside(o->nearest, environment)) {
            o->sends[0] = {environment.environment_bus, environment.environment_level};
        } else {
            o->sends[0] = {};
        }
        send_positions(o);
        result = occlusion_step(o);
        if (o->distance_parameter != 0 && std::fabs(o->distance - o->distance_sent) > distance_threshold(o->distance)) {
            audiolib_set_kit_rtpc(o, AUDIOLIB_DISTANCE_PARAMETER, o->distance);
            o->distance_sent = o->distance;
        }
    } else {
        o->distance = 0;
        o->sends[0] = {environment.environment_bus, environment.environment_level};
        o->sends[1] = {environment.send1_bus, environment.send1_level};
        o->sends[2] = {environment.send2_bus, environment.send2_level};
    }
    send_aux(o);
    return result;
}

bool audiolib_playlist_init()
{
    if (g_started.load(std::memory_order_acquire)) {
        return true;
    }
    {
        os_critical_section_scope scope(audiolib_lock());
        audiolib_objects_reset();
        audiolib_occlusion_list_reset();
        audiolib_load_audio_info(-1, true);
    }
    // Outside the library lock: a pass holds the task lock, then takes it.
    if (audiolib_task_add(audiolib_playlist_process, "Playlist Process", nullptr) != 0) {
        return false;
    }
    g_started.store(true, std::memory_order_release);
    return true;
}

bool audiolib_playlist_started()
{
    return g_started.load(std::memory_order_acquire);
}

uint8_t audiolib_playlist_process(void*, uint32_t, uint32_t)
{
    if (!g_started.load(std::memory_order_acquire)) {
        return 0;
    }
    audiolib_prefetch_step();
    audiolib_position_queue_drain();
    if (!audiolib_even_pass()) {
        return 0;
    }
    os_critical_section_scope scope(audiolib_lock());
    audiolib_object_pool_lock();
    const uint32_t n = audiolib_objects_snapshot(g_walk);
    for (uint32_t i = 0; i < n; ++i) {
        if (g_walk[i]->id != 0) {
            handle_object(g_walk[i]);
        }
    }
    audiolib_object_pool_unlock();
    return 0;
}

void audiolib_playlist_shutdown()
{
    if (!g_started.load(std::memory_order_acquire)) {
        return;
    }
    // Stop everything that was posted, through its stop event when it has
    // one. A node the kit never reports ended is stopped outright after two
    // seconds, so that shutdown cannot hang on a lost notice.
    for (uint32_t round = 0; audiolib_node_count() > 0; ++round) {
        {
            os_critical_section_scope scope(audiolib_lock());
            const uint32_t n = audiolib_objects_snapshot(g_walk);
            for (uint32_t i = 0; i < n; ++i) {
                if (g_walk[i]->id == 0) {
                    continue;
                }
                for (audiolib_event_list* node = g_walk[i]->nodes; node != nullptr; node = node->next) {
                    if (round >= 200) {
                        node->flags |= AUDIOLIB_NODE_STOP;
                        continue;
                    }
                    if ((node->flags & (AUDIOLIB_NODE_STOPPED_BY_EVENT | AUDIOLIB_NODE_STOP)) != 0 ||
                        node->kit_playing_id == 0) {
                        continue;
                    }
                    const uint32_t stop = audiolib_stop_event_of(node->event_id);
                    if (stop != 0 && audiolib_post_event(g_walk[i]->id, stop, nullptr, 0) == 0) {
                        node->kit_playing_id = 0;
                        node->flags |= AUDIOLIB_NODE_STOPPED_BY_EVENT;
                    } else {
                        node->flags |= AUDIOLIB_NODE_STOP;
                    }
                }
            }
        }
        audiolib_wait_pass(10);
    }
    while (audiolib_object_count() > 0) {
        audiolib_release_all_objects();
        audiolib_wait_pass(10);
    }
    g_started.store(false, std::memory_order_release);
}

void audiolib_on_node_event(const audiolib_callback_record& record)
{
    os_critical_section_scope scope(audiolib_lock());
    audiolib_event_list* node = audiolib_node_find(static_cast<uint32_t>(record.value));
    if (node == nullptr) {
        return;
    }
    switch (record.type) {
        case AUDIOLIB_CB_STARTED:
            node->flags |= AUDIOLIB_NODE_KIT_STARTED;
            node->started = 1;
            break;
        case AUDIOLIB_CB_MARKER: {
            audiolib_sound_object_data* o = node->object;
            if (o != nullptr && o->marker_enabled != 0 && o->marker_callback != nullptr) {
                const audiolib_marker_info info{reinterpret_cast<void*>(o->marker_callback),
                                                0,
                                                node->kit_playing_id,
                                                o->user,
                                                record.time_ms,
                                                0,
                                                record.payload.label};
                o->marker_callback(&info);
            }
            break;
        }
        case AUDIOLIB_CB_PAUSED:
            node->flags |= AUDIOLIB_NODE_KIT_PAUSED;
            break;
        case AUDIOLIB_CB_ENDED:
            node->posted = 0;
            node->flags |= AUDIOLIB_NODE_KIT_ENDED;
            break;
        case AUDIOLIB_CB_POST_FAILED:
            node->posted = 0;
            node->flags |= AUDIOLIB_NODE_KIT_POST_FAILED;
            break;
        default:
            break;
    }
}

void audiolib_dispatch_voice_data(const uint8_t* buffer, uint32_t size)
{
    using namespace audiolib_files;
    if (buffer == nullptr || size < k_voice_data_header_size) {
        return;
    }
    const uint32_t magic = get_le32(buffer);
    const uint32_t version = get_le32(buffer + k_voice_data_version_field);
    const uint32_t line = get_le32(buffer + k_voice_data_line_id);
    const uint32_t event = get_le32(buffer + k_voice_data_event_id);
    const uint32_t count_a = get_le32(buffer + k_voice_data_count_a);
    const uint32_t offset_a = get_le32(buffer + k_voice_data_offset_a);
    const uint32_t count_b = get_le32(buffer + k_voice_data_count_b);
    const uint32_t offset_b = get_le32(buffer + k_voice_data_offset_b);
    const uint32_t value = get_le32(buffer + k_voice_data_value);
    const uint64_t body = size - k_voice_data_header_size;
    if (magic != k_voice_data_magic || version != static_cast<uint32_t>(audiolib_settings().voice_data_version) ||
        line == 0 || event == 0 || uint64_t{offset_a} + count_a > body || uint64_t{offset_b} + count_b > body) {
        return;
    }
    const uint8_t* data = buffer + k_voice_data_header_size;
    os_critical_section_scope scope(audiolib_lock());
    audiolib_object_pool_lock();
    const uint32_t n = audiolib_objects_snapshot(g_walk);
    audiolib_sound_object_data* chosen = nullptr;
    for (uint32_t i = 0; i < n && chosen == nullptr; ++i) {
        audiolib_sound_object_data* o = g_walk[i];
        if (o->id == 0 || (o->voice_line_ids[0] != line && o->voice_line_ids[1] != line)) {
            continue;
        }
        for (audiolib_event_list* node = o->nodes; node != nullptr; node = node->next) {
            if (node->event_id == event) {
                chosen = o;
                break;
            }
        }
    }
    if (chosen != nullptr) {
        const audiolib_voice_data record{chosen->user,
                                         count_a != 0 ? data + offset_a : nullptr,
                                         count_a,
                                         count_b != 0 ? data + offset_b : nullptr,
                                         count_b,
                                         value,
                                         chosen->voice_line_ids[0],
                                         event};
        audiolib_conversation_cue_next(&record);
        if (chosen->voice_data_callback != nullptr) {
            chosen->voice_data_callback(&record);
        }
    }
    audiolib_object_pool_unlock();
}
