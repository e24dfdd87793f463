// The online-services SDK as the multiplayer core calls it: opaque user ids
// with text forms, the platform with its per-pass tick, login, and the
// peer-to-peer socket. Every options record starts with its API version.
// Asynchronous calls complete only inside online_sdk::platform_tick, on the
// calling (main) thread. Results are the SDK's codes (online_result); only
// the online glue of the multiplayer core reads them.
//
// The implementation in use is the null one unless another is installed:
// it fails every online call, so that LAN play works without online
// services.
#pragma once

#include <cstdint>

// Opaque handles; null is never valid.
struct online_account_id_rec;
struct online_product_user_id_rec;
struct online_platform_rec;
struct online_continuance_token_rec;
using online_account_id = online_account_id_rec*;
using online_product_user_id = online_product_user_id_rec*;
using online_platform = online_platform_rec*;
// Hands a connect login that found no product user on to the create-user call.
using online_continuance_token = online_continuance_token_rec*;

enum online_result : int32_t {
    ONLINE_SUCCESS = 0,
    ONLINE_NO_CONNECTION = 1,
    ONLINE_INVALID_PARAMETERS = 2,
    ONLINE_INVALID_USER = 3,  // no valid local user
    ONLINE_NOT_FOUND = 13,
    ONLINE_LIMIT_EXCEEDED = 4,
    ONLINE_NOT_CONFIGURED = 17,
    ONLINE_SESSION_ALREADY_EXISTS = 5003,
};

// The longest text form of an id, without its terminator (the buffers that
// receive one are 129 bytes).
constexpr uint32_t ONLINE_ID_TEXT_MAX = 128;

// API versions of the options records.
constexpr int32_t ONLINE_PLATFORM_INIT_VERSION = 2;
constexpr int32_t ONLINE_PLATFORM_CREATE_VERSION = 5;
constexpr int32_t ONLINE_OPTIONS_VERSION = 1;

struct online_initialize_options {
    int32_t api_version = ONLINE_PLATFORM_INIT_VERSION;
    const char* product_name = nullptr;
    const char* product_version = nullptr;
};

// The ids, secret and key come from settings; a layer that needs none
// ignores them.
struct online_platform_options {
    int32_t api_version = ONLINE_PLATFORM_CREATE_VERSION;
    const char* product_id = nullptr;
    const char* sandbox_id = nullptr;
    const char* deployment_id = nullptr;
    const char* client_id = nullptr;
    const char* client_secret = nullptr;
    const char* encryption_key = nullptr;
};

// Login credential types: auth takes an exchange code or a developer login,
// connect takes the account's access token.
constexpr int32_t ONLINE_CREDENTIALS_ACCOUNT_TOKEN = 0;
constexpr int32_t ONLINE_CREDENTIALS_EXCHANGE_CODE = 1;
constexpr int32_t ONLINE_CREDENTIALS_DEVELOPER = 4;

// The log level for information and the value that selects every category.
constexpr int32_t ONLINE_LOG_LEVEL_INFO = 400;
constexpr int32_t ONLINE_LOG_CATEGORY_ALL = 2147483647;
using online_log_fn = void (*)(int32_t category, int32_t level, const char* message);

enum online_nat_type : int32_t {
    ONLINE_NAT_UNKNOWN = 0,
    ONLINE_NAT_OPEN = 1,
    ONLINE_NAT_MODERATE = 2,
    ONLINE_NAT_STRICT = 3,
};

// A copied access token; released with auth_token_release right after use.
struct online_auth_token {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    const char* access_token = nullptr;
};

// A copied user record; released with user_info_release right after use.
struct online_user_info {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    const char* display_name = nullptr;  // narrow text
};

struct online_login_options {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    int32_t credential_type = 0;
    const char* id = nullptr;
    const char* token = nullptr;
};

// A login completion: the result, the account id (auth) or the product user
// id (connect) that was logged in, and the caller's client data.
using online_login_complete = void (*)(online_result result, void* id, void* client_data);
// A connect login completion: the product user id on success; on
// ONLINE_INVALID_USER the continuance token for connect_create_user, valid
// only inside the completion.
using online_connect_complete = void (*)(online_result result, online_product_user_id user,
                                         online_continuance_token continuance, void* client_data);
