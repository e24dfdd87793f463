// The failing default forms of the operations only a layer with online
// sessions has, and the presence results that count as done.
#include "platform/online/online_sdk.h"

namespace {

template <class handle>
online_result none(handle* out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    return ONLINE_NOT_CONFIGURED;
}

}  // namespace

bool online_presence_result_done(online_result result, bool deleting)
{
    switch (static_cast<int32_t>(result)) {
        case 0:
        case 9:
        case 15:
        case 19:
        case 20:
        case 24:
            return true;
        case 18:
            return deleting;
        default:
            return false;
    }
}

online_result online_sdk::platform_get_active_country_code(online_platform, online_account_id, char* out,
                                                           int32_t* length)
{
    if (out != nullptr && length != nullptr && *length > 0) {
        out[0] = 0;
    }
    return ONLINE_NOT_CONFIGURED;
}
uint64_t online_sdk::p2p_add_notify_connection_request(online_platform, online_product_user_id, void*,
                                                       online_p2p_notify_fn)
{
    return 0;
}
uint64_t online_sdk::p2p_add_notify_connection_closed(online_platform, online_product_user_id, void*,
                                                      online_p2p_notify_fn)
{
    return 0;
}
online_result online_sdk::p2p_accept_connection(online_platform, online_product_user_id, online_product_user_id,
                                                const online_p2p_socket_id*)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::p2p_close_connections(online_platform, online_product_user_id, const online_p2p_socket_id*)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_create_modification(online_platform, const online_create_session_options&,
                                                       online_session_modification* out)
{
    return none(out);
}
online_result online_sdk::sessions_update_modification(online_platform, const char*, online_session_modification* out)
{
    return none(out);
}
online_result online_sdk::session_modification_set_permission_level(online_session_modification, int32_t)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::session_modification_set_join_in_progress(online_session_modification, bool)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::session_modification_add_attribute(online_session_modification,
                                                             const online_session_attribute&)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_update_session(online_platform, online_session_modification, void*,
                                                  online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_destroy_session(online_platform, const char*, void*, online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_join_session(online_platform, const char*, online_session_details,
                                                online_product_user_id, void*, online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_register_player(online_platform, const char*, online_product_user_id, void*,
                                                   online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_unregister_player(online_platform, const char*, online_product_user_id, void*,
                                                     online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::sessions_send_invite(online_platform, const char*, online_product_user_id,
                                               online_product_user_id, void*, online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
uint64_t online_sdk::sessions_add_notify_invite_received(online_platform, void*, online_invite_fn)
{
    return 0;
}
online_result online_sdk::sessions_create_search(online_platform, uint32_t, online_session_search* out)
{
    return none(out);
}
online_result online_sdk::session_search_set_parameter(online_session_search, const char*, const char*)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::session_search_find(online_session_search, online_product_user_id, void*, online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::session_search_copy_result(online_session_search, uint32_t, online_session_details* out)
{
    return none(out);
}
online_result online_sdk::session_details_copy_info(online_session_details, online_session_info** out)
{
    return none(out);
}
online_result online_sdk::session_details_copy_attribute(online_session_details, uint32_t,
                                                         online_session_attribute** out)
{
    return none(out);
}
online_result online_sdk::presence_create_modification(online_platform, online_account_id,
                                                       online_presence_modification* out)
{
    return none(out);
}
online_result online_sdk::presence_modification_set_data(online_presence_modification, const char*, const char*)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::presence_modification_delete_data(online_presence_modification, const char*)
{
    return ONLINE_NOT_CONFIGURED;
}
online_result online_sdk::presence_set(online_platform, online_account_id, online_presence_modification, void*,
                                       online_complete_fn)
{
    return ONLINE_NOT_CONFIGURED;
}
uint64_t online_sdk::presence_add_notify_changed(online_platform, void*, online_notify_fn)
{
    return 0;
}
