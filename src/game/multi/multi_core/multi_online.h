// The online identity of this machine: the online platform's bring-up, the
// login of the local user with the launcher's values, its retries and
// renewals, and the small queries on the local ids. Completions of the
// online SDK run inside its per-pass tick, on the main thread; so does
// everything here.
//
// The launcher's login values live only in multi_online_state: they are
// never logged, printed or written anywhere, and are wiped at shutdown.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/online_user_id.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/online/online_sdk.h"

constexpr int32_t MULTI_LOGIN_RETRY_MS = 20000;
constexpr int32_t MULTI_LOGIN_RENEWAL_MS = 600000;
constexpr uint32_t MULTI_LOGIN_TEXT_MAX = 255;
constexpr uint32_t MULTI_LOGIN_TYPE_MAX = 63;

// Told once how a login attempt ended: 0 success, 1 failure.
using multi_login_result_fn = void (*)(int32_t result);

struct multi_online_state {
    char login[MULTI_LOGIN_TEXT_MAX + 1] = {};
    char password[MULTI_LOGIN_TEXT_MAX + 1] = {};
    char login_type[MULTI_LOGIN_TYPE_MAX + 1] = {};
    // A launcher value longer than its field is refused, not cut: every
    // login attempt then fails.
    uint8_t credentials_refused = 0;
    // Set once the SDK's initialisation succeeded; never cleared, so the
    // bring-up runs once per process.
    uint8_t sdk_initialised = 0;
    online_platform platform = nullptr;
    uint8_t notifications_registered = 0;
    uint8_t login_in_progress = 0;
    uint8_t retry_pending = 0;
    timestamp_realtime retry_timer{-1};
    uint8_t renewal_pending = 0;
    timestamp_realtime renewal_timer{-1};
    // Fires when the presence update is due; unset stops presence updates.
    timestamp_realtime presence_timer{-1};
    online_user_id local_ids;
    multi_login_result_fn login_result = nullptr;
};

// The platform creation values that belong to a deployment, not to the
// code: empty by default (the local online layer needs none).
struct multi_online_settings {
    const char* product_id = "";
    const char* sandbox_id = "";
    const char* deployment_id = "";
    const char* client_id = "";
    const char* client_secret = "";
    const char* encryption_key = "";
};
// The strings must outlive the next bring-up.
void multi_online_settings_set(const multi_online_settings& settings);

multi_online_state* multi_online_state_get();

// Set once the platform's socket layer has started; it is never started
// here, so it stays 0 and the online library closes no socket of its own.
extern uint8_t WinsockStarted;
// Stores the launcher's login, password and login type (any may be null,
// read as empty). A value longer than its field (255, 255, 63) is refused
// and makes every login fail; nothing of it is kept.
void multi_online_set_credentials(const char* login, const char* password, const char* login_type);
// The start's login step: each of the three values from its launcher option
// (the program's "-AUTH_LOGIN", "-AUTH_PASSWORD" and "-AUTH_TYPE", passed in
// that order; null for none) or, when the option is not given, from the
// environment variable "AUTH_LOGIN", "AUTH_PASSWORD" or "AUTH_TYPE"; the
// variables are taken out of the environment in both cases. The values go to
// multi_online_set_credentials (bounded there); the option values and every
// copy made here are wiped afterwards. Main thread, after the command line
// is parsed (which overwrites the password's bytes in argv).
struct cmdline_option;
void multi_online_credentials_from_launcher(cmdline_option* login, cmdline_option* password,
                                            cmdline_option* login_type);
// Once per process: initialises the SDK (a failure leaves the platform
// absent, online operations then fail and LAN play goes on), discards its
// log, creates the platform and starts a login with the ids cleared first.
void multi_eos_platform_init();
// One login attempt: an auth login with the stored values (type exchange
// code when the login type is exactly "exchangecode", else developer), then
// the connect step; fails at once without a platform.
void multi_online_login(bool clear_ids);
// Once per pass: the SDK's tick (every completion runs here), then the
// renewal deadline (600 s after an expiry notice: the ids are cleared and
// presence stops) and, unless an attempt is in progress, the login retry
// (20 s after a failure).
void multi_online_tick();
// Releases the platform, shuts the SDK down and wipes the login values.
void multi_online_shutdown();
online_platform multi_online_get_platform();
// The platform exists and both local ids are valid.
bool multi_online_user_ids_valid();
// 3 without a platform; otherwise 0 open (also when the query fails),
// 1 moderate, 2 strict, 3 anything else.
int32_t multi_online_get_nat_type();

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
