// The mixer: applies one published batch of commands at the start of a
// block, runs delayed actions and parameter ramps, then mixes every voice
// (the loudest `voice_limit` audibly, the rest virtually: their timelines,
// markers and ends go on) through the buses and the aux reverbs. It never
// allocates and never calls out: notices are queued for later delivery.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_engine.h"
#include "platform/os/os.h"

using namespace audio_bank;

namespace audio_internal::engine {
namespace {

constexpr float k_silent_db = -96.0f;
constexpr uint32_t k_fade_in_frames = 240;  // 5 ms: a virtual voice becoming audible
constexpr float k_pi = 3.14159265358979f;

float db_to_gain(float db)
{
    return db <= k_silent_db ? 0.0f : std::pow(10.0f, db / 20.0f);
}

uint32_t ms_to_frames(int64_t ms)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, 3600000) * 48);
}

uint32_t next_random(state& s)
{
    uint32_t x = s.random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.random = x;
    return x;
}

mixer_object* find_object(state& s, AkGameObjectID id)
{
    for (uint32_t i = 0; i < k_max_objects; ++i) {
        if (s.mixer_objects[i].used && s.mixer_objects[i].id == id) {
            return &s.mixer_objects[i];
        }
    }
    return nullptr;
}

const bank_event* find_event(state& s, AkUniqueID id, const loaded_bank** bank)
{
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        if (const bank_event* e = bank_find(s.mixer_banks[i]->events, s.mixer_banks[i]->event_count, id)) {
            *bank = s.mixer_banks[i];
            return e;
        }
    }
    return nullptr;
}

const bank_curve* init_curve(state& s, curve_kind kind)
{
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        const loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; b->init && k < b->curve_count; ++k) {
            if (b->curves[k].kind == static_cast<uint32_t>(kind)) {
                return &b->curves[k];
            }
        }
    }
    return nullptr;
}

void event_notice(state& s, const post_record& p, AkCallbackType type, const voice* v, uint32_t position,
                  const char* label)
{
    if ((p.flags & type) == 0 || p.callback == nullptr) {
        return;
    }
    notice n{};
    n.kind = notice_kind::event;
    n.type = type;
    n.callback = p.callback;
    n.cookie = p.cookie;
    n.object = p.object;
    n.playing_id = p.playing_id;
    n.event_id = p.event_id;
    n.position = position;
    if (label != nullptr) {
        std::memcpy(n.label, label, k_marker_label_size);
        n.label[k_marker_label_size - 1] = '\0';
    }
    if (v != nullptr) {
        n.node_id = v->node->id;
        n.media_id = v->media->id;
        const float rate = v->rate > 0 ? v->rate : 1.0f;
        n.duration_ms = static_cast<float>(v->media->frames) / rate * 1000.0f / static_cast<float>(k_rate);
    }
    (void)s;
    push_notice(n);
}

// Ends the post once nothing of it plays or waits.
void check_post_end(state& s, uint32_t index)
{
    post_record& p = s.posts[index];
    if (p.used && p.voices == 0 && p.pending == 0) {
        event_notice(s, p, AK_EndOfEvent, nullptr, 0, nullptr);
        p.used = false;
    }
}

void end_voice(state& s, voice& v)
{
    v.used = false;
    if (v.source != k_no_source) {
        source_release(s, v.source);
        v.source = k_no_source;
    }
    --s.posts[v.post].voices;
    check_post_end(s, v.post);
}

void start_fade(voice& v, float target, uint32_t frames)
{
    if (frames == 0) {
        v.fade = target;
        v.fade_step = 0;
        v.fade_frames = 0;
        return;
    }
    v.fade_step = (target - v.fade) / static_cast<float>(frames);
    v.fade_frames = frames;
}

void stop_voice(voice& v, uint32_t frames)
{
    v.stopping = true;
    // At least one block's ramp: a stop never clicks.
    start_fade(v, 0.0f, std::max(frames, 1u));
}

uint32_t switch_of(state& s, const bank_group* g, AkGameObjectID object, bool* found)
{
    *found = false;
    if (g->kind == static_cast<uint32_t>(group_kind::state_group)) {
        for (uint32_t i = 0; i < s.state_count; ++i) {
            if (s.states[i].group == g->id) {
                *found = true;
                return s.states[i].state;
            }
        }
        return 0;
    }
    if (const mixer_object* o = find_object(s, object)) {
        for (uint32_t i = 0; i < o->switch_count; ++i) {
            if (o->switches[i].group == g->id) {
                *found = true;
                return o->switches[i].state;
            }
        }
    }
    return 0;
}

// The sound a node plays now (containers choose), or null.
bank_node* choose(state& s, bank_node* n, AkGameObjectID object, uint32_t depth)
{
    if (n == nullptr || depth > k_max_node_depth) {
        return nullptr;
    }
    switch (static_cast<node_kind>(n->kind)) {
        case node_kind::sound:
        case node_kind::external_source:
        case node_kind::input_source:
            return n;
        case node_kind::sequence: {
            if (n->child_count == 0) {
                return nullptr;
            }
            bank_node* c = n->children[n->sequence_next % n->child_count].node;
            n->sequence_next = (n->sequence_next + 1) % n->child_count;
            return choose(s, c, object, depth + 1);
        }
        case node_kind::random: {
            if (n->child_count == 0) {
                return nullptr;
            }
            const bool avoid = (n->flags & k_node_flag_avoid_repeat) != 0 && n->child_count > 1;
            uint64_t total = 0;
            for (uint32_t i = 0; i < n->child_count; ++i) {
                if (!(avoid && i == n->last_random)) {
                    total += std::max(n->children[i].value, 1u);
                }
            }
            uint64_t pick = next_random(s) % total;
            uint32_t chosen = 0;
            for (uint32_t i = 0; i < n->child_count; ++i) {
                if (avoid && i == n->last_random) {
                    continue;
                }
                const uint64_t w = std::max(n->children[i].value, 1u);
                if (pick < w) {
                    chosen = i;
                    break;
                }
                pick -= w;
            }
            n->last_random = chosen;
            return choose(s, n->children[chosen].node, object, depth + 1);
        }
        case node_kind::switch_container: {
            bool found = false;
            const uint32_t value = switch_of(s, n->group, object, &found);
            for (uint32_t i = 0; found && i < n->child_count; ++i) {
                if (n->children[i].value == value) {
                    return choose(s, n->children[i].node, object, depth + 1);
                }
            }
            return choose(s, n->default_child, object, depth + 1);
        }
    }
    return nullptr;
}

