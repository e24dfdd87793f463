#include "lib/animlib/anim_pose.h"

#include <cmath>

#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_angles.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

constexpr int32_t k_layers = 5;

struct bone_accumulator {
    float weight;
    bool angle_blend;
    quaternion rotation;
};

// What one evaluation keeps, all of it on the evaluating thread's stack.
struct pose_scratch {
    bone_accumulator acc[ANIM_POSE_MAX_BONES];
    vector3 translation[ANIM_POSE_MAX_BONES];
    float weight[ANIM_ACTIVE_MAX][ANIM_POSE_MAX_BONES];
    anim_clip_decode decode[ANIM_ACTIVE_MAX];
    const uint8_t* track_map[ANIM_ACTIVE_MAX];  // track -> rig bone; null: track index
    bool decoded[ANIM_ACTIVE_MAX];
};

constexpr quaternion k_identity{0.0f, 0.0f, 0.0f, 1.0f};

struct pose_context {
    const anim_rig_instance* inst;
    const anim_skeleton* skeleton;
    int32_t rig_bones;
    int32_t bones;  // skeleton bones evaluated: within the output's capacity
    const int32_t* lod;
    int32_t threshold;
};

bool in_lod(const pose_context& p, int32_t skeleton_bone)
{
    return p.lod == nullptr || p.lod[skeleton_bone] >= p.threshold;
}

// Whether the rig bone follows the parent instance instead.
bool from_parent(const pose_context& p, int32_t rig_bone)
{
    const int16_t* const map = p.inst->parent_bone_map;
    return map != nullptr && rig_bone >= 0 && rig_bone < p.rig_bones && map[rig_bone] != -1;
}

quaternion normalized(quaternion q)
{
    quaternion_normalize(&q);
    return q;
}

// Heading and pitch of a rotation's forward axis, the way
// anim_angles_to_matrix builds them (forward y = -sin pitch).
void heading_pitch(const quaternion& q, float* heading, float* pitch)
{
    matrix33 m;
    quaternion_to_matrix(q, &m);
    const float y = m.fvec.y < -1.0f ? -1.0f : (m.fvec.y > 1.0f ? 1.0f : m.fvec.y);
    if (1.0f - std::fabs(y) <= 1e-7f) {
        *heading = atan2_poly(-m.rvec.z, m.rvec.x);
    } else {
        *heading = atan2_poly(m.fvec.x, m.fvec.z);
    }
    *pitch = atan2_poly(-y, std::sqrt(1.0f - y * y));
}

// s of A's heading and pitch and 1 - s of q's, with no roll.
quaternion angle_blend(const quaternion& a, const quaternion& q, float s)
{
    float ha = 0.0f;
    float pa = 0.0f;
    float hq = 0.0f;
    float pq = 0.0f;
    heading_pitch(a, &ha, &pa);
    heading_pitch(q, &hq, &pq);
    matrix33 m;
    anim_angles_to_matrix(&m, s * pa + (1.0f - s) * pq, 0.0f, s * ha + (1.0f - s) * hq);
    quaternion out;
    quaternion_from_matrix(&out, m);
    quaternion_normalize(&out);
    return out;
}

// The entries of each layer that can weigh anything (positive weight and a
// decoded clip), in list order: the others keep the weight 0 they start
// with and add nothing to any sum.
struct layer_lists {
    int32_t count[k_layers];
    int32_t entry[k_layers][ANIM_ACTIVE_MAX];
};

// The clip's weight for a rig bone: anim_clip_bone_weight, without its
// checks for a clip whose tracks carry no weight curves (1 where a track
// drives the bone, else 0).
float clip_bone_weight(const anim_active_entry& e, const anim_clip_decode& d, int32_t rig_bone)
{
    if ((d.flags & CLIP_FLAG_WEIGHTS) != 0) {
        return anim_clip_bone_weight(e.clip, rig_bone, e.current_tick, &d);
    }
    int32_t track = rig_bone;
    if (d.has_map) {
        track = rig_bone < d.map_size ? d.bone_to_track[rig_bone] : CLIP_NO_BONE;
    }
    return track != CLIP_NO_BONE && track < d.track_count ? 1.0f : 0.0f;
}

