#include "game/multi/multi_core/multi_session.h"

#include "game/multi/multi_core/multi_connection.h"

namespace {
multi_session* g_current = nullptr;
multi_session* g_listening = nullptr;
}  // namespace

multi_session* multi_session_get_current()
{
    return g_current;
}
void multi_session_set_current(multi_session* session)
{
    g_current = session;
}
multi_session* multi_session_get_listening()
{
    return g_listening;
}
void multi_session_set_listening(multi_session* session)
{
    g_listening = session;
}
bool multi_session_is_idle(const multi_session* session)
{
    return session != nullptr && session->idle;
}
void multi_session_connection_state_changed(multi_session*, multi_connection*) {}

void multi_session_ring_add(multi_session* session, multi_connection* c)
{
    if (session == nullptr || c == nullptr || c->ring_next != nullptr) {
        return;
    }
    if (session->ring == nullptr) {
        c->ring_next = c;
        c->ring_prev = c;
        session->ring = c;
        return;
    }
    multi_connection* const first = session->ring;
    multi_connection* const last = first->ring_prev;
    c->ring_prev = last;
    c->ring_next = first;
    last->ring_next = c;
    first->ring_prev = c;
}

void multi_session_ring_remove(multi_session* session, multi_connection* c)
{
    if (session == nullptr || c == nullptr || c->ring_next == nullptr) {
        return;
    }
    if (c->ring_next == c) {
        if (session->ring == c) {
            session->ring = nullptr;
        }
    } else {
        c->ring_prev->ring_next = c->ring_next;
        c->ring_next->ring_prev = c->ring_prev;
        if (session->ring == c) {
            session->ring = c->ring_next;
        }
    }
    c->ring_next = nullptr;
    c->ring_prev = nullptr;
}

multi_connection* multi_session_ring_next(const multi_session* session, const multi_connection* c)
{
    if (session == nullptr || session->ring == nullptr) {
        return nullptr;
    }
    if (c == nullptr) {
        return session->ring;
    }
    multi_connection* const next = c->ring_next;
    return next == session->ring ? nullptr : next;
}

multi_connection* multi_session_find_member(const multi_session* session, uint32_t index)
{
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->in_use != 0 && c->index == index) {
            return c;
        }
    }
    return nullptr;
}