void play(state& s, uint32_t post, const loaded_bank* bank, uint32_t node_id, uint32_t fade_ms)
{
    post_record& p = s.posts[post];
    bank_node* target = bank_find(bank->nodes, bank->node_count, node_id);
    bank_node* sound = choose(s, target, p.object, 0);
    // Media that cannot be had: nothing starts, so no duration notice.
    if (sound == nullptr) {
        return;
    }
    const bank_media* media = sound->media;
    uint32_t source = k_no_source;
    switch (static_cast<node_kind>(sound->kind)) {
        case node_kind::external_source:
            if (p.ext_file == 0 || p.ext_cookie != sound->cookie) {
                return;
            }
            source = source_start_stream(s, p.ext_file, nullptr, sound->loop_count, sound->priority);
            break;
        case node_kind::input_source:
            source = source_start_input(s, p.playing_id);
            break;
        default:
            if (media == nullptr && sound->stream_file != 0) {
                source = source_start_stream(s, sound->stream_file, nullptr, sound->loop_count, sound->priority);
            } else if (media != nullptr && media->info.codec == k_codec_opus) {
                source = source_start_stream(s, 0, media, sound->loop_count, sound->priority);
            } else if (media == nullptr || media->frames == 0) {
                return;
            }
            break;
    }
    if (media == nullptr && source == k_no_source) {
        return;
    }
    if (source != k_no_source) {
        media = source_media(s, source);
    }
    for (uint32_t i = 0; i < k_max_voices; ++i) {
        voice& v = s.voices[i];
        if (v.used) {
            continue;
        }
        v = voice{};
        v.used = true;
        v.post = post;
        v.bank = bank;
        v.node = sound;
        v.played = target;
        v.media = media;
        v.source = source;
        v.object = p.object;
        v.infinite = sound->loop_count == 0;
        v.loops_left = sound->loop_count > 0 ? sound->loop_count - 1 : 0;
        v.fade = fade_ms > 0 ? 0.0f : 1.0f;
        start_fade(v, 1.0f, ms_to_frames(fade_ms));
        ++p.voices;
        return;
    }
    if (source != k_no_source) {
        source_release(s, source);
    }
}

bool voice_plays(const voice& v, uint32_t node_id)
{
    if (v.played != nullptr && v.played->id == node_id) {
        return true;
    }
    for (const bank_node* n = v.node; n != nullptr; n = n->parent) {
        if (n->id == node_id) {
            return true;
        }
    }
    return false;
}

void pause_voice(voice& v, bool pause, uint32_t frames)
{
    if (pause) {
        if (!v.paused && !v.stopping) {
            v.pausing = true;
            start_fade(v, 0.0f, std::max(frames, 1u));
        }
    } else if (v.paused || v.pausing) {
        v.paused = false;
        v.pausing = false;
        start_fade(v, 1.0f, frames);
    }
}

void set_global(state& s, uint32_t id, float value, uint32_t frames)
{
    param_value* slot = nullptr;
    for (uint32_t i = 0; i < s.global_count; ++i) {
        if (s.globals[i].id == id) {
            slot = &s.globals[i];
        }
    }
    if (slot == nullptr) {
        if (s.global_count == k_max_globals) {
            return;
        }
        slot = &s.globals[s.global_count++];
        *slot = param_value{id, value, value, 0};
    }
    slot->target = value;
    slot->frames_left = frames;
    if (frames == 0) {
        slot->value = value;
    }
}

void set_state(state& s, uint32_t group, uint32_t value)
{
    for (uint32_t i = 0; i < s.state_count; ++i) {
        if (s.states[i].group == group) {
            s.states[i].state = value;
            return;
        }
    }
    if (s.state_count < k_max_states) {
        s.states[s.state_count++] = switch_value{group, value};
    }
}

void set_switch(mixer_object& o, uint32_t group, uint32_t value)
{
    for (uint32_t i = 0; i < o.switch_count; ++i) {
        if (o.switches[i].group == group) {
            o.switches[i].state = value;
            return;
        }
    }
    if (o.switch_count < k_max_switches) {
        o.switches[o.switch_count++] = switch_value{group, value};
    }
}

void run_action(state& s, uint32_t post, const loaded_bank* bank, const bank_action& a)
{
    const post_record& p = s.posts[post];
    switch (static_cast<action_kind>(a.kind)) {
        case action_kind::play:
            play(s, post, bank, a.target, a.fade_ms);
            break;
        case action_kind::stop:
        case action_kind::pause:
        case action_kind::resume:
            for (uint32_t i = 0; i < k_max_voices; ++i) {
                voice& v = s.voices[i];
                if (!v.used || v.object != p.object || !voice_plays(v, a.target)) {
                    continue;
                }
                if (a.kind == static_cast<uint32_t>(action_kind::stop)) {
                    stop_voice(v, ms_to_frames(a.fade_ms));
                } else {
                    pause_voice(v, a.kind == static_cast<uint32_t>(action_kind::pause), ms_to_frames(a.fade_ms));
                }
            }
            break;
        case action_kind::stop_event:
            for (uint32_t i = 0; i < k_max_voices; ++i) {
                voice& v = s.voices[i];
                if (v.used && v.object == p.object && s.posts[v.post].event_id == a.target) {
                    stop_voice(v, ms_to_frames(a.fade_ms));
                }
            }
            break;
        case action_kind::set_state:
            set_state(s, a.target, a.value_id);
            break;
        case action_kind::set_switch:
            if (mixer_object* o = find_object(s, p.object)) {
                set_switch(*o, a.target, a.value_id);
            }
            break;
        case action_kind::set_parameter:
            set_global(s, a.target, a.value, ms_to_frames(a.fade_ms));
            break;
    }
}

