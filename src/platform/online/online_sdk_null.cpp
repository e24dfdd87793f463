// The null online SDK: nothing is online, every call fails.
#include <cstring>

#include "platform/online/online_sdk.h"

namespace {

// Login completions wait here for the next tick, so that a caller never sees
// its completion run inside the call that started it.
struct pending_login {
    online_login_complete complete;
    online_connect_complete connect;
    void* client_data;
};

class null_sdk final : public online_sdk {
public:
    online_result initialize(const online_initialize_options&) override { return ONLINE_NOT_CONFIGURED; }
    void logging_set_callback(online_log_fn) override {}
    void logging_set_level(int32_t, int32_t) override {}
    void shutdown() override {}

    online_platform platform_create(const online_platform_options&) override { return nullptr; }

    void platform_tick(online_platform) override
    {
        const uint32_t count = m_pending_count;
        pending_login due[MAX_PENDING];
        std::memcpy(due, m_pending, sizeof(pending_login) * count);
        m_pending_count = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (due[i].connect != nullptr) {
                due[i].connect(ONLINE_NOT_CONFIGURED, nullptr, nullptr, due[i].client_data);
            } else {
                due[i].complete(ONLINE_NOT_CONFIGURED, nullptr, due[i].client_data);
            }
        }
    }

    void platform_release(online_platform) override {}

    bool account_id_is_valid(online_account_id) override { return false; }
    online_result account_id_to_string(online_account_id, char* out, int32_t* length) override
    {
        return empty_text(out, length);
    }
    online_account_id account_id_from_string(const char*) override { return nullptr; }
    bool product_user_id_is_valid(online_product_user_id) override { return false; }
    online_result product_user_id_to_string(online_product_user_id, char* out, int32_t* length) override
    {
        return empty_text(out, length);
    }
    online_product_user_id product_user_id_from_string(const char*) override { return nullptr; }

    void auth_login(online_platform, const online_login_options&, void* client_data,
                    online_login_complete complete) override
    {
        queue(complete, nullptr, client_data);
    }
    online_auth_token* auth_copy_user_auth_token(online_platform, online_account_id) override { return nullptr; }
    void auth_token_release(online_auth_token*) override {}
    void connect_login(online_platform, const online_login_options&, void* client_data,
                       online_connect_complete complete) override
    {
        queue(nullptr, complete, client_data);
    }
    void connect_create_user(online_platform, online_continuance_token, void* client_data,
                             online_login_complete complete) override
    {
        queue(complete, nullptr, client_data);
    }
    uint64_t connect_add_notify_auth_expiration(online_platform, void*, online_notify_fn) override { return 0; }
    online_user_info* user_info_copy(online_platform, online_account_id, online_account_id) override { return nullptr; }
    void user_info_release(online_user_info*) override {}
    online_result p2p_get_nat_type(online_platform, online_nat_type* out) override
    {
        if (out != nullptr) {
            *out = ONLINE_NAT_UNKNOWN;
        }
        return ONLINE_NOT_CONFIGURED;
    }

    online_result p2p_get_next_packet_size(online_platform, online_product_user_id, uint32_t* size) override
    {
        if (size != nullptr) {
            *size = 0;
        }
        return ONLINE_NOT_FOUND;
    }
    online_result p2p_receive_packet(online_platform, online_product_user_id, uint32_t, void*,
                                     online_product_user_id* peer, uint32_t* bytes) override
    {
        if (peer != nullptr) {
            *peer = nullptr;
        }
        if (bytes != nullptr) {
            *bytes = 0;
        }
        return ONLINE_NOT_FOUND;
    }
    online_result p2p_send_packet(online_platform, const online_p2p_send_options&) override
    {
        return ONLINE_NOT_CONFIGURED;
    }

private:
    static constexpr uint32_t MAX_PENDING = 8;

    static online_result empty_text(char* out, int32_t* length)
    {
        if (out != nullptr && length != nullptr && *length > 0) {
            out[0] = 0;
        }
        return ONLINE_INVALID_PARAMETERS;
    }

    void queue(online_login_complete complete, online_connect_complete connect, void* client_data)
    {
        if (complete == nullptr && connect == nullptr) {
            return;
        }
        if (m_pending_count == MAX_PENDING) {
            // More logins in flight than any caller starts (two at most): the
            // new one fails at once rather than never.
            if (connect != nullptr) {
                connect(ONLINE_LIMIT_EXCEEDED, nullptr, nullptr, client_data);
            } else {
                complete(ONLINE_LIMIT_EXCEEDED, nullptr, client_data);
            }
            return;
        }
        m_pending[m_pending_count++] = {complete, connect, client_data};
    }

    pending_login m_pending[MAX_PENDING] = {};
    uint32_t m_pending_count = 0;
};

null_sdk g_null;
online_sdk* g_current = &g_null;

}  // namespace

online_sdk* online_sdk_null()
{
    return &g_null;
}
online_sdk* online_sdk_get()
{
    return g_current;
}
void online_sdk_set(online_sdk* sdk)
{
    g_current = sdk != nullptr ? sdk : &g_null;
}
