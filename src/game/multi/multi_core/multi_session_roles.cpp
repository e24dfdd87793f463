#include "game/multi/multi_core/multi_session_roles.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"

uint8_t multi_get_local_machine_index()
{
    const multi_session* const session = multi_session_get_current();
    return session != nullptr && session->local != nullptr ? session->local->index : 0;
}

bool multi_is_host_or_offline()
{
    const multi_session* const session = multi_session_get_current();
    return session == nullptr || (session->local != nullptr && session->host == session->local);
}

bool multi_is_coop_active()
{
    const multi_session* const session = multi_session_get_current();
    if (session == nullptr || session->state != MULTI_SESSION_STARTED) {
        return false;
    }
    for (const multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c != session->local) {
            return true;
        }
    }
    return false;
}

multi_session_settings multi_session_get_settings(const multi_session*)
{
    return multi_session_settings{};
}

int32_t multi_session_set_settings(multi_session*, const multi_session_settings*)
{
    return MULTI_SETTINGS_REFUSED;
}