void start_post(state& s, const command& c)
{
    const loaded_bank* bank = nullptr;
    const bank_event* e = find_event(s, c.a, &bank);
    uint32_t index = k_max_posts;
    for (uint32_t i = 0; i < k_max_posts; ++i) {
        if (!s.posts[i].used) {
            index = i;
            break;
        }
    }
    post_record p{true, c.c, c.a, c.object, c.b, c.callback, c.cookie, 0, 0, c.ext_cookie, c.ext_file};
    if (index == k_max_posts || e == nullptr || find_object(s, c.object) == nullptr) {
        // Nothing can play (the bank went, or every post is in use): the
        // post still ends, so its caller is never left waiting.
        event_notice(s, p, AK_EndOfEvent, nullptr, 0, nullptr);
        return;
    }
    s.posts[index] = p;
    // Delayed actions wait; the others run now, in order.
    for (uint32_t i = 0; i < e->action_count; ++i) {
        const bank_action& a = e->actions[i];
        if (a.delay_ms == 0) {
            run_action(s, index, bank, a);
            continue;
        }
        for (uint32_t k = 0; k < k_max_scheduled; ++k) {
            if (!s.scheduled[k].used) {
                s.scheduled[k] = scheduled_action{true, index, bank, &a, ms_to_frames(a.delay_ms)};
                ++s.posts[index].pending;
                break;
            }
        }
    }
    check_post_end(s, index);
}

bool event_matches(state& s, const voice& v, const command& c)
{
    const post_record& p = s.posts[v.post];
    return p.event_id == c.a && (c.object == AK_INVALID_GAME_OBJECT || v.object == c.object) &&
           (c.c == 0 || p.playing_id == c.c);
}

void remove_object(state& s, mixer_object& o)
{
    for (uint32_t i = 0; i < k_max_voices; ++i) {
        if (s.voices[i].used && s.voices[i].object == o.id) {
            stop_voice(s.voices[i], 0);
        }
    }
    o.used = false;
}

void apply(state& s, const command* cmds, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const command& c = cmds[i];
        mixer_object* o = nullptr;
        switch (c.kind) {
            case command_kind::add_object:
                if (find_object(s, c.object) == nullptr) {
                    for (uint32_t k = 0; k < k_max_objects; ++k) {
                        if (!s.mixer_objects[k].used) {
                            s.mixer_objects[k] = mixer_object{};
                            s.mixer_objects[k].used = true;
                            s.mixer_objects[k].id = c.object;
                            break;
                        }
                    }
                }
                break;
            case command_kind::remove_object:
                if ((o = find_object(s, c.object)) != nullptr) {
                    remove_object(s, *o);
                }
                break;
            case command_kind::remove_all_objects:
                for (uint32_t k = 0; k < k_max_objects; ++k) {
                    if (s.mixer_objects[k].used) {
                        remove_object(s, s.mixer_objects[k]);
                    }
                }
                break;
            case command_kind::set_positions:
                if ((o = find_object(s, c.object)) != nullptr) {
                    o->position_count = 0;
                    for (uint32_t k = 0; k < c.a && i + 1 < count; ++k) {
                        o->positions[o->position_count++] = cmds[++i].position;
                    }
                } else {
                    i += c.a;
                }
                break;
            case command_kind::position:
                break;
            case command_kind::obstruction:
                if ((o = find_object(s, c.object)) != nullptr) {
                    o->obstruction = c.value;
                }
                break;
            case command_kind::aux_sends:
                if ((o = find_object(s, c.object)) != nullptr) {
                    o->send_count = c.a;
                    std::memcpy(o->sends, c.sends, sizeof o->sends);
                }
                break;
            case command_kind::post:
                start_post(s, c);
                break;
            case command_kind::action_on_event:
                for (uint32_t k = 0; k < k_max_voices; ++k) {
                    voice& v = s.voices[k];
                    if (v.used && event_matches(s, v, c)) {
                        pause_voice(v, c.b == AkActionOnEventType_Pause, ms_to_frames(c.ms));
                    }
                }
                break;
            case command_kind::seek:
                for (uint32_t k = 0; k < k_max_voices; ++k) {
                    voice& v = s.voices[k];
                    if (!v.used || !event_matches(s, v, c)) {
                        continue;
                    }
                    const uint64_t frame = static_cast<uint64_t>(c.ms) * v.media->rate / 1000;
                    if (v.source != k_no_source) {
                        // The timeline starts again where the stream resumes.
                        source_seek(s, v.source, static_cast<uint32_t>(std::min<uint64_t>(frame, ~0u)));
                        v.position = 0;
                        continue;
                    }
                    v.position = static_cast<double>(std::min<uint64_t>(frame, v.media->frames));
                    v.next_marker = 0;
                    while (v.next_marker < v.media->marker_count &&
                           v.media->markers[v.next_marker].frame < static_cast<uint32_t>(v.position)) {
                        ++v.next_marker;
                    }
                }
                break;
            case command_kind::stop_playing_id:
                for (uint32_t k = 0; k < k_max_voices; ++k) {
                    voice& v = s.voices[k];
                    if (v.used && s.posts[v.post].playing_id == c.c) {
                        stop_voice(v, ms_to_frames(c.ms));
                    }
                }
                for (uint32_t k = 0; k < k_max_scheduled; ++k) {
                    scheduled_action& a = s.scheduled[k];
                    if (a.used && s.posts[a.post].playing_id == c.c) {
                        a.used = false;
                        --s.posts[a.post].pending;
                        check_post_end(s, a.post);
                    }
                }
                break;
            case command_kind::stop_all:
                for (uint32_t k = 0; k < k_max_voices; ++k) {
                    voice& v = s.voices[k];
                    if (v.used && (c.object == AK_INVALID_GAME_OBJECT || v.object == c.object)) {
                        stop_voice(v, 0);
                    }
                }
                break;
            case command_kind::rtpc:
                if (c.object == AK_INVALID_GAME_OBJECT) {
                    set_global(s, c.a, c.value, ms_to_frames(c.ms));
                } else if ((o = find_object(s, c.object)) != nullptr) {
                    param_value* slot = nullptr;
                    for (uint32_t k = 0; k < o->override_count; ++k) {
                        if (o->overrides[k].id == c.a) {
                            slot = &o->overrides[k];
                        }
                    }
                    if (slot == nullptr && o->override_count < k_max_overrides) {
                        slot = &o->overrides[o->override_count++];
                        *slot = param_value{c.a, c.value, c.value, 0};
                    }
                    if (slot != nullptr) {
                        slot->target = c.value;
                        slot->frames_left = ms_to_frames(c.ms);
                        if (slot->frames_left == 0) {
                            slot->value = c.value;
                        }
                    }
                }
                break;
            case command_kind::set_switch:
                if ((o = find_object(s, c.object)) != nullptr) {
                    set_switch(*o, c.a, c.b);
                }
                break;
            case command_kind::set_state:
                set_state(s, c.a, c.b);
                break;
        }
    }
}

