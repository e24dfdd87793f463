// A fake online SDK with a platform and scripted login answers: completions
// and notifications queue until the tick and run first in, first out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake_online_sdk.h"

class scripted_online_sdk : public fake_online_sdk {
public:
    online_result init_result = ONLINE_SUCCESS;
    online_result auth_result = ONLINE_SUCCESS;
    // ONLINE_INVALID_USER asks for a new product user; a connect login after
    // `connect_hangs` is set never completes.
    online_result connect_result = ONLINE_SUCCESS;
    bool connect_hangs = false;
    online_result create_result = ONLINE_SUCCESS;
    online_result nat_result = ONLINE_SUCCESS;
    online_nat_type nat = ONLINE_NAT_OPEN;
    const char* display_name = "Display";

    int init_calls = 0;
    int create_user_calls = 0;
    int expiration_registrations = 0;
    int copies_outstanding = 0;
    std::vector<online_login_options> auth_calls;
    std::vector<std::string> auth_ids, auth_tokens;
    std::vector<std::string> connect_tokens;

    online_result initialize(const online_initialize_options&) override
    {
        ++init_calls;
        return init_result;
    }
    online_platform platform_create(const online_platform_options&) override
    {
        return reinterpret_cast<online_platform>(&m_platform);
    }
    void platform_tick(online_platform) override
    {
        std::vector<std::function<void()>> due;
        due.swap(m_queue);
        for (auto& f : due) {
            f();
        }
    }
    void platform_release(online_platform) override {}

    void auth_login(online_platform, const online_login_options& o, void* d, online_login_complete c) override
    {
        auth_calls.push_back(o);
        auth_ids.emplace_back(o.id != nullptr ? o.id : "");
        auth_tokens.emplace_back(o.token != nullptr ? o.token : "");
        const online_result r = auth_result;
        online_account_id id = r == ONLINE_SUCCESS ? account("account-a") : nullptr;
        m_queue.push_back([=] { c(r, id, d); });
    }
    online_auth_token* auth_copy_user_auth_token(online_platform, online_account_id a) override
    {
        if (!account_id_is_valid(a)) {
            return nullptr;
        }
        ++copies_outstanding;
        m_token.access_token = "access-token";
        return &m_token;
    }
    void auth_token_release(online_auth_token*) override { --copies_outstanding; }
    void connect_login(online_platform, const online_login_options& o, void* d, online_connect_complete c) override
    {
        connect_tokens.emplace_back(o.token != nullptr ? o.token : "");
        if (connect_hangs) {
            return;
        }
        const online_result r = connect_result;
        online_product_user_id id = r == ONLINE_SUCCESS ? product("product-a") : nullptr;
        online_continuance_token token =
            r == ONLINE_INVALID_USER ? reinterpret_cast<online_continuance_token>(&m_token) : nullptr;
        m_queue.push_back([=] { c(r, id, token, d); });
    }
    void connect_create_user(online_platform, online_continuance_token t, void* d, online_login_complete c) override
    {
        ++create_user_calls;
        const online_result r = t != nullptr ? create_result : ONLINE_INVALID_PARAMETERS;
        online_product_user_id id = r == ONLINE_SUCCESS ? product("product-new") : nullptr;
        m_queue.push_back([=] { c(r, id, d); });
    }
    uint64_t connect_add_notify_auth_expiration(online_platform, void* d, online_notify_fn f) override
    {
        ++expiration_registrations;
        m_expire = f;
        m_expire_data = d;
        return 1;
    }
    // Forgets the completions not yet run.
    void drop_pending() { m_queue.clear(); }
    // Raises the auth expiration notice in the next tick.
    void expire()
    {
        if (m_expire != nullptr) {
            m_queue.push_back([this] { m_expire(m_expire_data); });
        }
    }
    online_user_info* user_info_copy(online_platform, online_account_id l, online_account_id t) override
    {
        if (!account_id_is_valid(l) || !account_id_is_valid(t) || display_name == nullptr) {
            return nullptr;
        }
        ++copies_outstanding;
        m_info.display_name = display_name;
        return &m_info;
    }
    void user_info_release(online_user_info*) override { --copies_outstanding; }
    online_result p2p_get_nat_type(online_platform, online_nat_type* out) override
    {
        *out = nat;
        return nat_result;
    }

private:
    int m_platform = 0;
    online_auth_token m_token;
    online_user_info m_info;
    online_notify_fn m_expire = nullptr;
    void* m_expire_data = nullptr;
    std::vector<std::function<void()>> m_queue;
};
