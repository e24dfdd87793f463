// What the boot shares between the main thread and the "Boot_render" thread
// that keeps the screen alive while the start-up runs: the boot progress,
// the boot flags, the pulse hand-shake and the legal screens. Each value has
// one writer; the plain values are relaxed atomics, so either thread may
// read them at any time.
//
// The hand-shake: while "Boot_render" runs it owns the renderer's immediate
// context between its passes; loading_pulse (main thread) asks for a pulse,
// "Boot_render" answers after its pass, and the main thread then takes the
// context, pumps the window messages, applies a display-mode change and
// gives the context back before it signals that the pulse is done.
#pragma once

#include <cstdint>

/// The boot progress, 0 to 1, as the loading screen shows it.
float boot_progress_get();
void boot_progress_set(float progress);

/// The boot flags.
enum boot_flag : int {
    BOOT_FLAG_RENDER_RUNNING,  // "Boot_render" is drawing (its own writes)
    BOOT_FLAG_RENDER_DONE,     // "Boot_render" has finished
    BOOT_FLAG_FINISHED,        // the gameplay start-up is over
    BOOT_FLAG_UI_READY,        // the interface is up
    BOOT_FLAG_STARTUP_COMPLETE,
    BOOT_FLAG_QUIT,  // the boot stops early: "Boot_render" leaves at its next pass
    BOOT_FLAG_COUNT,
};
bool boot_flag_get(boot_flag flag);
void boot_flag_set(boot_flag flag, bool value);

/// Clears the progress, the flags, the pulse hand-shake, the throttle and
/// the legal screens (tests, and a boot run again).
void boot_shared_reset();

/// The clock the boot's timers read (milliseconds, any origin) and the sleep
/// its waits use; null for either restores the system's.
void boot_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms));
/// Sleeps on that clock.
void boot_wait_ms(uint32_t ms);

/// Creates "Boot_render" through the thread table (normal priority, 256 KiB
/// of stack); false when the table refuses.
bool boot_render_start();
/// The thread's body: draws a pass at least every 30 ms until the boot is
/// finished, the legal screens are over and the save warning is down (or
/// the boot stops early), then sets BOOT_FLAG_RENDER_DONE.
uint32_t boot_render_main(void* unused);
/// Sets BOOT_FLAG_FINISHED and waits for BOOT_FLAG_RENDER_DONE, pumping the
/// window messages every 10 ms. Returns at once when "Boot_render" never
/// started. Main thread.
void boot_render_finish();
/// Waits for the thread's end and forgets its handle. Main thread.
void boot_render_close();

/// Defines and requests the legal screens' containers ("ui_legal_pc_us" for
/// the US region, else "ui_legal_pc"). Main thread.
void legal_screens_queue();
/// Releases every legal screen container that is loaded. Main thread.
void legal_screens_unload_loaded();
/// One step of the legal-screen machine, drawn into the frame being built on
/// a screen of that size ("Boot_render" calls it once a pass).
void legal_screens_update(int32_t width, int32_t height);
/// The legal-screen machine's state, 0 to 6 (6: the UI).
int32_t legal_screens_state();
/// Tests: the machine runs over `count` screens whose container status
/// (stream2_status) `status` answers, in place of the queued containers;
/// count 0 restores them.
void legal_screens_set_test_source(int32_t count, int32_t (*status)(int32_t index));

/// True while the save warning is to stay up (5,000 ms after the last legal
/// screen); when its time is over, hides the "safe_frame" element of the
/// "save_warning" document once and answers false.
bool save_warning_active();