// Moves a ramp one block on: it reaches its target exactly when its frames
// run out.
void step_param(param_value& p)
{
    if (p.frames_left == 0) {
        return;
    }
    const uint32_t n = std::min(p.frames_left, k_block);
    p.value += (p.target - p.value) * static_cast<float>(n) / static_cast<float>(p.frames_left);
    p.frames_left -= n;
    if (p.frames_left == 0) {
        p.value = p.target;
    }
}

float param_of(state& s, const mixer_object* o, const bank_binding& b)
{
    for (uint32_t i = 0; o != nullptr && i < o->override_count; ++i) {
        if (o->overrides[i].id == b.parameter) {
            return o->overrides[i].value;
        }
    }
    for (uint32_t i = 0; i < s.global_count; ++i) {
        if (s.globals[i].id == b.parameter) {
            return s.globals[i].value;
        }
    }
    return b.parameter_record != nullptr ? b.parameter_record->default_value : 0.0f;
}

void update_buses(state& s)
{
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; k < b->bus_count; ++k) {
            b->buses[k].param_db = 0;
        }
    }
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; k < b->binding_count; ++k) {
            const bank_binding& x = b->bindings[k];
            if (x.bus != nullptr) {
                x.bus->param_db += x.curve->eval(param_of(s, nullptr, x));
            }
        }
    }
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; k < b->bus_count; ++k) {
            float db = 0;
            for (const bank_bus* x = &b->buses[k]; x != nullptr; x = x->parent) {
                db += x->volume_db + x->param_db;
            }
            b->buses[k].gain = db_to_gain(db);
        }
    }
}