// A notification with no payload of its own (connect auth expiration).
using online_notify_fn = void (*)(void* client_data);

struct online_p2p_socket_id {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    char name[33] = {};
};

struct online_p2p_send_options {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    online_product_user_id local_user = nullptr;
    online_product_user_id remote_user = nullptr;
    const online_p2p_socket_id* socket = nullptr;
    uint8_t channel = 0;
    uint32_t length = 0;
    const void* data = nullptr;
    bool allow_delayed_delivery = false;
};

class online_sdk {
public:
    virtual ~online_sdk() = default;

    // Once per process, before any platform is created.
    virtual online_result initialize(const online_initialize_options& options) = 0;
    // Every log line of the layer goes to the callback (null discards).
    virtual void logging_set_callback(online_log_fn callback) = 0;
    virtual void logging_set_level(int32_t category, int32_t level) = 0;
    // After the last platform is released.
    virtual void shutdown() = 0;

    virtual online_platform platform_create(const online_platform_options& options) = 0;
    // Runs the completions that are due; main thread, once per pass.
    virtual void platform_tick(online_platform platform) = 0;
    virtual void platform_release(online_platform platform) = 0;

    virtual bool account_id_is_valid(online_account_id id) = 0;
    // Writes the text form and its terminator; `length` is the buffer size on
    // entry and the text length + 1 on success.
    virtual online_result account_id_to_string(online_account_id id, char* out, int32_t* length) = 0;
    virtual online_account_id account_id_from_string(const char* text) = 0;
    virtual bool product_user_id_is_valid(online_product_user_id id) = 0;
    virtual online_result product_user_id_to_string(online_product_user_id id, char* out, int32_t* length) = 0;
    virtual online_product_user_id product_user_id_from_string(const char* text) = 0;

    virtual void auth_login(online_platform platform, const online_login_options& options, void* client_data,
                            online_login_complete complete) = 0;
    // A copy of the account's access token, or null on failure.
    virtual online_auth_token* auth_copy_user_auth_token(online_platform platform, online_account_id account) = 0;
    virtual void auth_token_release(online_auth_token* token) = 0;
    virtual void connect_login(online_platform platform, const online_login_options& options, void* client_data,
                               online_connect_complete complete) = 0;
    virtual void connect_create_user(online_platform platform, online_continuance_token continuance, void* client_data,
                                     online_login_complete complete) = 0;
    // Raised inside the tick when the connect login needs renewing; returns
    // 0 when the notification could not be registered.
    virtual uint64_t connect_add_notify_auth_expiration(online_platform platform, void* client_data,
                                                        online_notify_fn notify) = 0;
    // The target account's user record as the local account sees it, or
    // null on failure.
    virtual online_user_info* user_info_copy(online_platform platform, online_account_id local,
                                             online_account_id target) = 0;
    virtual void user_info_release(online_user_info* info) = 0;
    virtual online_result p2p_get_nat_type(online_platform platform, online_nat_type* out) = 0;

    // The size of the next waiting packet for the local user on any channel.
    virtual online_result p2p_get_next_packet_size(online_platform platform, online_product_user_id local_user,
                                                   uint32_t* size) = 0;
    virtual online_result p2p_receive_packet(online_platform platform, online_product_user_id local_user,
                                             uint32_t max_bytes, void* out, online_product_user_id* peer,
                                             uint32_t* bytes) = 0;
    virtual online_result p2p_send_packet(online_platform platform, const online_p2p_send_options& options) = 0;
};

// The implementation in use (the null one by default).
online_sdk* online_sdk_get();
// Installs an implementation; null brings back the null one. Main thread,
// while no online call is in progress.
void online_sdk_set(online_sdk* sdk);
// The null implementation: initialisation fails, no platform, no valid ids,
// every operation fails with ONLINE_NOT_CONFIGURED (copies are null); login
// completions report that failure in the next tick.
online_sdk* online_sdk_null();
