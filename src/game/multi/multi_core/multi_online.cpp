#include "game/multi/multi_core/multi_online.h"

#include "game/gamewide/content_packages.h"
#include "game/interface/frontend_user.h"

namespace {
multi_online_state g_online;
}  // namespace

multi_online_state* multi_online_state_get()
{
    return &g_online;
}

void multi_login_complete(online_result result, void* account_id, void*)
{
    if (result != ONLINE_SUCCESS) {
        if (g_online.login_result != nullptr) {
            const multi_login_result_fn callback = g_online.login_result;
            g_online.login_result = nullptr;
            callback(1);
        }
        g_online.retry_pending = 1;
        timestamp_realtime_set(&g_online.retry_timer, MULTI_LOGIN_RETRY_MS);
        timestamp_realtime_set(&g_online.presence_timer, 0);
        g_online.login_in_progress = 0;
        return;
    }
    online_user_id_clear(&g_online.local_ids);
    g_online.local_ids.account_id = static_cast<online_account_id>(account_id);
    // The connect step, which logs the product user in and completes the
    // login, comes with the online platform work: the attempt stays in
    // progress until then.
}

bool multi_online_user_is_logged_in()
{
    online_sdk* const sdk = online_sdk_get();
    return sdk->account_id_is_valid(g_online.local_ids.account_id) &&
           sdk->product_user_id_is_valid(g_online.local_ids.product_user_id);
}

bool multi_online_get_display_name(char16_t*, uint32_t)
{
    // The online SDK interface offers no user information yet.
    return false;
}

void online_update()
{
    dlc_packages_check();
}

bool online_user_signed_in()
{
    return multi_online_user_is_logged_in() || frontend_user_ready();
}

void online_user_ids(online_user_id* out)
{
    if (multi_online_user_is_logged_in()) {
        online_user_id_copy(out, &g_online.local_ids);
    } else {
        online_user_id_clear(out);
    }
}

bool online_user_has_account(const online_user_id* ids)
{
    return online_sdk_get()->account_id_is_valid(ids->account_id);
}

uint8_t WinsockStarted = 0;