AkVector sub(const AkVector& a, const AkVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const AkVector& a, const AkVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
AkVector cross(const AkVector& a, const AkVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Sets the voice's targets for this block.
void voice_targets(state& s, voice& v, const AkSoundPosition& listener, const bank_curve* obstruction_volume,
                   const bank_curve* obstruction_lowpass)
{
    const mixer_object* o = find_object(s, v.object);
    float db = 0;
    float cents = 0;
    float lowpass = 0;
    for (const bank_node* n = v.node; n != nullptr; n = n->parent) {
        db += n->volume_db;
        cents += n->pitch_cents;
        lowpass += n->lowpass;
    }
    float send_db = v.node->aux_level_db;
    for (const bank_node* n = v.node; n != nullptr; n = n->parent) {
        for (uint32_t i = 0; i < n->binding_count; ++i) {
            const bank_binding& b = n->bindings[i];
            const float y = b.curve->eval(param_of(s, o, b));
            switch (static_cast<bind_property>(b.property)) {
                case bind_property::volume:
                    db += y;
                    break;
                case bind_property::pitch:
                    cents += y;
                    break;
                case bind_property::lowpass:
                    lowpass += y;
                    break;
                case bind_property::send:
                    send_db += y;
                    break;
                case bind_property::bus_volume:
                    break;
            }
        }
    }
    float left = 0.70710678f;
    float right = 0.70710678f;
    if ((v.node->flags & k_node_flag_3d) != 0) {
        // The nearest of the object's positions; none: at the listener.
        AkVector d{};
        float distance = 0;
        if (o != nullptr && o->position_count > 0) {
            float best = -1;
            for (uint32_t i = 0; i < o->position_count; ++i) {
                const AkVector e = sub(o->positions[i].position, listener.position);
                const float dd = dot(e, e);
                if (best < 0 || dd < best) {
                    best = dd;
                    d = e;
                }
            }
            distance = std::sqrt(best);
        }
        if (v.node->attenuation != nullptr) {
            db += v.node->attenuation->eval(distance);
        }
        const AkVector right_axis = cross(listener.top, listener.front);
        const float x = dot(d, right_axis);
        const float z = dot(d, listener.front);
        // Two channels give no front-back cue: behind folds onto in front.
        const float azimuth = (x == 0 && z == 0) ? 0.0f : std::atan2(x, std::fabs(z));
        const float angle = k_pi / 4 + azimuth / 2;
        left = std::cos(angle);
        right = std::sin(angle);
    }
    if (o != nullptr && o->obstruction > 0) {
        if (obstruction_volume != nullptr) {
            db += obstruction_volume->eval(o->obstruction);
        }
        if (obstruction_lowpass != nullptr) {
            lowpass += obstruction_lowpass->eval(o->obstruction);
        }
    }
    const float bus_gain = v.node->bus != nullptr ? v.node->bus->gain : 1.0f;
    const float gain = db_to_gain(db) * bus_gain;
    v.bus = v.node->bus;
    v.target_l = gain * left;
    v.target_r = gain * right;
    v.loudness = std::max(v.target_l, v.target_r);
    v.rate = static_cast<float>(v.media->rate) / static_cast<float>(k_rate) *
             std::exp2(std::clamp(cents, -4800.0f, 4800.0f) / 1200.0f);
    lowpass = std::clamp(lowpass, 0.0f, 100.0f);
    if (lowpass <= 0) {
        v.lp_coef = 0;
    } else {
        // 0..100 maps to a cutoff from 24 kHz down to about 23 Hz.
        const float cutoff = 24000.0f * std::exp2(-lowpass / 10.0f);
        v.lp_coef = 1.0f - std::exp(-2.0f * k_pi * cutoff / static_cast<float>(k_rate));
    }
    v.send_count = 0;
    const float dry = db_to_gain(db);
    if (v.node->aux_bus != nullptr && v.node->aux_bus->aux) {
        v.send_bus[v.send_count] = v.node->aux_bus;
        v.send_gain[v.send_count++] = dry * db_to_gain(send_db);
    }
    for (uint32_t i = 0; o != nullptr && i < o->send_count; ++i) {
        for (uint32_t b = 0; b < s.mixer_bank_count; ++b) {
            bank_bus* bus = bank_find(s.mixer_banks[b]->buses, s.mixer_banks[b]->bus_count, o->sends[i].aux_bus);
            if (bus != nullptr && bus->aux) {
                v.send_bus[v.send_count] = bus;
                v.send_gain[v.send_count++] = dry * std::clamp(o->sends[i].level, 0.0f, 1.0f);
                break;
            }
        }
    }
}

// Sample `frame` of channel `ch`, wrapping into the loop while it loops.
float sample_at(const voice& v, int64_t frame, uint32_t ch)
{
    const bank_media& m = *v.media;
    if ((v.infinite || v.loops_left > 0) && frame >= m.loop_end) {
        frame = m.loop_start + (frame - m.loop_end) % (m.loop_end - m.loop_start);
    }
    if (frame < 0 || frame >= m.frames) {
        return 0.0f;
    }
    return static_cast<float>(m.pcm[frame * m.channels + ch]) * (1.0f / 32768.0f);
}

float cubic(float y0, float y1, float y2, float y3, float t)
{
    const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c = -0.5f * y0 + 0.5f * y2;
    return ((a * t + b) * t + c) * t + y1;
}

// Fires the markers at or before the current frame; false never.
void fire_markers(state& s, voice& v)
{
    const auto frame = static_cast<uint32_t>(v.position);
    while (v.next_marker < v.media->marker_count && v.media->markers[v.next_marker].frame <= frame) {
        const bank_marker& m = v.media->markers[v.next_marker++];
        event_notice(s, s.posts[v.post], AK_Marker, &v, m.frame, m.label);
    }
}

// At the loop end or the media end: wraps (true) or ends the timeline.
bool wrap_or_end(voice& v)
{
    const bank_media& m = *v.media;
    if ((v.infinite || v.loops_left > 0) && v.position >= m.loop_end) {
        v.position -= m.loop_end - m.loop_start;
        if (!v.infinite) {
            --v.loops_left;
        }
        v.next_marker = 0;
        while (v.next_marker < m.marker_count && m.markers[v.next_marker].frame < m.loop_start) {
            ++v.next_marker;
        }
        return true;
    }
    return v.position < m.frames;
}

// Mixes `run` frames of a resampled, filtered or sending voice from its
// position on, into `out` (frame `at` of the block); the run crosses no cue
// point, loop end or fade end.
// `frame(i0, t, x)` gives the interpolated frame at i0 + t in x[0..channels).
template <typename Frame>
void mix_run(voice& v, float* out, uint32_t at, uint32_t run, float gl, float gr, float dl, float dr, uint32_t channels,
             const Frame& frame)
{
    const bool spread = channels == 2 && (v.node->flags & k_node_flag_3d) == 0;
    const double rate = v.rate;
    const float lp = v.lp_coef;
    float fade = v.fade;
    const float fade_step = v.fade_frames > 0 ? v.fade_step : 0.0f;
    double position = v.position;
    for (uint32_t i = 0; i < run; ++i) {
        const auto i0 = static_cast<int64_t>(position);
        const auto t = static_cast<float>(position - static_cast<double>(i0));
        float x[2] = {0.0f, 0.0f};
        frame(i0, t, x);
        float xl = x[0];
        float xr = channels == 2 ? x[1] : x[0];
        if (lp > 0) {
            v.lp_state[0] += lp * (xl - v.lp_state[0]);
            v.lp_state[1] += lp * (xr - v.lp_state[1]);
            xl = v.lp_state[0];
            xr = v.lp_state[1];
        }
        const float cl = (gl + dl * static_cast<float>(i)) * fade;
        const float cr = (gr + dr * static_cast<float>(i)) * fade;
        if (spread) {
            out[2 * i] += xl * cl * 1.41421356f;
            out[2 * i + 1] += xr * cr * 1.41421356f;
        } else {
            const float mono = 0.5f * (xl + xr);
            out[2 * i] += mono * cl;
            out[2 * i + 1] += mono * cr;
        }
        for (uint32_t k = 0; k < v.send_count; ++k) {
            const float g = v.send_gain[k] * fade * 0.5f * (xl + xr);
            v.send_bus[k]->aux_in[2 * (at + i)] += g;
            v.send_bus[k]->aux_in[2 * (at + i) + 1] += g;
        }
        fade += fade_step;
        position += rate;
    }
    v.position = position;
}

void mix_resampled(voice& v, float* out, uint32_t at, uint32_t run, float gl, float gr, float dl, float dr)
{
    const bank_media& m = *v.media;
    const uint32_t channels = m.channels;
    mix_run(v, out, at, run, gl, gr, dl, dr, channels, [&](int64_t i0, float t, float* x) {
        if (i0 >= 1 && i0 + 2 < static_cast<int64_t>(m.loop_end) && i0 + 2 < static_cast<int64_t>(m.frames)) {
            // Inside the media: no wrapping or edges to mind.
            const int16_t* p = m.pcm + (i0 - 1) * channels;
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const float k = 1.0f / 32768.0f;
                x[ch] = cubic(p[ch] * k, p[channels + ch] * k, p[2 * channels + ch] * k, p[3 * channels + ch] * k, t);
            }
        } else {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                x[ch] = cubic(sample_at(v, i0 - 1, ch), sample_at(v, i0, ch), sample_at(v, i0 + 1, ch),
                              sample_at(v, i0 + 2, ch), t);
            }
        }
    });
}

