// The least of the session that the connection layer and the intake read:
// its state, its local and host connections and its idle test. Creating,
// joining and ending sessions come with the sessions work.
#pragma once

#include <cstdint>

struct multi_connection;

struct multi_session {
    uint32_t state = 0;         // above 2: started
    uint32_t target_state = 0;  // above 2: in game
    multi_connection* local = nullptr;
    multi_connection* host = nullptr;
    bool idle = false;
};

// The session this machine plays in, or null.
multi_session* multi_session_get_current();
void multi_session_set_current(multi_session* session);
// The session this machine created and offers, or null.
multi_session* multi_session_get_listening();
void multi_session_set_listening(multi_session* session);
bool multi_session_is_idle(const multi_session* session);
// Tells the session that a member's connection changed state; for now the
// session does not react.
void multi_session_connection_state_changed(multi_session* session, multi_connection* connection);
