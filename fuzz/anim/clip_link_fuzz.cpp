// Links arbitrary bytes as clip data, at an odd and at an aligned address; a
// clip that links is asked every query at ticks before, inside and past it,
// every track is sampled in full and root-only decoding, every bone weight
// and every curve, so that every read stays inside the data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"

namespace {

volatile float g_sink = 0.0f;

void sample_all(anim_clip_decode* s, int32_t tick)
{
    float sum = 0.0f;
    do {
        const quaternion q = anim_clip_sample_rotation(s, tick);
        const vector3 t = anim_clip_sample_translation(s, tick);
        sum += q.x + q.w + t.y;
    } while (anim_clip_next_track(s));
    g_sink = g_sink + sum;
}

void use_clip(int32_t clip)
{
    const int32_t end = anim_clip_duration_ticks(clip);
    const int32_t ticks[] = {-160, 0, end / 2, end, end + 160};
    const uint8_t* const curves = anim_clip_curve_section(clip);
    const int32_t curve_count = curves ? static_cast<int32_t>(anim_clip_from_index(clip)->curve_count) : 0;
    for (const int32_t a : ticks) {
        float sum = anim_clip_length_seconds(clip) + anim_clip_duration(-1, clip) + anim_clip_blend_in_time(clip) +
                    anim_clip_blend_out_time(clip) + anim_clip_total_turn(clip) + anim_clip_root_weight(clip, a) +
                    (anim_clip_moves(clip) ? 1.0f : 0.0f);
        for (const int32_t b : ticks) {
            vector3 at_b{};
            vector3 at_start{};
            anim_clip_root_translation_between(clip, a, b, &at_b, &at_start);
            sum += anim_clip_heading_change(clip, a, b) + at_b.x + at_start.z + anim_clip_root_delta(clip, a, b).y +
                   anim_clip_root_velocity(clip, a, b).z + anim_clip_root_motion(clip, a, b).x;
        }
        for (int32_t c = -1; c <= curve_count; ++c) {
            sum += anim_clip_curve_value(clip, c, a);
        }
        anim_clip_decode s{};
        if (anim_clip_decode_header(clip, &s)) {
            for (int32_t bone = -1; bone <= 129; ++bone) {
                sum += anim_clip_bone_weight(clip, bone, a, &s);
            }
            if (anim_clip_next_track(&s)) {
                sample_all(&s, a);
            }
        }
        if (anim_clip_decode_root(clip, &s)) {
            sum += anim_clip_bone_weight(clip, 0, a, &s);
            sample_all(&s, a);
        }
        g_sink = g_sink + sum;
    }
}

void link_at(const uint8_t* data, size_t size)
{
    const int32_t clip = anim_clip_register("input.animx", 0, false);
    if (anim_clip_link_data(clip, data, size, false) == clip) {
        use_clip(clip);
    }
    anim_clip_drop_data(clip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (anim_clip_table_clear(), true);
    (void)started;
    // Exact copies, so that a read past the end is caught: one at an odd
    // address, one at the heap's alignment.
    std::vector<uint8_t> odd(size + 1);
    std::memcpy(odd.data() + 1, data, size);
    link_at(odd.data() + 1, size);
    std::vector<uint8_t> aligned(data, data + size);
    link_at(aligned.data(), size);
    return 0;
}