enum class fade_end { none, stopped, paused };

// Moves the voice's fade `run` frames on; says when a stop or a pause
// completed.
fade_end advance_fade(voice& v, uint32_t run)
{
    if (v.fade_frames == 0) {
        return fade_end::none;
    }
    const uint32_t n = std::min(run, v.fade_frames);
    v.fade += v.fade_step * static_cast<float>(n);
    v.fade_frames -= n;
    if (v.fade_frames > 0) {
        return fade_end::none;
    }
    v.fade = v.fade_step < 0 ? 0.0f : 1.0f;
    v.fade_step = 0;
    if (v.stopping) {
        return fade_end::stopped;
    }
    if (v.pausing) {
        v.pausing = false;
        v.paused = true;
        return fade_end::paused;
    }
    return fade_end::none;
}

// After a run: the gain ramps and the block position move on, then the fade.
fade_end end_run(voice& v, uint32_t run, float dl, float dr, float* gl, float* gr, uint32_t* f)
{
    *gl += dl * static_cast<float>(run);
    *gr += dr * static_cast<float>(run);
    *f += run;
    return advance_fade(v, run);
}

// A voice of a decoded source: the window is filled for the whole block
// first; without the data the block is exact silence and the position
// holds. The duration notice comes with the first mixed frame.
bool mix_source_voice(state& s, voice& v, float* out, uint32_t frames)
{
    const double rate = v.rate;
    const auto first = static_cast<int64_t>(std::floor(v.position)) - 1;
    const auto last = static_cast<int64_t>(std::floor(v.position + rate * frames)) + 2;
    const bool ready = source_fill(s, v.source, first, last);
    if (source_failed(s, v.source)) {
        return false;
    }
    source_starved(s, v.source, !ready && v.started);
    if (!ready) {
        if (v.stopping) {
            return false;
        }
        if (v.pausing) {
            v.pausing = false;
            v.paused = true;
            v.fade = 0;
            v.fade_frames = 0;
        }
        return true;
    }
    if (!v.started) {
        v.started = true;
        event_notice(s, s.posts[v.post], AK_Duration, &v, 0, nullptr);
    }
    int64_t base = 0;
    uint32_t count = 0;
    const float* w = source_window(s, v.source, &base, &count);
    const auto at = [&](int64_t i, uint32_t ch) {
        const int64_t k = i - base;
        return k >= 0 && k < count ? w[2 * k + ch] : 0.0f;
    };
    const uint32_t channels = v.media->channels == 2 ? 2 : 1;
    const float dl = (v.target_l - v.gain_l) / static_cast<float>(frames);
    const float dr = (v.target_r - v.gain_r) / static_cast<float>(frames);
    float gl = v.gain_l;
    float gr = v.gain_r;
    uint32_t f = 0;
    while (f < frames) {
        uint32_t run = frames - f;
        if (v.fade_frames > 0) {
            run = std::min(run, v.fade_frames);
        }
        const bool whole = v.position == std::floor(v.position);
        if (out != nullptr && rate == 1.0 && whole && v.lp_coef == 0 && v.send_count == 0) {
            // Unit rate: the window's frames as they are.
            const int64_t k0 = static_cast<int64_t>(v.position) - base;
            const bool spread = channels == 2 && (v.node->flags & k_node_flag_3d) == 0;
            const float step = v.fade_frames > 0 ? v.fade_step : 0.0f;
            float fade = v.fade;
            float* o = out + 2 * f;
            if (k0 >= 0 && k0 + run <= count && channels == 1 && step == 0) {
                // The common case: straight multiply-adds.
                const float* x = w + 2 * k0;
                const float al = gl * fade;
                const float ar = gr * fade;
                const float sl = dl * fade;
                const float sr = dr * fade;
                for (uint32_t i = 0; i < run; ++i) {
                    o[2 * i] += x[2 * i] * (al + sl * static_cast<float>(i));
                    o[2 * i + 1] += x[2 * i] * (ar + sr * static_cast<float>(i));
                }
            } else {
                for (uint32_t i = 0; i < run; ++i) {
                    const int64_t k = k0 + i;
                    float xl = k >= 0 && k < count ? w[2 * k] : 0.0f;
                    float xr = k >= 0 && k < count ? w[2 * k + 1] : 0.0f;
                    if (spread) {
                        xl *= 1.41421356f;
                        xr *= 1.41421356f;
                    } else if (channels == 2) {
                        xl = xr = 0.5f * (xl + xr);
                    }
                    o[2 * i] += xl * (gl + dl * static_cast<float>(i)) * fade;
                    o[2 * i + 1] += xr * (gr + dr * static_cast<float>(i)) * fade;
                    fade += step;
                }
            }
            v.position += run;
        } else if (out != nullptr) {
            mix_run(v, out + 2 * f, f, run, gl, gr, dl, dr, channels, [&](int64_t i0, float t, float* x) {
                for (uint32_t ch = 0; ch < channels; ++ch) {
                    x[ch] =
                        t == 0.0f ? at(i0, ch) : cubic(at(i0 - 1, ch), at(i0, ch), at(i0 + 1, ch), at(i0 + 2, ch), t);
                }
            });
        } else {
            v.position += rate * run;
        }
        const fade_end e = end_run(v, run, dl, dr, &gl, &gr, &f);
        if (e == fade_end::stopped) {
            return false;
        }
        if (e == fade_end::paused) {
            return true;
        }
    }
    return !source_done(s, v.source, v.position);
}

