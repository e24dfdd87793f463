#include "game/audio/audio_events.h"

#include "lib/jolib/util/debug/call_trace.h"

void audio_post_pause_event()
{
    call_trace_append("audio_post_pause_event");
}

void audio_post_fade_state_event()
{
    call_trace_append("audio_post_fade_state_event");
}
