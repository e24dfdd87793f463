// What the boot shares between the main thread and the "Boot_render" thread
// that keeps the screen alive while the start-up runs: the boot progress and
// the boot flags. Each value has one writer; all are relaxed atomics, so
// either thread may read them at any time.
#pragma once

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
    BOOT_FLAG_COUNT,
};
bool boot_flag_get(boot_flag flag);
void boot_flag_set(boot_flag flag, bool value);

/// Clears the progress and every flag (tests, and a boot run again).
void boot_shared_reset();
