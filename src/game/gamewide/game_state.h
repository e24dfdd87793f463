// The game-state stack: the game runs as a stack of states (boot, menus, city
// load, in game, overlays, quit). Changes are requested at any time and
// queued; game_state_process applies them once per main-loop pass, before the
// per-pass callbacks, so that a state never disappears in the middle of a
// pass. Also the quit and leave requests and the final shutdown.
//
// Main thread only: the stack, the queue and the records are not locked.
#pragma once

#include <cstdint>

enum game_state_id : int32_t {
    GAME_STATE_NONE = 0,
    GAME_STATE_BOOT = 1,
    GAME_STATE_TITLE = 2,
    GAME_STATE_SESSION = 3,
    GAME_STATE_CITY_LOAD = 4,
    GAME_STATE_IN_GAME = 5,
    GAME_STATE_INGAME_MENU = 6,
    GAME_STATE_VIDEO = 7,
    GAME_STATE_TELEPORT = 8,
    GAME_STATE_SYNCED_PAUSE = 9,
    GAME_STATE_QUIT = 10,
};

constexpr int32_t GAME_STATE_MAX_ID = 10;
constexpr int32_t GAME_STATE_STACK_SIZE = 16;
constexpr int32_t GAME_STATE_QUEUE_SIZE = 16;
constexpr int32_t GAME_TRANSITION_FLAG_COUNT = 8;

/// One state's callbacks; any may be null.
struct game_state_callbacks {
    void (*enter)(int32_t previous_top);  // 0 when the stack was empty
    void (*exit)(int32_t below);          // 0 when it was the bottom state
    bool (*can_leave)(int32_t below);     // false defers the pop to a later pass
    void (*update)();
    void (*late_update)();
    void (*always_update)();
    void (*always_late_update)();
    void (*frame)();
};

/// Copies the callbacks and the overlay flag into the record of id (0-10) and
/// marks it registered; other ids are ignored. A later call replaces it.
void game_state_register(game_state_id id, const game_state_callbacks& callbacks, bool overlay);
bool game_state_is_registered(game_state_id id);
/// The overlay flag of the record (cleared when the state is left alone).
bool game_state_is_overlay(game_state_id id);

/// Queues a push of id against the stack as it will be after the queued
/// requests. When id is (or will be) on it, returns its index and queues
/// nothing; otherwise the index it will take. -1 when the request is dropped
/// (id outside 1-10, the stack would exceed 16 entries, or the queue is full).
int32_t game_state_push(game_state_id id);
/// Queues a pop (dropped when the queue is full).
void game_state_pop();
/// With GAME_STATE_NONE, one pop for every entry of the stack as it will
/// be; otherwise one pop for every entry above id (nothing when id is on top
/// or absent).
void game_state_pop_until(game_state_id id);
/// game_state_pop_until (id), then game_state_push (push_id) against the
/// stack as it will be after those pops.
void game_state_pop_until_push(game_state_id id, game_state_id push_id);
void game_state_pop_all();

/// Mode 0: applies the queued requests (after render_wait_idle) and runs the
/// per-pass callbacks; mode 1: runs every state's frame callback. Returns the
/// id on top, GAME_STATE_NONE when the stack is empty.
game_state_id game_state_process(int32_t mode);

game_state_id game_state_get_current();
/// A zone finished loading: the current state's hook and the zone-loaded
/// event. No state has the hook and nothing listens yet; the call is noted
/// with the zone's other neighbours.
void game_state_zone_loaded(uint16_t zone_id);
/// The id that will be on top once the queued requests are applied; 0 when
/// nothing is queued.
game_state_id game_state_get_queued_top();
bool game_state_is_on_stack(game_state_id id);
bool game_state_change_pending();
/// Empties the stack and the queue; the records stay.
void game_state_reset();
/// Number of entries on the stack.
int32_t game_state_depth();

/// Only the first call acts: sets the quit flag, tells the streaming system
/// and, unless the city load is on top, queues a push of the quit state.
void game_request_quit();
bool game_quit_requested();
/// Clears the quit flag so that a later request acts again (tests).
void game_quit_clear();
/// Requests the leave of the game for the title screen; the main loop
/// completes it.
void game_request_leave(bool instant);
bool game_leave_requested();
void game_leave_clear();

/// The game's transition flags (start-up, level load, save, join and the
/// like); index 0-7, others ignored.
void game_transition_set(int32_t index, bool value);
bool game_transition_pending();

/// Pops every state (each exit runs, the boot state's last), releases the
/// online services and ends the process with exit code 0.
[[noreturn]] void game_shutdown();
