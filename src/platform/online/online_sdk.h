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
struct online_session_modification_rec;
struct online_session_search_rec;
struct online_session_details_rec;
struct online_presence_modification_rec;
using online_account_id = online_account_id_rec*;
using online_product_user_id = online_product_user_id_rec*;
using online_platform = online_platform_rec*;
// Hands a connect login that found no product user on to the create-user call.
using online_continuance_token = online_continuance_token_rec*;
// Copied handles of the sessions, search and presence calls; each is
// released by its own release call right after use.
using online_session_modification = online_session_modification_rec*;
using online_session_search = online_session_search_rec*;
using online_session_details = online_session_details_rec*;
using online_presence_modification = online_presence_modification_rec*;

enum online_result : int32_t {
    ONLINE_SUCCESS = 0,
    ONLINE_NO_CONNECTION = 1,
    ONLINE_INVALID_PARAMETERS = 2,
    ONLINE_INVALID_USER = 3,  // no valid local user
    ONLINE_INVALID_CREDENTIALS = 6,
    ONLINE_NOT_FOUND = 13,
    ONLINE_LIMIT_EXCEEDED = 4,
    ONLINE_NOT_CONFIGURED = 17,
    ONLINE_SESSION_ALREADY_EXISTS = 5003,
};

// Results of a presence edit that mean the edit is as wanted (among them
// "nothing to change" and "already so").
bool online_presence_result_done(online_result result, bool deleting);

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

// The longest country code text, with its terminator.
constexpr uint32_t ONLINE_COUNTRY_CODE_SIZE = 12;

// A peer-to-peer notification: a connection request from `remote` on
// `socket`, or a connection to `remote` on `socket` closed.
using online_p2p_notify_fn = void (*)(void* client_data, online_product_user_id local, online_product_user_id remote,
                                      const online_p2p_socket_id* socket);

// Session permission levels and attribute kinds.
constexpr int32_t ONLINE_PERMISSION_PUBLIC = 0;
constexpr int32_t ONLINE_PERMISSION_PRESENCE = 1;
constexpr int32_t ONLINE_PERMISSION_INVITE_ONLY = 2;
constexpr int32_t ONLINE_ATTRIBUTE_BOOL = 0;
constexpr int32_t ONLINE_ATTRIBUTE_TEXT = 3;

struct online_create_session_options {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    const char* session_name = nullptr;
    const char* bucket_id = nullptr;
    uint32_t max_players = 0;
    online_product_user_id local_user = nullptr;
};

// An attribute given to a session modification, or copied from a found
// session's details (then released with session_attribute_release).
struct online_session_attribute {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    const char* key = nullptr;
    int32_t kind = ONLINE_ATTRIBUTE_BOOL;
    bool as_bool = false;
    const char* as_text = nullptr;
    bool advertised = false;
};

// A found session's own values (released with session_info_release).
struct online_session_info {
    int32_t api_version = ONLINE_OPTIONS_VERSION;
    const char* session_id = nullptr;
    int32_t permission_level = ONLINE_PERMISSION_PUBLIC;
    bool join_in_progress = false;
};

