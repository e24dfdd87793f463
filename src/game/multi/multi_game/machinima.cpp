#include "game/multi/multi_game/machinima.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"

bool machinima_is_recording()
{
    return false;
}

void machinima_record_message(const uint8_t*, uint32_t) {}

bool machinima_more_pending()
{
    return false;
}

multi_connection* multi_get_local_connection()
{
    if (!multi_core_running()) {
        return nullptr;
    }
    multi_connection* const local = multi_find_local_connection();
    return local != nullptr && local->session == multi_session_get_current() ? local : nullptr;
}
