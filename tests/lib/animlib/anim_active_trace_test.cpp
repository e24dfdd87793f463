// A 200-frame trace of walk and run in the synchronised group and wave as a
// one-shot on layer 1 (triggers at frames 10 and 30): a few frames checked
// by hand, and the whole trace against the stored text, which later runs
// must reproduce exactly. SKYLINE_WRITE_ANIM_TRACE=1 writes the text anew.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim_test_active.h"

namespace {

struct entry_state {
    bool live;
    int32_t previous;
    int32_t current;
    float weight;
    int32_t state;
    uint64_t bits;
};

struct frame_state {
    float phase;
    entry_state walk;
    entry_state run;
    entry_state wave;
};

class active_trace : public active_test {
protected:
    entry_state state_of(int32_t anim)
    {
        const anim_active_entry* const e = entry(anim);
        if (e == nullptr) {
            return {false, 0, 0, 0.0f, 0, 0};
        }
        return {true, e->previous_tick, e->current_tick, e->weight, e->blend_state, e->trigger_bits};
    }

    std::vector<frame_state> run_trace()
    {
        const int32_t walk_clip = sample("walk");
        const int32_t run_clip = sample("run");
        const int32_t wave_clip = sample("wave");
        EXPECT_TRUE(anim_clip_add_trigger(wave_clip, step, 10));
        EXPECT_TRUE(anim_clip_add_trigger(wave_clip, foot, 30));
        const int32_t walk = anim_play_synced(handle, walk_clip, 1.0f, 0, 1.0f, 0.0f);
        const int32_t run = anim_play_synced(handle, run_clip, 0.5f, 0, 1.0f, 0.0f);
        const int32_t wave = anim_play(handle, wave_clip, ANIM_FLAG_LAYER_1, 0.0f, 1.0f, 1.0f, -1.0f, -1.0f);
        std::vector<frame_state> out;
        for (int frame = 0; frame < 200; ++frame) {
            if (frame > 0) {
                anim_advance_time(handle, k_frame_seconds);
            }
            out.push_back({anim_get_phase(handle), state_of(walk), state_of(run), state_of(wave)});
        }
        return out;
    }
};

std::string text_of(const std::vector<frame_state>& trace)
{
    std::ostringstream s;
    s << "# frame phase | walk, run, wave: previous current weight state trigger-bits\n";
    char line[256];
    for (size_t f = 0; f < trace.size(); ++f) {
        std::snprintf(line, sizeof line, "%zu %.9g", f, static_cast<double>(trace[f].phase));
        s << line;
        for (const entry_state* e : {&trace[f].walk, &trace[f].run, &trace[f].wave}) {
            if (!e->live) {
                s << " | -";
                continue;
            }
            std::snprintf(line, sizeof line, " | %d %d %.9g %d %llx", e->previous, e->current,
                          static_cast<double>(e->weight), e->state, static_cast<unsigned long long>(e->bits));
            s << line;
        }
        s << "\n";
    }
    return s.str();
}

// The distance of a phase from a value, around the circle.
float phase_distance(float phase, float want)
{
    const float d = std::fabs(phase - want);
    return d < 1.0f - d ? d : 1.0f - d;
}

TEST_F(active_trace, hand_checked_frames_and_the_stored_trace)
{
    const std::vector<frame_state> t = run_trace();
    ASSERT_EQ(t.size(), 200u);

    // Frame 0: as played. Every entry starts at tick 0 with weight 0; the
    // synchronised ones without a blend-in are full at once, wave blends in
    // over its default 5 frames.
    EXPECT_EQ(t[0].phase, 0.0f);
    EXPECT_EQ(t[0].walk.current, 0);
    EXPECT_EQ(t[0].walk.state, ANIM_BLEND_FULL);
    EXPECT_EQ(t[0].wave.state, ANIM_BLEND_IN);
    EXPECT_EQ(t[0].wave.weight, 0.0f);

    // Walk alone sets the cycle (run's 0.5 does not outweigh walk's 1), so
    // the phase moves 160 / 4,800 a frame; run follows it over 3,200 ticks.
    for (const int f : {1, 10, 29, 30, 31}) {
        const frame_state& s = t[static_cast<size_t>(f)];
        const float want = static_cast<float>(f % 30) / 30.0f;
        EXPECT_LT(phase_distance(s.phase, want), 1e-5f) << "frame " << f;
        EXPECT_EQ(s.walk.current, static_cast<int32_t>(std::floor(4800.0f * s.phase))) << "frame " << f;
        EXPECT_EQ(s.run.current, static_cast<int32_t>(std::floor(3200.0f * s.phase))) << "frame " << f;
        EXPECT_EQ(s.walk.weight, 1.0f);
        EXPECT_EQ(s.run.weight, 0.5f);
        // wave: 160 ticks a frame, fully in from frame 5.
        EXPECT_EQ(s.wave.current, 160 * f) << "frame " << f;
        EXPECT_EQ(s.wave.previous, 160 * (f - 1)) << "frame " << f;
        EXPECT_EQ(s.wave.weight, f == 1 ? 0.2f : 1.0f) << "frame " << f;
    }
    EXPECT_EQ(t[1].walk.current, 160);
    EXPECT_EQ(t[1].run.current, 106);  // floor(3,200 / 30)
    // Trigger slot 0 ("step", frame 10, tick 1,600) and slot 1 ("foot",
    // frame 30): both bits in the frame that crosses, the since-start bit
    // after.
    EXPECT_EQ(t[1].wave.bits, 0u);
    EXPECT_EQ(t[10].wave.bits, 3u);
    EXPECT_EQ(t[29].wave.bits, 2u);
    EXPECT_EQ(t[30].wave.bits, 2u | (3u << 3));
    EXPECT_EQ(t[31].wave.bits, 2u | (2u << 3));
    // Frame 40 starts the fade at 6,400 ticks; frame 45 ends it at the clip end.
    EXPECT_EQ(t[40].wave.state, ANIM_BLEND_OUT);
    EXPECT_TRUE(t[44].wave.live);
    EXPECT_FALSE(t[45].wave.live);

    const std::string text = text_of(t);
    const char* const write = std::getenv("SKYLINE_WRITE_ANIM_TRACE");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(SKYLINE_ANIM_TRACE) << text;
    }
    std::ifstream stored(SKYLINE_ANIM_TRACE);
    ASSERT_TRUE(stored.good()) << SKYLINE_ANIM_TRACE;
    std::stringstream want;
    want << stored.rdbuf();
    EXPECT_EQ(text, want.str());
    // And again in the same process: nothing carries between runs.
    TearDown();
    SetUp();
    EXPECT_EQ(text_of(run_trace()), text);
}

}  // namespace
