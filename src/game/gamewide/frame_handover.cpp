#include "game/gamewide/frame_handover.h"

#include <atomic>

#include "lib/jolib/util/time/frame_timer.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

// How long a waiter looks at the flag before it sleeps. The other side
// answers within microseconds when it is running (the render thread takes a
// frame it was waiting for, the main thread hands one over), and a sleep
// costs a wake-up through the kernel on each hand-over, several times what
// the null device's whole frame costs.
constexpr uint32_t k_handover_spin_us = 50;

// Created before main runs; never destroyed (the render thread may still be
// waiting on them when the process ends).
struct handover {
    os_spin_event frame_ready{k_handover_spin_us};
    os_spin_event frame_taken{k_handover_spin_us};
    os_spin_event frame_done{k_handover_spin_us};
    std::atomic<uint8_t> taken_flag{0};
    std::atomic<uint8_t> done_flag{0};
    std::atomic<uint32_t> done_time_us{0};
    // The frame timer's counter of the frame handed over; the render thread
    // copies it when it takes the frame. The main thread is inside
    // frame_wait_taken at that moment, so this is the counter the render
    // thread would read itself, without reading the timer across threads.
    std::atomic<int32_t> frame_number_ready{0};
    std::atomic<int32_t> frame_number_taken{0};
    int32_t frame_number_waited = 0;  // under idle_lock
    std::atomic<int32_t> wait_time_us{0};
    os_critical_section idle_lock;
    os_critical_section taken_lock;

    std::atomic<uint8_t> render_running{0};
    std::atomic<uint8_t> building{0};
    std::atomic<uint8_t> world_frame{1};
    std::atomic<uint8_t> world_rendered{0};
};

handover& h()
{
    static handover* const instance = new handover;
    return *instance;
}

// Created before main so that the first caller never races the creation.
[[maybe_unused]] const bool g_handover_created = (h(), true);

uint32_t now_us()
{
    return static_cast<uint32_t>(os_perf_counter() / (os_perf_frequency() / 1'000'000));
}

}  // namespace

void render_wait_idle(bool resync)
{
    handover& s = h();
    s.idle_lock.enter();
    const int32_t taken = s.frame_number_taken.load(std::memory_order_acquire);
    if (taken != s.frame_number_waited) {
        s.frame_number_waited = taken;
        const uint64_t start = os_perf_counter();
        // A render thread stuck in a frame must not freeze the window: keep
        // its messages flowing once a second while we wait.
        while (!s.frame_done.wait(1000)) {
            pump_messages();
        }
        const uint64_t ticks = os_perf_counter() - start;
        s.wait_time_us.store(static_cast<int32_t>(ticks / (os_perf_frequency() / 1'000'000)),
                             std::memory_order_relaxed);
    } else if (!resync) {
        s.idle_lock.leave();
        return;
    } else {
        const int32_t number = frame_timer().calls - 1;
        s.frame_number_taken.store(number, std::memory_order_release);
        s.frame_number_waited = number;
    }
    s.frame_done.reset();
    s.done_flag.store(0, std::memory_order_release);
    s.idle_lock.leave();
}

void frame_signal_ready()
{
    handover& s = h();
    s.frame_number_ready.store(frame_timer().calls, std::memory_order_release);
    s.frame_ready.set();
}

void frame_wait_taken()
{
    handover& s = h();
    s.taken_lock.enter();
    while (!s.frame_taken.wait(OS_WAIT_INFINITE)) {
    }
    s.taken_lock.leave();
}

bool frame_clear_taken()
{
    return h().taken_flag.exchange(0, std::memory_order_acq_rel) != 0;
}

bool frame_render_wait_ready(uint32_t timeout_ms)
{
    return h().frame_ready.wait(timeout_ms);
}

void frame_render_taken()
{
    handover& s = h();
    // The number first: a main-thread render_wait_idle that follows the
    // taken signal must see that there is a frame to wait for.
    s.frame_number_taken.store(s.frame_number_ready.load(std::memory_order_acquire), std::memory_order_release);
    s.taken_flag.store(1, std::memory_order_release);
    s.building.store(0, std::memory_order_release);
    s.frame_taken.set();
}

void frame_render_done()
{
    handover& s = h();
    s.done_time_us.store(now_us(), std::memory_order_relaxed);
    s.done_flag.store(1, std::memory_order_release);
    s.frame_done.set();
}

void frame_render_thread_set_running(bool running)
{
    h().render_running.store(running ? 1 : 0, std::memory_order_release);
}

bool frame_render_thread_running()
{
    return h().render_running.load(std::memory_order_acquire) != 0;
}

void frame_building_begin()
{
    h().building.store(1, std::memory_order_release);
}

bool frame_building()
{
    handover& s = h();
    if (s.render_running.load(std::memory_order_acquire) == 0) {
        return true;
    }
    return s.building.load(std::memory_order_acquire) != 0;
}

void frame_world_enable()
{
    h().world_frame.store(1, std::memory_order_relaxed);
}

void frame_world_disable()
{
    h().world_frame.store(0, std::memory_order_relaxed);
}

bool frame_world_enabled()
{
    return h().world_frame.load(std::memory_order_relaxed) != 0;
}

void frame_world_rendered_set(bool value)
{
    h().world_rendered.store(value ? 1 : 0, std::memory_order_relaxed);
}

bool frame_world_rendered()
{
    return h().world_rendered.load(std::memory_order_relaxed) != 0;
}

int32_t render_wait_time_us()
{
    return h().wait_time_us.load(std::memory_order_relaxed);
}

uint32_t frame_done_time_us()
{
    return h().done_time_us.load(std::memory_order_relaxed);
}

bool frame_done_flag()
{
    return h().done_flag.load(std::memory_order_acquire) != 0;
}
