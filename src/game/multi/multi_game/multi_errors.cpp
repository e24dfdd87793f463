#include "game/multi/multi_game/multi_errors.h"

#include "game/multi/multi_core/multi_session.h"

namespace {

constexpr int32_t ERROR_LOST_CONNECTION_ONLINE = 11;

int32_t g_errors_pending = 0;
bool g_lan = false;

}  // namespace

void multi_report_error(int32_t kind)
{
    if (kind == 0) {
        g_errors_pending = 0;
        return;
    }
    if (g_errors_pending == 0) {
        const multi_session* const session = multi_session_get_current();
        g_lan = session != nullptr && (session->description.settings.flags & MULTI_SESSION_FLAG_LAN) != 0;
    }
    if ((kind == ERROR_LOST_CONNECTION_ONLINE && g_lan) || g_errors_pending >= kind) {
        return;
    }
    g_errors_pending = kind;
}

int32_t multi_error_pending()
{
    return g_errors_pending;
}
