// The control surface of the multiplayer core: bringing it up when co-op
// play begins (its memory, connections, synced systems and sessions), the
// two-phase stop, the switch of its memory between no multiplayer and
// co-op, and the network pass that once per main-loop pass receives,
// processes and sends everything exchanged with the peers.
//
// The transport and the receive thread exist apart from it, from the
// network start-up on (multi_network.h). Main thread only.
#pragma once

#include <cstdint>

class v_allocator;

enum multi_memory_mode : int32_t {
    MULTI_MEMORY_NONE = 0,
    MULTI_MEMORY_COOP = 1,
};

constexpr uint32_t MULTI_SYNCED_SYSTEMS = 10;

// Starts the core once until the next stop: memory mode co-op, flags, the
// connection structures, the synced systems, the sessions, the co-op layer
// and the join queue. A structure that cannot be made stays absent and its
// users do nothing.
void multi_core_start();
// Both stop phases at once; nothing when not started.
void multi_core_stop();
// Clears the join decision, stops the co-op layer, ends every session.
void multi_core_stop_begin();
bool multi_core_all_sessions_idle();
// Waits (10 ms steps, at most 5 s) for the sessions, releases the synced
// systems and connections, empties the memory and drains the receive queue.
void multi_core_stop_finish();
bool multi_core_running();
bool multi_core_started();

// The network pass: sessions' clocks and state machines, receive, member
// upkeep, the host's join work, link maintenance, the co-op layer's pass,
// send-record pruning and the send step. Nothing while the core is not
// running.
void multi_process();

void multi_core_set_memory_mode(int32_t mode);
int32_t multi_core_memory_mode();
// The pool the core's structures come from ("co-op alloc" in co-op mode),
// null before the first co-op start; record pools that take it point at
// multi_allocator_source.
v_allocator* multi_allocator();
v_allocator** multi_allocator_source();

uint32_t multi_max_connections();
uint32_t multi_members_per_session();
uint8_t multi_get_local_connection_index();
// True with no current session, or when this machine hosts it: single
// player and the host have the authority over shared game state.
bool multi_is_host_or_offline();
// The top game state is in game (5) or its menu overlay (6).
bool multi_game_in_play();
// A co-op game with a partner runs: a current session that is neither idle
// nor being destroyed, with more than one member, every remote one of them
// at a value of at least 1 in the session's member-state system.
bool multi_is_coop_active();
