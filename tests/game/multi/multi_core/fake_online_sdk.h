// An online SDK for tests: ids are interned texts, so two handles for one
// text differ while their text forms are equal. Everything else is the null
// implementation's.
#pragma once

#include <cstring>
#include <deque>
#include <string>

#include "multi_test_support.h"
#include "platform/online/online_sdk.h"

class fake_online_sdk : public online_sdk {
public:
    // A fresh handle for the text (a new one each call).
    online_account_id account(const char* text) { return reinterpret_cast<online_account_id>(intern(text)); }
    online_product_user_id product(const char* text) { return reinterpret_cast<online_product_user_id>(intern(text)); }

    online_result initialize(const online_initialize_options& o) override { return online_sdk_null()->initialize(o); }
    void logging_set_callback(online_log_fn f) override { online_sdk_null()->logging_set_callback(f); }
    void logging_set_level(int32_t c, int32_t l) override { online_sdk_null()->logging_set_level(c, l); }
    void shutdown() override { online_sdk_null()->shutdown(); }
    online_platform platform_create(const online_platform_options& o) override
    {
        return online_sdk_null()->platform_create(o);
    }
    void platform_tick(online_platform p) override { online_sdk_null()->platform_tick(p); }
    void platform_release(online_platform p) override { online_sdk_null()->platform_release(p); }
    bool account_id_is_valid(online_account_id id) override { return known(id); }
    online_result account_id_to_string(online_account_id id, char* out, int32_t* length) override
    {
        return text_of(id, out, length);
    }
    online_account_id account_id_from_string(const char* text) override { return account(text); }
    bool product_user_id_is_valid(online_product_user_id id) override { return known(id); }
    online_result product_user_id_to_string(online_product_user_id id, char* out, int32_t* length) override
    {
        return text_of(id, out, length);
    }
    online_product_user_id product_user_id_from_string(const char* text) override { return product(text); }
    void auth_login(online_platform p, const online_login_options& o, void* d, online_login_complete c) override
    {
        online_sdk_null()->auth_login(p, o, d, c);
    }
    online_auth_token* auth_copy_user_auth_token(online_platform p, online_account_id a) override
    {
        return online_sdk_null()->auth_copy_user_auth_token(p, a);
    }
    void auth_token_release(online_auth_token* t) override { online_sdk_null()->auth_token_release(t); }
    void connect_login(online_platform p, const online_login_options& o, void* d, online_connect_complete c) override
    {
        online_sdk_null()->connect_login(p, o, d, c);
    }
    void connect_create_user(online_platform p, online_continuance_token t, void* d, online_login_complete c) override
    {
        online_sdk_null()->connect_create_user(p, t, d, c);
    }
    uint64_t connect_add_notify_auth_expiration(online_platform p, void* d, online_notify_fn f) override
    {
        return online_sdk_null()->connect_add_notify_auth_expiration(p, d, f);
    }
    online_user_info* user_info_copy(online_platform p, online_account_id l, online_account_id t) override
    {
        return online_sdk_null()->user_info_copy(p, l, t);
    }
    void user_info_release(online_user_info* i) override { online_sdk_null()->user_info_release(i); }
    online_result p2p_get_nat_type(online_platform p, online_nat_type* o) override
    {
        return online_sdk_null()->p2p_get_nat_type(p, o);
    }
    online_result p2p_get_next_packet_size(online_platform p, online_product_user_id u, uint32_t* s) override
    {
        return online_sdk_null()->p2p_get_next_packet_size(p, u, s);
    }
    online_result p2p_receive_packet(online_platform p, online_product_user_id u, uint32_t m, void* o,
                                     online_product_user_id* peer, uint32_t* b) override
    {
        return online_sdk_null()->p2p_receive_packet(p, u, m, o, peer, b);
    }
    online_result p2p_send_packet(online_platform p, const online_p2p_send_options& o) override
    {
        return online_sdk_null()->p2p_send_packet(p, o);
    }

private:
    std::string* intern(const char* text)
    {
        m_ids.emplace_back(text);
        return &m_ids.back();
    }
    bool known(const void* id) const
    {
        for (const std::string& s : m_ids) {
            if (&s == id) {
                return true;
            }
        }
        return false;
    }
    online_result text_of(const void* id, char* out, int32_t* length)
    {
        if (!known(id) || out == nullptr || length == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        const std::string& s = *static_cast<const std::string*>(id);
        if (static_cast<int32_t>(s.size()) + 1 > *length) {
            return ONLINE_LIMIT_EXCEEDED;
        }
        std::memcpy(out, s.c_str(), s.size() + 1);
        *length = static_cast<int32_t>(s.size()) + 1;
        return ONLINE_SUCCESS;
    }

    std::deque<std::string> m_ids;  // a deque keeps every handle's address
};

namespace multi_test {

// The core fixture with a fake SDK installed as the online SDK for the test.
class sdk_fixture : public core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        online_sdk_set(&sdk);
    }
    void TearDown() override
    {
        online_sdk_set(nullptr);
        core_fixture::TearDown();
    }
    fake_online_sdk sdk;
};

}  // namespace multi_test
