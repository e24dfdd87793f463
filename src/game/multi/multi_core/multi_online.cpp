#include "game/multi/multi_core/multi_online.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/content_packages.h"
#include "game/interface/frontend_user.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_transport.h"
#include "lib/jolib/util/console/cmdline.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "platform/os/os.h"

namespace {

multi_online_state g_online;
multi_online_settings g_settings;

// Wipes through a volatile pointer so that the compiler keeps the stores
// into a buffer that is not read again.
void wipe(char* text, size_t size)
{
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

void wipe_credentials()
{
    wipe(g_online.login, sizeof(g_online.login));
    wipe(g_online.password, sizeof(g_online.password));
    wipe(g_online.login_type, sizeof(g_online.login_type));
}

// Copies a launcher value; false (and nothing copied) when it does not fit.
bool store_value(char* out, size_t size, const char* value)
{
    if (value == nullptr) {
        value = "";
    }
    const size_t length = strnlen(value, size);
    if (length == size) {
        return false;
    }
    std::memcpy(out, value, length + 1);
    return true;
}

void discard_log(int32_t, int32_t, const char*) {}

void login_failed()
{
    if (g_online.login_result != nullptr) {
        const multi_login_result_fn callback = g_online.login_result;
        g_online.login_result = nullptr;
        callback(1);
    }
    g_online.retry_pending = 1;
    timestamp_realtime_set(&g_online.retry_timer, MULTI_LOGIN_RETRY_MS);
    timestamp_realtime_set(&g_online.presence_timer, 0);
    g_online.login_in_progress = 0;
}

void on_auth_expiration(void*);
void ignore_closed(void*, online_product_user_id, online_product_user_id, const online_p2p_socket_id*) {}
void ignore_presence(void*) {}

void login_succeeded(online_product_user_id product_user)
{
    online_sdk* const sdk = online_sdk_get();
    g_online.local_ids.product_user_id = product_user;
    if (g_online.notifications_registered == 0) {
        // Once per process, in this order; never removed.
        sdk->p2p_add_notify_connection_request(g_online.platform, product_user, nullptr,
                                               &multi_p2p_on_connection_request);
        sdk->p2p_add_notify_connection_closed(g_online.platform, product_user, nullptr, &ignore_closed);
        transport_p2p_init(g_online.platform, product_user);
        sdk->sessions_add_notify_invite_received(g_online.platform, nullptr, &multi_on_invite_received);
        sdk->connect_add_notify_auth_expiration(g_online.platform, nullptr, &on_auth_expiration);
        sdk->presence_add_notify_changed(g_online.platform, nullptr, &ignore_presence);
        g_online.notifications_registered = 1;
    } else {
        // A later login (another user, or the renewal) speaks for the new id.
        transport_p2p_init(g_online.platform, product_user);
    }
    g_online.retry_pending = 0;
    timestamp_realtime_set(&g_online.retry_timer, MULTI_LOGIN_RETRY_MS);
    g_online.renewal_pending = 0;
    timestamp_realtime_set(&g_online.presence_timer, 0);
    g_online.login_in_progress = 0;
    if (g_online.login_result != nullptr) {
        const multi_login_result_fn callback = g_online.login_result;
        g_online.login_result = nullptr;
        callback(0);
    }
}

void on_create_user(online_result result, void* product_user, void*)
{
    if (result != ONLINE_SUCCESS) {
        online_user_id_clear(&g_online.local_ids);
        login_failed();
        return;
    }
    login_succeeded(static_cast<online_product_user_id>(product_user));
}

void on_connect_login(online_result result, online_product_user_id product_user, online_continuance_token continuance,
                      void*)
{
    if (result == ONLINE_INVALID_USER) {
        // No product user for this account yet: create one.
        online_sdk_get()->connect_create_user(g_online.platform, continuance, nullptr, &on_create_user);
        return;
    }
    if (result != ONLINE_SUCCESS) {
        online_user_id_clear(&g_online.local_ids);
        login_failed();
        return;
    }
    login_succeeded(product_user);
}

// Logs the product user in with the account's access token (also the
// renewal after an expiry notice).
void connect_step()
{
    online_sdk* const sdk = online_sdk_get();
    online_auth_token* const token = sdk->auth_copy_user_auth_token(g_online.platform, g_online.local_ids.account_id);
    if (token == nullptr) {
        login_failed();
        return;
    }
    online_login_options options;
    options.credential_type = ONLINE_CREDENTIALS_ACCOUNT_TOKEN;
    options.token = token->access_token;
    sdk->connect_login(g_online.platform, options, nullptr, &on_connect_login);
    sdk->auth_token_release(token);
}

void on_auth_expiration(void*)
{
    g_online.renewal_pending = 1;
    timestamp_realtime_set(&g_online.renewal_timer, MULTI_LOGIN_RENEWAL_MS);
    g_online.login_in_progress = 1;
    connect_step();
}

}  // namespace

void multi_online_settings_set(const multi_online_settings& settings)
{
    g_settings = settings;
}

multi_online_state* multi_online_state_get()
{
    return &g_online;
}

void multi_online_set_credentials(const char* login, const char* password, const char* login_type)
{
    wipe_credentials();
    const bool ok = store_value(g_online.login, sizeof(g_online.login), login) &&
                    store_value(g_online.password, sizeof(g_online.password), password) &&
                    store_value(g_online.login_type, sizeof(g_online.login_type), login_type);
    g_online.credentials_refused = ok ? 0 : 1;
    if (!ok) {
        wipe_credentials();
        // The value itself is never shown.
        debug_warning(false, "online", "a launcher login value is longer than its field; online login refused");
    }
}

void multi_online_credentials_from_launcher(cmdline_option* login_option, cmdline_option* password_option,
                                            cmdline_option* login_type_option)
{
    // Room past the field: a value too long for it arrives whole and is
    // refused rather than cut into a different password.
    constexpr size_t k_room = 1024;
    char login[k_room] = {};
    char password[k_room] = {};
    char login_type[k_room] = {};
    const struct {
        cmdline_option* option;
        const char* variable;
        char* value;
    } sources[] = {
        {login_option, "AUTH_LOGIN", login},
        {password_option, "AUTH_PASSWORD", password},
        {login_type_option, "AUTH_TYPE", login_type},
    };
    for (const auto& source : sources) {
        // The variable leaves the environment either way, so that no program
        // started later inherits it; the option wins over it.
        os_env_take(source.variable, source.value, k_room);
        const char* const given = cmdline_option_value(source.option, 0);
        if (given != nullptr) {
            wipe(source.value, k_room);
            std::snprintf(source.value, k_room, "%s", given);
        }
        cmdline_option_wipe(source.option);
    }
    multi_online_set_credentials(login, password, login_type);
    wipe(login, sizeof(login));
    wipe(password, sizeof(password));
    wipe(login_type, sizeof(login_type));
}

void multi_eos_platform_init()
{
    if (g_online.sdk_initialised != 0) {
        return;
    }
    online_sdk* const sdk = online_sdk_get();
    online_initialize_options init;
    init.product_name = "KMDOX";
    init.product_version = __DATE__ " " __TIME__;
    if (sdk->initialize(init) != ONLINE_SUCCESS) {
        return;
    }
    g_online.sdk_initialised = 1;
    sdk->logging_set_callback(&discard_log);
    sdk->logging_set_level(ONLINE_LOG_CATEGORY_ALL, ONLINE_LOG_LEVEL_INFO);
    online_platform_options options;
    options.product_id = g_settings.product_id;
    options.sandbox_id = g_settings.sandbox_id;
    options.deployment_id = g_settings.deployment_id;
    options.client_id = g_settings.client_id;
    options.client_secret = g_settings.client_secret;
    options.encryption_key = g_settings.encryption_key;
    g_online.platform = sdk->platform_create(options);
    multi_online_login(true);
}

void multi_online_login(bool clear_ids)
{
    if (clear_ids) {
        online_user_id_clear(&g_online.local_ids);
    }
    if (g_online.platform == nullptr || g_online.credentials_refused != 0) {
        login_failed();
        return;
    }
    online_login_options options;
    options.id = g_online.login;
    options.token = g_online.password;
    options.credential_type = std::strcmp(g_online.login_type, "exchangecode") == 0 ? ONLINE_CREDENTIALS_EXCHANGE_CODE
                                                                                    : ONLINE_CREDENTIALS_DEVELOPER;
    g_online.retry_pending = 0;
    g_online.login_in_progress = 1;
    online_sdk_get()->auth_login(g_online.platform, options, nullptr, &multi_login_complete);
}

void multi_online_tick()
{
    if (g_online.platform == nullptr) {
        return;
    }
    online_sdk_get()->platform_tick(g_online.platform);
    multi_invites_tick();
    // The renewal deadline is read before the in-progress skip: a renewal
    // keeps the attempt in progress, so a renewal that never completes would
    // otherwise keep the expired ids for good.
    if (g_online.renewal_pending != 0 && timestamp_realtime_elapsed(g_online.renewal_timer)) {
        online_user_id_clear(&g_online.local_ids);
        timestamp_init_unset(&g_online.presence_timer);
        g_online.renewal_pending = 0;
        g_online.login_in_progress = 0;
    }
    if (g_online.login_in_progress != 0) {
        return;
    }
    if (g_online.retry_pending != 0 && timestamp_realtime_elapsed(g_online.retry_timer)) {
        multi_online_login(false);
    }
    multi_presence_update();
}

void multi_online_shutdown()
{
    online_sdk* const sdk = online_sdk_get();
    if (g_online.platform != nullptr) {
        sdk->platform_release(g_online.platform);
    }
    sdk->shutdown();
    g_online.platform = nullptr;
    g_online.notifications_registered = 0;
    multi_invites_reset();
    wipe_credentials();
}

online_platform multi_online_get_platform()
{
    return g_online.platform;
}

bool multi_online_user_ids_valid()
{
    return g_online.platform != nullptr && multi_online_user_is_logged_in();
}

int32_t multi_online_get_nat_type()
{
    if (g_online.platform == nullptr) {
        return 3;
    }
    online_nat_type type = ONLINE_NAT_UNKNOWN;
    if (online_sdk_get()->p2p_get_nat_type(g_online.platform, &type) != ONLINE_SUCCESS) {
        return 0;
    }
    switch (type) {
        case ONLINE_NAT_OPEN:
            return 0;
        case ONLINE_NAT_MODERATE:
            return 1;
        case ONLINE_NAT_STRICT:
            return 2;
        default:
            return 3;
    }
}

void multi_login_complete(online_result result, void* account_id, void*)
{
    if (result != ONLINE_SUCCESS) {
        login_failed();
        return;
    }
    online_user_id_clear(&g_online.local_ids);
    g_online.local_ids.account_id = static_cast<online_account_id>(account_id);
    connect_step();
}

bool multi_online_user_is_logged_in()
{
    online_sdk* const sdk = online_sdk_get();
    return sdk->account_id_is_valid(g_online.local_ids.account_id) &&
           sdk->product_user_id_is_valid(g_online.local_ids.product_user_id);
}

bool multi_online_get_display_name(char16_t* destination, uint32_t capacity)
{
    if (g_online.platform == nullptr || destination == nullptr || capacity == 0) {
        return false;
    }
    online_sdk* const sdk = online_sdk_get();
    online_user_info* const info =
        sdk->user_info_copy(g_online.platform, g_online.local_ids.account_id, g_online.local_ids.account_id);
    if (info == nullptr) {
        return false;
    }
    // The narrow name widened byte by byte, bounded by the capacity.
    const char* name = info->display_name != nullptr ? info->display_name : "";
    uint32_t i = 0;
    for (; i + 1 < capacity && name[i] != '\0'; ++i) {
        destination[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
    }
    destination[i] = 0;
    sdk->user_info_release(info);
    return true;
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
