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
using online_account_id = online_account_id_rec*;
using online_product_user_id = online_product_user_id_rec*;
using online_platform = online_platform_rec*;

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

struct online_platform_options {
    int32_t api_version = ONLINE_PLATFORM_CREATE_VERSION;
    const char* product_id = nullptr;
    const char* sandbox_id = nullptr;
    const char* deployment_id = nullptr;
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
    virtual void connect_login(online_platform platform, const online_login_options& options, void* client_data,
                               online_login_complete complete) = 0;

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
// The null implementation: no platform, no valid ids, every operation fails
// with ONLINE_NOT_CONFIGURED; login completions report that failure in the
// next tick.
online_sdk* online_sdk_null();
