#include "game/multi/multi_core/multi_session.h"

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