// Step 3: each bone's weight per entry, layers from the top down, each
// layer scaled to what the layers above left.
void bone_weights(const pose_context& p, pose_scratch& s, const layer_lists& layers)
{
    const anim_rig_instance& inst = *p.inst;
    for (int32_t j = 0; j < p.bones; ++j) {
        const int32_t rig_bone = p.skeleton->skeleton_to_rig[j];
        if (!in_lod(p, j) || from_parent(p, rig_bone)) {
            continue;
        }
        s.acc[j].angle_blend = (p.skeleton->procedural[j] & ANIM_PROC_ANGLE_BLEND) != 0;
        float total = 0.0f;
        for (int32_t layer = k_layers - 1; layer >= 0; --layer) {
            const int32_t n = layers.count[layer];
            if (n == 0) {
                continue;
            }
            const int32_t* const list = layers.entry[layer];
            float layer_sum = 0.0f;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t k = list[i];
                const anim_active_entry& e = inst.active[k];
                const float w = clip_bone_weight(e, s.decode[k], rig_bone) * e.weight;
                s.weight[k][j] = w;
                layer_sum += (e.flags & ANIM_FLAG_ADDITIVE) == 0 ? w : 0.0f;
            }
            const float left = 1.0f - total;
            const float share = layer_sum > 0.0f && left / layer_sum < 1.0f ? left / layer_sum : 1.0f;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t k = list[i];
                const bool additive = (inst.active[k].flags & ANIM_FLAG_ADDITIVE) != 0;
                s.weight[k][j] *= layer_sum > 0.0f && !additive ? share : left;
            }
            total += layer_sum;
            // Full: the lower layers keep the weight 0 they started with.
            if (total >= 1.0f) {
                break;
            }
        }
    }
}

// Calls f(skeleton bone, weight) for each track of entry i that drives a
// bone of positive weight, with the decode state at that track.
template <typename F>
void for_each_track(const pose_context& p, pose_scratch& s, int32_t i, F f)
{
    anim_clip_decode state = s.decode[i];
    for (int32_t track = 0; anim_clip_next_track(&state); ++track) {
        const int32_t rig_bone = s.track_map[i] != nullptr ? s.track_map[i][track] : track;
        if (rig_bone == CLIP_NO_BONE || rig_bone >= p.rig_bones || rig_bone >= ANIM_POSE_MAX_BONES ||
            from_parent(p, rig_bone)) {
            continue;
        }
        const int32_t g = p.skeleton->rig_to_skeleton[rig_bone];
        if (g < 0 || g >= p.bones || !in_lod(p, g) || !(s.weight[i][g] > 0.0f)) {
            continue;
        }
        f(g, s.weight[i][g], state);
    }
}

int32_t whole_frame_tick(int32_t tick)
{
    return tick / ANIM_TICKS_PER_FRAME * ANIM_TICKS_PER_FRAME;
}

