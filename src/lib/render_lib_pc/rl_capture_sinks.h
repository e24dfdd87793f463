// Frame capture sinks: the main window's frames handed to a caller as CPU
// images, one RGBA plane or three planes Y, U, V (U and V at half width and
// height), each with a time stamp in the sink's own time base. Each frame
// the back buffer is converted on the GPU to the sink's size and format and
// copied into a ring of four CPU-readable textures; a frame is handed over
// once its copy can be read without waiting, so the GPU never waits for the
// CPU, except when four frames are in flight (the oldest is then read with
// waiting before its slot is reused).
//
// The records are guarded by a reader-writer lock: add and remove may come
// from any thread; process runs on the render thread with the immediate
// context (from bind_back_buffer).
#pragma once

#include <cstdint>

struct os_timer_source;

constexpr int32_t RL_CAPTURE_SINKS = 8;
constexpr int32_t RL_CAPTURE_RING = 4;

enum rl_capture_format : int32_t {
    RL_CAPTURE_RGBA = 0,
    RL_CAPTURE_YUV = 1,
};

struct rl_capture_description {
    int32_t width;
    int32_t height;
    uint64_t time_base;  // ticks per second of the sink's time stamps
    int32_t format;
};

struct rl_capture_plane {
    const uint8_t* data;
    uint32_t pitch;
    uint32_t size;  // pitch x the plane's height
};

/// The caller's side.
class rl_capture_sink {
public:
    virtual ~rl_capture_sink() = default;
    virtual rl_capture_description describe() = 0;
    virtual void deliver_frame(uint64_t time_stamp, int32_t plane_count, const rl_capture_plane* planes) = 0;
    // Called once the sink was removed and every frame has been delivered.
    virtual uint8_t finish(uint32_t frame_count) = 0;
};

/// Registers a sink; false when it is refused (a YUV sink of odd size, a
/// missing technique, a target or copy texture the device refuses, no free
/// record).
bool rl_capture_sink_add(rl_capture_sink* sink);
/// Marks the sink's record for removal: its frames in flight are still
/// delivered, then finish is called and the record freed.
void rl_capture_sink_remove(rl_capture_sink* sink);
/// The per-frame step of every record (render thread).
void rl_capture_sinks_process();
/// Frees every record without delivering (renderer shutdown).
void rl_capture_sinks_clear();
int32_t rl_capture_sinks_count();
/// The clock of the time stamps; null for the core library's timer.
void rl_capture_sinks_set_timer(const os_timer_source* source);