// Mixes the block, then reports the markers it passed, as a voice playing
// from memory does: those on its last frame too once the media ended.
bool run_source_voice(state& s, voice& v, float* out, uint32_t frames)
{
    const bool goes_on = mix_source_voice(s, v, out, frames);
    const bool inclusive = !goes_on && source_done(s, v.source, v.position);
    while (const bank_marker* m = source_marker_reached(s, v.source, v.position, inclusive)) {
        event_notice(s, s.posts[v.post], AK_Marker, &v, m->frame, m->label);
    }
    return goes_on;
}

// Runs `frames` frames of the voice; mixes them into `out` (and the sends)
// when it is audible. The gains ramp from the last block's to this one's.
// False when the voice's timeline ended.
bool run_voice(state& s, voice& v, float* out, uint32_t frames)
{
    const bank_media& m = *v.media;
    const float dl = (v.target_l - v.gain_l) / static_cast<float>(frames);
    const float dr = (v.target_r - v.gain_r) / static_cast<float>(frames);
    float gl = v.gain_l;
    float gr = v.gain_r;
    const bool unity = v.rate == 1.0f && v.lp_coef == 0 && v.send_count == 0;
    uint32_t f = 0;
    while (f < frames) {
        fire_markers(s, v);
        // A run ends at the next marker, the loop or media end, or the end
        // of a fade.
        const auto at = static_cast<uint32_t>(v.position);
        const uint32_t limit = (v.infinite || v.loops_left > 0) ? m.loop_end : m.frames;
        uint32_t run = frames - f;
        if (v.fade_frames > 0) {
            run = std::min(run, v.fade_frames);
        }
        if (unity && v.position == static_cast<double>(at)) {
            run = std::min(run, limit - at);
            if (v.next_marker < m.marker_count) {
                run = std::min(run, m.markers[v.next_marker].frame - at);
            }
            if (out != nullptr) {
                float fade = v.fade;
                const float step = v.fade_frames > 0 ? v.fade_step : 0.0f;
                const int16_t* pcm = m.pcm + static_cast<size_t>(at) * m.channels;
                float* o = out + 2 * f;
                if (m.channels == 1 && step == 0) {
                    // The common case: straight multiply-adds.
                    float al = gl * fade;
                    float ar = gr * fade;
                    const float sl = dl * fade;
                    const float sr = dr * fade;
                    for (uint32_t i = 0; i < run; ++i) {
                        const float x = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
                        o[2 * i] += x * al;
                        o[2 * i + 1] += x * ar;
                        al += sl;
                        ar += sr;
                    }
                } else {
                    for (uint32_t i = 0; i < run; ++i) {
                        const float k = (1.0f / 32768.0f) * fade;
                        const float xl = static_cast<float>(pcm[i * m.channels]) * k;
                        const float xr = static_cast<float>(pcm[i * m.channels + m.channels - 1]) * k;
                        const float cl = gl + dl * static_cast<float>(i);
                        const float cr = gr + dr * static_cast<float>(i);  // fade is in k
                        if (m.channels == 2 && (v.node->flags & k_node_flag_3d) == 0) {
                            o[2 * i] += xl * cl * 1.41421356f;
                            o[2 * i + 1] += xr * cr * 1.41421356f;
                        } else {
                            const float x = 0.5f * (xl + xr);
                            o[2 * i] += x * cl;
                            o[2 * i + 1] += x * cr;
                        }
                        fade += step;
                    }
                }
            }
            v.position += run;
        } else {
            // Resampled, filtered or sent: a run up to the next cue point or
            // the loop or media end, whichever the position reaches first.
            double bound = limit;
            if (v.next_marker < m.marker_count) {
                bound = std::min(bound, static_cast<double>(m.markers[v.next_marker].frame));
            }
            const double steps = std::ceil((bound - v.position) / v.rate);
            run = std::min(run, static_cast<uint32_t>(std::clamp(steps, 1.0, 65536.0)));
            if (out != nullptr) {
                mix_resampled(v, out + 2 * f, f, run, gl, gr, dl, dr);
            } else {
                v.position += static_cast<double>(v.rate) * run;
            }
        }
        const fade_end e = end_run(v, run, dl, dr, &gl, &gr, &f);
        if (e == fade_end::stopped) {
            return false;
        }
        if (e == fade_end::paused) {
            return true;
        }
        if (v.position >= ((v.infinite || v.loops_left > 0) ? m.loop_end : m.frames) && !wrap_or_end(v)) {
            fire_markers(s, v);
            return false;
        }
    }
    return true;
}

}  // namespace