// Step 4: the non-additive entries blended bone by bone in list order.
void blend_pass(const pose_context& p, pose_scratch& s)
{
    const anim_rig_instance& inst = *p.inst;
    for (int32_t i = 0; i < inst.active_count; ++i) {
        const anim_active_entry& e = inst.active[i];
        if ((e.flags & ANIM_FLAG_ADDITIVE) != 0 || !(e.weight > 0.0f) || !s.decoded[i]) {
            continue;
        }
        const int32_t t = (e.flags & ANIM_FLAG_SNAP) != 0 ? whole_frame_tick(e.current_tick) : e.current_tick;
        for_each_track(p, s, i, [&](int32_t g, float h, const anim_clip_decode& state) {
            const quaternion q = anim_clip_sample_rotation(&state, t);
            const vector3 v = anim_clip_sample_translation(&state, t);
            bone_accumulator& a = s.acc[g];
            vector3& out = s.translation[g];
            if (a.weight != 0.0f) {
                const float share = a.weight / (a.weight + h);
                out = {share * out.x + (1.0f - share) * v.x, share * out.y + (1.0f - share) * v.y,
                       share * out.z + (1.0f - share) * v.z};
                if (a.angle_blend) {
                    a.rotation = angle_blend(a.rotation, q, share);
                } else {
                    quaternion_interpolate(&a.rotation, normalized(a.rotation), normalized(q), 1.0f - share);
                }
            } else {
                out = v;
                a.rotation = q;
            }
            a.weight += h;
        });
    }
}

// Step 5: the additive entries applied on top, each relative to its base.
void additive_pass(const pose_context& p, pose_scratch& s)
{
    const anim_rig_instance& inst = *p.inst;
    for (int32_t i = 0; i < inst.active_count; ++i) {
        const anim_active_entry& e = inst.active[i];
        if ((e.flags & ANIM_FLAG_ADDITIVE) == 0 || !(e.weight > 0.0f) || !s.decoded[i]) {
            continue;
        }
        const bool synced = (e.flags & ANIM_FLAG_SYNCED) != 0;
        // A synchronised entry is sampled a frame ahead of the group.
        int32_t u = synced && e.current_tick <= INT32_MAX - ANIM_TICKS_PER_FRAME ? e.current_tick + ANIM_TICKS_PER_FRAME
                                                                                 : e.current_tick;
        if ((e.flags & ANIM_FLAG_SNAP) != 0) {
            const int32_t length = anim_clip_duration_ticks(e.clip);
            u = whole_frame_tick(u) < length ? whole_frame_tick(u) : length;
        }
        for_each_track(p, s, i, [&](int32_t g, float w, const anim_clip_decode& state) {
            const quaternion base_rotation = synced ? k_identity : anim_clip_sample_rotation(&state, 0);
            const vector3 base_translation =
                synced ? vector3{0.0f, 0.0f, 0.0f} : anim_clip_sample_translation(&state, 0);
            const quaternion r = anim_clip_sample_rotation(&state, u);
            const vector3 v = anim_clip_sample_translation(&state, u);
            vector3& out = s.translation[g];
            out = {out.x + (v.x - base_translation.x) * w, out.y + (v.y - base_translation.y) * w,
                   out.z + (v.z - base_translation.z) * w};
            // r * conj(base) * accumulated (Hamilton products); the
            // multiply takes its operands right to left.
            quaternion inverse_base;
            quaternion_conjugate(base_rotation, &inverse_base);
            quaternion delta;
            quaternion_multiply(&delta, inverse_base, r);
            quaternion target;
            quaternion_multiply(&target, s.acc[g].rotation, delta);
            quaternion_interpolate(&s.acc[g].rotation, s.acc[g].rotation, target, w);
        });
    }
}

void pose_set_identity(matrix44* m)
{
    m->row[0] = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
    m->row[1] = _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f);
    m->row[2] = _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f);
    m->row[3] = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
}

