// What the in-game state tells the multiplayer core. For now nothing is sent.
// Main thread.
#pragma once

// Tells the session that the host entered the game while members are still
// loading (for now nothing).
void multi_session_members_entering();
// Starts the in-game message flow (for now nothing).
void multi_ingame_start();
// Starts object replication for the game (for now nothing).
void multi_replication_start();
// Tells the session whether the game leaves for a city load (for now nothing).
void multi_session_next_state(bool city_load);
