// Shared by the tests that use the local online layer: a temporary folder
// for it, and a process's login through the SDK calls, ticked until done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/online/online_sdk.h"
#include "platform/online/online_sdk_local.h"

namespace online_local_test {

// A fresh folder for the layer, removed at the end.
struct temp_folder {
    std::string path;
    temp_folder()
    {
        char pattern[] = "/tmp/skyline-online-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
        online_local_settings settings;
        settings.folder = path.c_str();
        online_local_settings_set(settings);
        online_local_answer(nullptr, 0, 0);
    }
    ~temp_folder()
    {
        online_local_answer(nullptr, 0, 0);
        online_local_settings_set(online_local_settings{});
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct user {
    online_platform platform = nullptr;
    online_account_id account = nullptr;
    online_product_user_id product = nullptr;
    std::string product_text;
};

struct completion {
    int calls = 0;
    online_result result = ONLINE_NOT_CONFIGURED;
    std::string text;
    void* id = nullptr;
    online_continuance_token continuance = nullptr;
};

inline void on_result(online_result result, const char* text, void* data)
{
    auto* c = static_cast<completion*>(data);
    ++c->calls;
    c->result = result;
    c->text = text != nullptr ? text : "";
}

inline void on_login(online_result result, void* id, void* data)
{
    auto* c = static_cast<completion*>(data);
    ++c->calls;
    c->result = result;
    c->id = id;
}

inline void on_connect(online_result result, online_product_user_id product, online_continuance_token continuance,
                       void* data)
{
    on_login(result, product, data);
    static_cast<completion*>(data)->continuance = continuance;
}

// Ticks the platform until the completion ran (at most 200 ticks).
inline void wait(online_platform p, const completion& c)
{
    for (int i = 0; i < 200 && c.calls == 0; ++i) {
        online_sdk_local()->platform_tick(p);
    }
}

inline std::string product_text(online_product_user_id id)
{
    char text[ONLINE_ID_TEXT_MAX + 1] = {};
    int32_t length = sizeof(text);
    return online_sdk_local()->product_user_id_to_string(id, text, &length) == ONLINE_SUCCESS ? text : "";
}

inline online_result auth(online_platform p, const char* id, const char* token, int32_t type, online_account_id* out)
{
    completion c;
    online_login_options o;
    o.id = id;
    o.token = token;
    o.credential_type = type;
    online_sdk_local()->auth_login(p, o, &c, &on_login);
    EXPECT_EQ(c.calls, 0);  // never inside the call
    wait(p, c);
    *out = static_cast<online_account_id>(c.id);
    return c.result;
}

// The connect login of the account; a new account's product user is made.
inline completion connect(online_platform p, online_account_id account)
{
    online_sdk* const sdk = online_sdk_local();
    completion c;
    online_auth_token* const token = sdk->auth_copy_user_auth_token(p, account);
    EXPECT_NE(token, nullptr);
    if (token == nullptr) {
        return c;
    }
    online_login_options o;
    o.credential_type = ONLINE_CREDENTIALS_ACCOUNT_TOKEN;
    o.token = token->access_token;
    sdk->connect_login(p, o, &c, &on_connect);
    sdk->auth_token_release(token);
    wait(p, c);
    return c;
}

// A new platform (a process) logged in with a developer login.
inline user login(const char* name, const char* token = "secret-token")
{
    online_sdk* const sdk = online_sdk_local();
    user u;
    u.platform = sdk->platform_create(online_platform_options{});
    EXPECT_NE(u.platform, nullptr);
    EXPECT_EQ(auth(u.platform, name, token, ONLINE_CREDENTIALS_DEVELOPER, &u.account), ONLINE_SUCCESS);
    completion c = connect(u.platform, u.account);
    if (c.result == ONLINE_INVALID_USER) {
        completion created;
        sdk->connect_create_user(u.platform, c.continuance, &created, &on_login);
        wait(u.platform, created);
        EXPECT_EQ(created.result, ONLINE_SUCCESS);
        c.id = created.id;
    }
    u.product = static_cast<online_product_user_id>(c.id);
    u.product_text = product_text(u.product);
    return u;
}

}  // namespace online_local_test