void mix_block(state& s, float* out)
{
    // The published batch, copied so the API callers wait only for the copy.
    uint32_t count = 0;
    {
        const os_critical_section_scope lock(s.commands_mutex);
        while (s.command_head != s.command_published) {
            s.applying[count++] = s.commands[s.command_head % k_max_commands];
            ++s.command_head;
        }
    }
    apply(s, s.applying, count);
    sources_service(s);

    for (uint32_t i = 0; i < k_max_scheduled; ++i) {
        scheduled_action& a = s.scheduled[i];
        if (!a.used) {
            continue;
        }
        if (a.frames_left > k_block) {
            a.frames_left -= k_block;
            continue;
        }
        a.used = false;
        --s.posts[a.post].pending;
        run_action(s, a.post, a.bank, *a.action);
        check_post_end(s, a.post);
    }
    for (uint32_t i = 0; i < s.global_count; ++i) {
        step_param(s.globals[i]);
    }
    for (uint32_t i = 0; i < k_max_objects; ++i) {
        mixer_object& o = s.mixer_objects[i];
        for (uint32_t k = 0; o.used && k < o.override_count; ++k) {
            step_param(o.overrides[k]);
        }
    }
    update_buses(s);

    AkSoundPosition listener;
    {
        AkGameObjectID id = 0;
        {
            const os_critical_section_scope lock(s.objects_mutex);
            id = s.listener;
        }
        const mixer_object* l = find_object(s, id);
        if (l != nullptr && l->position_count > 0) {
            listener = l->positions[0];
        }
    }
    const bank_curve* obstruction_volume = init_curve(s, curve_kind::obstruction_volume);
    const bank_curve* obstruction_lowpass = init_curve(s, curve_kind::obstruction_lowpass);

    // Rank the voices: priority, then loudness.
    uint32_t active = 0;
    for (uint32_t i = 0; i < k_max_voices; ++i) {
        voice& v = s.voices[i];
        if (!v.used || v.paused) {
            continue;
        }
        voice_targets(s, v, listener, obstruction_volume, obstruction_lowpass);
        s.voice_order[active++] = i;
    }
    std::sort(s.voice_order, s.voice_order + active, [&](uint32_t a, uint32_t b) {
        const voice& x = s.voices[a];
        const voice& y = s.voices[b];
        if (x.node->priority != y.node->priority) {
            return x.node->priority > y.node->priority;
        }
        if (x.loudness != y.loudness) {
            return x.loudness > y.loudness;
        }
        return a < b;
    });

    std::memset(out, 0, sizeof(float) * 2 * k_block);
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        const loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; k < b->bus_count; ++k) {
            if (b->buses[k].aux) {
                std::memset(b->buses[k].aux_in, 0, sizeof(float) * 2 * k_block);
            }
        }
    }
    uint32_t audible = 0;
    uint32_t virtual_voices = 0;
    for (uint32_t r = 0; r < active; ++r) {
        voice& v = s.voices[s.voice_order[r]];
        const bool fresh = !v.started;
        if (fresh && v.source == k_no_source) {
            v.started = true;
            event_notice(s, s.posts[v.post], AK_Duration, &v, 0, nullptr);
        }
        const bool hear = r < s.platform.voice_limit;
        if (hear && !v.audible) {
            // No ramp up from silence: a new sound starts at its gain, and
            // one that was virtual fades in over 5 ms where it now is.
            v.gain_l = v.target_l;
            v.gain_r = v.target_r;
            if (!fresh && !v.stopping && !v.pausing && v.fade_frames == 0) {
                v.fade = 0;
                start_fade(v, 1.0f, k_fade_in_frames);
            }
        }
        v.audible = hear;
        (hear ? audible : virtual_voices)++;
        const bool goes_on = v.source != k_no_source ? run_source_voice(s, v, hear ? out : nullptr, k_block)
                                                     : run_voice(s, v, hear ? out : nullptr, k_block);
        v.gain_l = hear ? v.target_l : 0.0f;
        v.gain_r = hear ? v.target_r : 0.0f;
        if (!goes_on) {
            end_voice(s, v);
        }
    }
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        const loaded_bank* b = s.mixer_banks[i];
        for (uint32_t k = 0; k < b->bus_count; ++k) {
            const bank_bus& bus = b->buses[k];
            if (bus.aux) {
                reverb_process(bus.reverb, bus.aux_in, out, k_block, bus.gain * db_to_gain(bus.wet_db));
            }
        }
    }
    s.audible_count = audible;
    s.virtual_count = virtual_voices;
    s.rendered += k_block;
}

void mixer_drop_bank(state& s, const loaded_bank* bank)
{
    for (uint32_t i = 0; i < k_max_scheduled; ++i) {
        scheduled_action& a = s.scheduled[i];
        if (a.used && a.bank == bank) {
            a.used = false;
            --s.posts[a.post].pending;
            check_post_end(s, a.post);
        }
    }
    for (uint32_t i = 0; i < k_max_voices; ++i) {
        voice& v = s.voices[i];
        if (v.used && v.bank == bank) {
            end_voice(s, v);
        }
    }
    for (uint32_t i = 0; i < s.mixer_bank_count; ++i) {
        if (s.mixer_banks[i] == bank) {
            // Keep the order: lookups go first to last.
            std::memmove(&s.mixer_banks[i], &s.mixer_banks[i + 1], sizeof(loaded_bank*) * (s.mixer_bank_count - i - 1));
            --s.mixer_bank_count;
            break;
        }
    }
}

}  // namespace audio_internal::engine
