// The least of the session that the connection layer and the intake read:
// its state, its local and host connections and its idle test. Creating,
// joining and ending sessions come with the sessions work.
#pragma once

#include <cstdint>

struct multi_connection;

// Values of multi_session::state and target_state.
enum multi_session_state : uint32_t {
    MULTI_SESSION_ENDING = 0,   // being destroyed
    MULTI_SESSION_OFFLINE = 1,  // no online session
    MULTI_SESSION_CREATED = 2,
    MULTI_SESSION_STARTED = 3,
};

struct multi_session {
    uint32_t state = MULTI_SESSION_ENDING;         // multi_session_state
    uint32_t target_state = MULTI_SESSION_ENDING;  // the state the session works toward
    multi_connection* local = nullptr;
    multi_connection* host = nullptr;
    bool idle = false;
    // The members' connections, the local one included: a circular ring
    // through multi_connection::ring_next / ring_prev, entered here.
    multi_connection* ring = nullptr;
};

// The session this machine plays in, or null.
multi_session* multi_session_get_current();
void multi_session_set_current(multi_session* session);
// The session this machine created and offers, or null.
multi_session* multi_session_get_listening();
void multi_session_set_listening(multi_session* session);
bool multi_session_is_idle(const multi_session* session);
// Puts the connection into the session's ring (at its end); one already in
// a ring is left where it is.
void multi_session_ring_add(multi_session* session, multi_connection* connection);
// Takes the connection out of the session's ring; nothing when it is not in.
void multi_session_ring_remove(multi_session* session, multi_connection* connection);
// The connection after `connection` in the ring, null after the last; with
// a null `connection`, the first one.
multi_connection* multi_session_ring_next(const multi_session* session, const multi_connection* connection);
// The connection in the session's ring with that member index, or null.
multi_connection* multi_session_find_member(const multi_session* session, uint32_t index);
// Tells the session that a member's connection changed state; for now the
// session does not react.
void multi_session_connection_state_changed(multi_session* session, multi_connection* connection);
