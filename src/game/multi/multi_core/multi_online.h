// The online identity of this machine: the login state of the online
// services and the local user's id pair. Completions of the online SDK run
// inside its per-pass tick, on the main thread; so does everything here.
//
// For now only the state record and the completion of the account login
// exist; starting a login, the connect step, renewals and retries come
// with the online platform work.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/online_user_id.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/online/online_sdk.h"

constexpr int32_t MULTI_LOGIN_RETRY_MS = 20000;

// Told once how a login attempt ended: 0 success, 1 failure.
using multi_login_result_fn = void (*)(int32_t result);

struct multi_online_state {
    uint8_t login_in_progress = 0;
    uint8_t retry_pending = 0;
    timestamp_realtime retry_timer{-1};
    // Fires when the presence update is due; unset stops presence updates.
    timestamp_realtime presence_timer{-1};
    online_user_id local_ids;
    multi_login_result_fn login_result = nullptr;
};

multi_online_state* multi_online_state_get();

// Set once the platform's socket layer has started; it is never started
// here, so it stays 0 and the online library closes no socket of its own.
extern uint8_t WinsockStarted;

// The completion of the account login. On failure: the pending result
// callback is told 1 once and cleared, a retry is due in 20 s, the presence
// update is due at once, and the attempt ends. On success: the local ids
// are cleared and take the account id; the connect step follows.
void multi_login_complete(online_result result, void* account_id, void* client_data);
// Both local ids are valid.
bool multi_online_user_is_logged_in();
// The local user's display name from the online services; false, with the
// destination untouched, when it is not available.
bool multi_online_get_display_name(char16_t* destination, uint32_t capacity);

// ---- the signed-in user, as the game core sees it ----
// There is no account sign-in on this platform: the machine's local user
// (the one the front end takes as ready) counts as signed in for single
// player, with an empty id pair; a user logged in to the online services
// counts with the online ids.

// Refreshes the online-services state before a profile load: re-runs the
// content-package check.
void online_update();
// True while the online services have a logged-in user, or else while the
// front end has its local user.
bool online_user_signed_in();
// The signed-in user's id pair: the online ids of a logged-in user, the
// empty pair {0, 0} for the local user.
void online_user_ids(online_user_id* out);
// Whether the pair carries a valid account id (the local user's does not).
bool online_user_has_account(const online_user_id* ids);