// The completion of a sessions, search or presence call: the result, and
// for a session update the session id (valid only inside the completion;
// null otherwise).
using online_complete_fn = void (*)(online_result result, const char* text, void* client_data);
// An invitation from `inviter` to the local user.
using online_invite_fn = void (*)(void* client_data, online_product_user_id local, online_product_user_id inviter);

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

    // ---- operations only a layer with online sessions has ----
    // The default forms below fail at once and start nothing, so a layer
    // without these services (the null one) needs no code of its own. An
    // asynchronous call returns ONLINE_SUCCESS when its completion will run
    // in a later tick; any other result means it never will.

    // The account's country code into `out` (`length` as for the ids).
    virtual online_result platform_get_active_country_code(online_platform, online_account_id, char* out,
                                                           int32_t* length);

    // Peer-to-peer connections: requests and closings are raised inside the
    // tick; 0 when the notification could not be registered.
    virtual uint64_t p2p_add_notify_connection_request(online_platform, online_product_user_id local, void* client_data,
                                                       online_p2p_notify_fn notify);
    virtual uint64_t p2p_add_notify_connection_closed(online_platform, online_product_user_id local, void* client_data,
                                                      online_p2p_notify_fn notify);
    virtual online_result p2p_accept_connection(online_platform, online_product_user_id local,
                                                online_product_user_id remote, const online_p2p_socket_id* socket);
    // Closes every connection of the local user on the socket.
    virtual online_result p2p_close_connections(online_platform, online_product_user_id local,
                                                const online_p2p_socket_id* socket);

    // Sessions.
    virtual online_result sessions_create_modification(online_platform, const online_create_session_options& options,
                                                       online_session_modification* out);
    virtual online_result sessions_update_modification(online_platform, const char* session_name,
                                                       online_session_modification* out);
    virtual online_result session_modification_set_permission_level(online_session_modification, int32_t level);
    virtual online_result session_modification_set_join_in_progress(online_session_modification, bool allowed);
    virtual online_result session_modification_add_attribute(online_session_modification,
                                                             const online_session_attribute& attribute);
    virtual void session_modification_release(online_session_modification) {}
    // Completion: the result and the session id.
    virtual online_result sessions_update_session(online_platform, online_session_modification, void* client_data,
                                                  online_complete_fn complete);
    virtual online_result sessions_destroy_session(online_platform, const char* session_name, void* client_data,
                                                   online_complete_fn complete);
    virtual online_result sessions_join_session(online_platform, const char* session_name, online_session_details,
                                                online_product_user_id local, void* client_data,
                                                online_complete_fn complete);
    virtual online_result sessions_register_player(online_platform, const char* session_name,
                                                   online_product_user_id player, void* client_data,
                                                   online_complete_fn complete);
    virtual online_result sessions_unregister_player(online_platform, const char* session_name,
                                                     online_product_user_id player, void* client_data,
                                                     online_complete_fn complete);
    virtual online_result sessions_send_invite(online_platform, const char* session_name, online_product_user_id local,
                                               online_product_user_id target, void* client_data,
                                               online_complete_fn complete);
    virtual uint64_t sessions_add_notify_invite_received(online_platform, void* client_data, online_invite_fn notify);

    // Session search: at most `max_results` sessions whose advertised text
    // attribute equals the parameter.
    virtual online_result sessions_create_search(online_platform, uint32_t max_results, online_session_search* out);
    virtual online_result session_search_set_parameter(online_session_search, const char* key, const char* value);
    virtual online_result session_search_find(online_session_search, online_product_user_id local, void* client_data,
                                              online_complete_fn complete);
    virtual uint32_t session_search_result_count(online_session_search) { return 0; }
    virtual online_result session_search_copy_result(online_session_search, uint32_t index,
                                                     online_session_details* out);
    virtual void session_search_release(online_session_search) {}
    virtual online_result session_details_copy_info(online_session_details, online_session_info** out);
    virtual void session_info_release(online_session_info*) {}
    virtual uint32_t session_details_attribute_count(online_session_details) { return 0; }
    virtual online_result session_details_copy_attribute(online_session_details, uint32_t index,
                                                         online_session_attribute** out);
    virtual void session_attribute_release(online_session_attribute*) {}
    virtual void session_details_release(online_session_details) {}

    // Presence of the local account.
    virtual online_result presence_create_modification(online_platform, online_account_id local,
                                                       online_presence_modification* out);
    virtual online_result presence_modification_set_data(online_presence_modification, const char* key,
                                                         const char* value);
    virtual online_result presence_modification_delete_data(online_presence_modification, const char* key);
    virtual void presence_modification_release(online_presence_modification) {}
    virtual online_result presence_set(online_platform, online_account_id local, online_presence_modification,
                                       void* client_data, online_complete_fn complete);
    virtual uint64_t presence_add_notify_changed(online_platform, void* client_data, online_notify_fn notify);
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
