// The co-op game layer's per-pass and frame steps and what the in-game
// state tells it. For now they do nothing. Main thread.
#pragma once

#include <cstdint>

// Co-op player composites (for now nothing).
void coop_player_composites_update(int32_t kind);
// The clip recorder's frame side (for now nothing).
void coop_clip_recorder_frame();
// The co-op layer's frame side (for now nothing).
void coop_frame(int32_t kind);
// Whether the core asked for the co-op state message (for now never).
bool coop_state_message_requested();
// Sends the co-op state message and clears the request (for now nothing).
void coop_state_message_send(int32_t state);
// Whether this machine joins a session already running (for now never).
bool coop_join_to_existing();
// Lets the co-op layer start its game (for now nothing).
void coop_game_start();
// Told that the game is entered (for now nothing).
void coop_game_entered();
// Told that the game is being left (for now nothing).
void coop_game_leaving();
// Told that the game has been left (for now nothing).
void coop_game_left();