// Step 6: rotations and translations written, bind offsets added.
void finish(const pose_context& p, const pose_scratch& s, matrix44* out)
{
    anim_bone_state* const states = p.inst->bone_states;
    const anim_rig* const rig = p.inst->rig;
    for (int32_t j = 0; j < p.bones; ++j) {
        const int32_t rig_bone = p.skeleton->skeleton_to_rig[j];
        if (!in_lod(p, j) || from_parent(p, rig_bone)) {
            continue;
        }
        states[j].flags |= ANIM_BONE_EVALUATED;
        vector3 t{0.0f, 0.0f, 0.0f};
        matrix33 rows{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        if (s.acc[j].weight > 0.0f) {
            quaternion_to_matrix(s.acc[j].rotation, &rows);
            t = s.translation[j];
            states[j].flags |= ANIM_BONE_ROTATION_EVALUATED;
        }
        // Overrides (ANIM_BONE_OVERRIDDEN) come with the bone-matrix build;
        // nothing sets the bit before it.
        const vector3 bind = anim_rig_bone_bind(rig, rig_bone);
        t = {t.x + bind.x, t.y + bind.y, t.z + bind.z};
        out[j].row[0] = _mm_set_ps(0.0f, rows.rvec.z, rows.rvec.y, rows.rvec.x);
        out[j].row[1] = _mm_set_ps(0.0f, rows.uvec.z, rows.uvec.y, rows.uvec.x);
        out[j].row[2] = _mm_set_ps(0.0f, rows.fvec.z, rows.fvec.y, rows.fvec.x);
        out[j].row[3] = _mm_set_ps(1.0f, t.z, t.y, t.x);
    }
}

}  // namespace

void anim_evaluate_pose(int32_t handle, matrix44* local_pose, int32_t capacity, const int32_t* lod_levels,
                        int32_t lod_threshold)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr || inst->pose_allocation == nullptr || inst->skeleton == nullptr || local_pose == nullptr) {
        return;
    }
    const int32_t rig_bones = inst->rig != nullptr ? inst->rig->bone_count : 0;
    const int32_t skeleton_bones = inst->skeleton->bone_count;
    int32_t fill = rig_bones > skeleton_bones ? rig_bones : skeleton_bones;
    fill = fill < ANIM_POSE_MAX_BONES ? fill : ANIM_POSE_MAX_BONES;
    fill = fill < capacity ? fill : (capacity > 0 ? capacity : 0);
    for (int32_t j = 0; j < fill; ++j) {
        pose_set_identity(&local_pose[j]);
    }
    const pose_context p{inst,       inst->skeleton, rig_bones, skeleton_bones < fill ? skeleton_bones : fill,
                         lod_levels, lod_threshold};

    pose_scratch s;
    for (int32_t j = 0; j < p.bones; ++j) {
        s.acc[j] = {0.0f, false, k_identity};
        s.translation[j] = {0.0f, 0.0f, 0.0f};
    }
    layer_lists layers{};
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_active_entry& e = inst->active[i];
        for (int32_t j = 0; j < p.bones; ++j) {
            s.weight[i][j] = 0.0f;
        }
        s.decoded[i] = false;
        s.track_map[i] = nullptr;
        if (!anim_clip_is_playable(e.clip)) {
            e.weight = 0.0f;
        } else if (e.weight > 0.0f) {
            s.decoded[i] = anim_clip_decode_header(e.clip, &s.decode[i]);
            const anim_clip* const c = anim_clip_from_index(e.clip);
            s.track_map[i] = s.decode[i].has_map ? c->data + c->map_offset : nullptr;
        }
        if (s.decoded[i] && e.layer >= 0 && e.layer < k_layers) {
            layers.entry[e.layer][layers.count[e.layer]++] = i;
        }
    }
    bone_weights(p, s, layers);
    blend_pass(p, s);
    additive_pass(p, s);
    finish(p, s, local_pose);
}

bool anim_bone_is_animated(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr || bone < 0) {
        return false;
    }
    if (inst->bone_states != nullptr && inst->skeleton != nullptr) {
        return bone < inst->skeleton->bone_count && (inst->bone_states[bone].flags & ANIM_BONE_ROTATION_EVALUATED) != 0;
    }
    for (int32_t i = 0; i < inst->active_count; ++i) {
        anim_clip_decode state;
        if (!anim_clip_decode_header(inst->active[i].clip, &state)) {
            continue;
        }
        const bool has_track = state.has_map ? bone < CLIP_MAX_BONES && state.bone_to_track[bone] != CLIP_NO_BONE
                                             : bone < state.track_count;
        if (has_track) {
            return true;
        }
    }
    return false;
}
