// Per-thread render contexts. Each thread that draws owns a pointer to a
// state manager. All threads start on the one immediate state manager,
// which drives the device's immediate context; a thread that records while
// another thread owns the immediate context gets a deferred state manager
// of its own. The render-context lock (re-entrant, made at program start)
// decides who owns the immediate context: it is held from
// rl_take_immediate_context to rl_release_immediate_context.
//
// Each thread's state manager pointer is thread-local and changed only by
// its own thread. rl_set_thread_deferred takes no lock and runs on the main
// thread only (asserted in debug builds).
#pragma once

class rl_state_manager;

/// Makes the calling thread a render thread: creates the immediate state
/// manager when none exists, makes it the thread's and attaches the thread
/// to the primitive renderer, the shader library and the material library.
void rl_initialize_thread();
/// The reverse; a deferred state manager of the thread is released.
void rl_shutdown_thread();
bool rl_thread_is_initialized();

/// Enters the render-context lock (and keeps it). A thread on a deferred
/// state manager releases it and takes the immediate one (the three users
/// are told: immediate). Then the device's immediate context is acquired.
void rl_take_immediate_context();
/// Gives the device's immediate context up. A thread that was switched by
/// the take gets a fresh deferred copy of the immediate state manager (the
/// three users are told: deferred). Leaves the lock.
void rl_release_immediate_context();
/// Main thread. On: a thread on the immediate state manager gets a deferred
/// copy. Off: a deferred state manager is released and the immediate one
/// used. The three users are told only when something changed.
void rl_set_thread_deferred(bool on);
/// Whether the thread's state manager is not the immediate one (also true
/// for a thread without one).
bool rl_thread_has_deferred_context();

/// The calling thread's state manager, or null.
rl_state_manager* rl_get_state_manager();
rl_state_manager* rl_get_immediate_state_manager();
/// Releases the immediate state manager (the renderer's destroy).
void rl_release_immediate_state_manager();
/// Records the calling thread as the main thread (renderer start-up).
void rl_render_context_set_main_thread();
/// The render context's per-frame bookkeeping, at the start of each frame
/// on the main thread (for now there is none to do).
void rl_context_frame_update();
