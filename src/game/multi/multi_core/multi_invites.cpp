#include "game/multi/multi_core/multi_invites.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/game_state.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/interface/localization/localization.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/multi_errors.h"
#include "game/multi/multi_game/multi_friends.h"

namespace {

constexpr int32_t LEAVE_REASON_USER_CHANGED = 2;
constexpr uint32_t INVITE_TEXT_CHARS = 1024;
constexpr int32_t FRIENDS_QUERY_INVITER = 0;

multi_p2p_accepted_peer g_peers[MULTI_P2P_PEERS];
int32_t g_peer_count = 0;

multi_join_request g_request;
uint32_t g_dialog = 0;
online_product_user_id g_inviter = nullptr;
online_user_id g_friend_join;

online_product_user_id g_published = nullptr;
uint8_t g_presence_in_flight = 0;

// The product user ids this host invited to its session.
char g_invited[MULTI_INVITES_SENT][ONLINE_ID_TEXT_MAX + 1];
uint32_t g_invited_count = 0;

bool product_text(online_product_user_id id, char (&out)[ONLINE_ID_TEXT_MAX + 1])
{
    int32_t length = sizeof(out);
    out[0] = 0;
    return online_sdk_get()->product_user_id_is_valid(id) &&
           online_sdk_get()->product_user_id_to_string(id, out, &length) == ONLINE_SUCCESS;
}

bool same_product(online_product_user_id a, online_product_user_id b)
{
    char ta[ONLINE_ID_TEXT_MAX + 1];
    char tb[ONLINE_ID_TEXT_MAX + 1];
    return product_text(a, ta) && product_text(b, tb) && std::strcmp(ta, tb) == 0;
}

online_product_user_id local_product()
{
    return multi_online_state_get()->local_ids.product_user_id;
}

bool socket_named(const online_p2p_socket_id& a, const online_p2p_socket_id* b)
{
    return std::strncmp(a.name, b->name, sizeof(a.name)) == 0;
}

// Whether the current session has a remote member (any, or the one with
// `product` when it is given) whose announced member state is `value`.
bool member_announces(online_product_user_id product, uint8_t value)
{
    multi_session* const s = multi_session_get_current();
    if (s == nullptr || s->member_system == nullptr) {
        return false;
    }
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c != s->local && (product == nullptr || online_user_id_product_equal(&c->user_ids, product)) &&
            synced_system_member_value(s->member_system, c) == value) {
            return true;
        }
    }
    return false;
}

void ignore_result(online_result, const char*, void*) {}

void build_pending_join(online_account_id account, online_product_user_id host, uint8_t from_invitation)
{
    multi_join_request r;
    r.builder_ids = multi_online_state_get()->local_ids;
    multi_session_description& t = r.target;
    t.host_product_user_id = host;
    t.address_word = 0;
    t.handle_word = 0;
    t.session_id[0] = 0;
    t.host_ids.account_id = account;
    t.host_ids.product_user_id = host;
    t.host_address = multi_address_online(host);
    t.host_index = MULTI_NO_INDEX;
    t.settings = multi_session_settings{};
    t.settings.flags &= static_cast<uint8_t>(~MULTI_SESSION_FLAG_LAN);
    t.settings.game_mode = 0;
    t.settings.closed = 0;
    r.from_invitation = from_invitation;
    r.ready = 1;
    g_request = r;
}

void close_dialog()
{
    const uint32_t handle = g_dialog;
    g_dialog = 0;
    g_inviter = nullptr;
    dialog_box_close(dialog_box_from_handle(handle), false);
}

void on_invite_answer(dialog_box* box, int32_t option)
{
    if (box == nullptr || box->handle != g_dialog) {
        return;
    }
    if (option == 0 && g_inviter != nullptr) {
        build_pending_join(nullptr, g_inviter, 1);
    } else {
        multi_join_request_clear();
    }
    // The box is closing already: forget it without closing it again.
    g_dialog = 0;
    g_inviter = nullptr;
}

// Appends `text` to `out` (capacity `size`, terminated) from `at`; control
// characters of the inserted name are left out.
void invites_append(char16_t* out, uint32_t size, uint32_t* at, const char16_t* text, bool drop_controls)
{
    for (uint32_t i = 0; text[i] != 0 && *at + 1 < size; ++i) {
        if (drop_controls && (text[i] < 0x20 || text[i] == 0x7F)) {
            continue;
        }
        out[(*at)++] = text[i];
    }
    out[*at] = 0;
}

// The localized text with the name put in place of its first "%s" once; the
// result is shown as it is, never formatted again.
void fill_invite_text(const char16_t* name, char16_t (&out)[INVITE_TEXT_CHARS])
{
    const char16_t* const templ =
        localization_get_string_w("EPIC_INVITE_RECEIVED_TEXT", u"%s has invited you to a game. Accept?");
    uint32_t at = 0;
    out[0] = 0;
    bool filled = false;
    for (uint32_t i = 0; templ != nullptr && templ[i] != 0 && at + 1 < INVITE_TEXT_CHARS; ++i) {
        if (!filled && templ[i] == u'%' && templ[i + 1] == u's') {
            invites_append(out, INVITE_TEXT_CHARS, &at, name, true);
            filled = true;
            ++i;
            continue;
        }
        out[at++] = templ[i];
        out[at] = 0;
    }
}

// Wide text to UTF-8 for the dialog's narrow fields.
void narrow(const char16_t* text, char* out, size_t size)
{
    size_t at = 0;
    for (uint32_t i = 0; text != nullptr && text[i] != 0; ++i) {
        const uint32_t c = text[i];
        char bytes[3];
        size_t n = 0;
        if (c < 0x80) {
            bytes[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        if (at + n + 1 > size) {
            break;
        }
        std::memcpy(out + at, bytes, n);
        at += n;
    }
    out[at] = 0;
}

void on_friends_for_invite(multi_friend_record* table, int32_t count, void* user)
{
    const online_product_user_id inviter = static_cast<online_product_user_id>(user);
    if (inviter == nullptr || inviter != g_inviter) {
        return;
    }
    const char16_t* name = u"friend";
    for (int32_t i = 0; table != nullptr && i < count; ++i) {
        if (online_user_id_product_equal(&table[i].ids, inviter)) {
            name = table[i].display_name;
        }
    }
    char16_t name_copy[MULTI_FRIEND_NAME_CHARS + 1] = {};
    for (uint32_t i = 0; i < MULTI_FRIEND_NAME_CHARS && name[i] != 0; ++i) {
        name_copy[i] = name[i];
    }
    char16_t text[INVITE_TEXT_CHARS];
    fill_invite_text(name_copy, text);
    char title[256];
    char body[256];
    char accept[64];
    char deny[64];
    narrow(localization_get_string_w("EPIC_INVITE_RECEIVED_TITLE", u"Invite received!"), title, sizeof(title));
    narrow(text, body, sizeof(body));
    narrow(localization_get_string_w("MP_JOIN_ACCEPT", u"Accept"), accept, sizeof(accept));
    narrow(localization_get_string_w("MP_JOIN_DENY", u"Deny"), deny, sizeof(deny));
    dialog_box* const box = dialog_box_create_yes_no(title, body, &on_invite_answer, 2, accept, deny);
    g_dialog = box != nullptr ? box->handle : 0;
    if (box == nullptr) {
        g_inviter = nullptr;
    }
}

void on_presence_set(online_result result, const char*, void*)
{
    if (!online_presence_result_done(result, true)) {
        g_published = nullptr;
    }
    g_presence_in_flight = 0;
}

}  // namespace

// ---- peer-to-peer connections ----

void multi_p2p_on_connection_request(void*, online_product_user_id, online_product_user_id remote,
                                     const online_p2p_socket_id* socket)
{
    if (socket == nullptr) {
        return;
    }
    const game_state_id top = game_state_get_current();
    if (member_announces(remote, MULTI_MEMBER_STATE_REFUSES_PEERS) || top == GAME_STATE_BOOT ||
        top == GAME_STATE_TITLE || g_peer_count >= static_cast<int32_t>(MULTI_P2P_PEERS)) {
        multi_p2p_close_socket(socket);
        return;
    }
    online_sdk_get()->p2p_accept_connection(multi_online_get_platform(), local_product(), remote, socket);
    multi_p2p_accepted_peer& peer = g_peers[g_peer_count++];
    peer.remote = remote;
    peer.socket = *socket;
}

void multi_p2p_close_socket(const online_p2p_socket_id* socket)
{
    if (socket == nullptr) {
        return;
    }
    online_sdk_get()->p2p_close_connections(multi_online_get_platform(), local_product(), socket);
    for (int32_t i = 0; i < g_peer_count; ++i) {
        if (socket_named(g_peers[i].socket, socket)) {
            for (int32_t j = i + 1; j < g_peer_count; ++j) {
                g_peers[j - 1] = g_peers[j];
            }
            g_peers[--g_peer_count] = multi_p2p_accepted_peer{};
            return;
        }
    }
}

void multi_p2p_close_all()
{
    for (int32_t i = g_peer_count - 1; i >= 0; --i) {
        online_sdk_get()->p2p_close_connections(multi_online_get_platform(), local_product(), &g_peers[i].socket);
        g_peers[i] = multi_p2p_accepted_peer{};
    }
    g_peer_count = 0;
}

int32_t multi_p2p_find_peer(online_product_user_id remote)
{
    for (int32_t i = 0; i < g_peer_count; ++i) {
        if (same_product(g_peers[i].remote, remote)) {
            return i;
        }
    }
    return -1;
}

const online_p2p_socket_id* multi_p2p_peer_socket(int32_t index)
{
    return index >= 0 && index < g_peer_count ? &g_peers[index].socket : nullptr;
}

int32_t multi_p2p_peer_count()
{
    return g_peer_count;
}

// ---- the online session's players ----

void multi_online_register_player(online_product_user_id player)
{
    online_sdk_get()->sessions_register_player(multi_online_get_platform(), MULTI_ONLINE_SESSION_NAME, player, nullptr,
                                               &ignore_result);
}

void multi_online_unregister_player(online_product_user_id player)
{
    online_sdk_get()->sessions_unregister_player(multi_online_get_platform(), MULTI_ONLINE_SESSION_NAME, player,
                                                 nullptr, &ignore_result);
}

void multi_session_register_member(multi_session* session, multi_connection* connection)
{
    if (session != nullptr && connection != nullptr && connection != session->host) {
        multi_online_register_player(connection->user_ids.product_user_id);
    }
}

void multi_session_unregister_member(multi_session* session, multi_connection* connection)
{
    if (session == nullptr || connection == nullptr) {
        return;
    }
    const int32_t index = multi_p2p_find_peer(connection->user_ids.product_user_id);
    if (index >= 0) {
        const online_p2p_socket_id socket = g_peers[index].socket;
        multi_p2p_close_socket(&socket);
    }
    if (connection != session->host) {
        multi_online_unregister_player(connection->user_ids.product_user_id);
    }
}

// ---- invitations ----

void multi_online_send_invite(const online_user_id* target)
{
    online_sdk* const sdk = online_sdk_get();
    char text[ONLINE_ID_TEXT_MAX + 1];
    if (multi_online_get_platform() == nullptr || target == nullptr || !product_text(target->product_user_id, text)) {
        return;
    }
    if (sdk->sessions_send_invite(multi_online_get_platform(), MULTI_ONLINE_SESSION_NAME, local_product(),
                                  target->product_user_id, nullptr, &ignore_result) != ONLINE_SUCCESS) {
        return;
    }
    if (multi_online_invited(target->product_user_id)) {
        return;
    }
    // The oldest invitation makes room for the newest.
    if (g_invited_count == MULTI_INVITES_SENT) {
        std::memmove(g_invited[0], g_invited[1], sizeof(g_invited[0]) * (MULTI_INVITES_SENT - 1));
        --g_invited_count;
    }
    std::memcpy(g_invited[g_invited_count++], text, sizeof(text));
}

bool multi_online_invited(online_product_user_id product)
{
    char text[ONLINE_ID_TEXT_MAX + 1];
    if (!product_text(product, text)) {
        return false;
    }
    for (uint32_t i = 0; i < g_invited_count; ++i) {
        if (std::strcmp(g_invited[i], text) == 0) {
            return true;
        }
    }
    return false;
}

void multi_online_invites_clear()
{
    std::memset(g_invited, 0, sizeof(g_invited));
    g_invited_count = 0;
}

void multi_on_invite_received(void*, online_product_user_id, online_product_user_id inviter)
{
    if (g_dialog != 0) {
        close_dialog();
    }
    const game_state_id top = game_state_get_current();
    if (top == GAME_STATE_CITY_LOAD || top == GAME_STATE_VIDEO || top == GAME_STATE_QUIT ||
        member_announces(nullptr, 0)) {
        return;
    }
    g_inviter = inviter;
    if (!multi_friends_query(multi_friends_table(), FRIENDS_QUERY_INVITER, 0, MULTI_FRIENDS_TABLE,
                             &on_friends_for_invite, inviter)) {
        g_inviter = nullptr;
    }
}

uint32_t multi_invite_dialog_handle()
{
    return g_dialog;
}

// ---- the pending join ----

void multi_online_request_join_user(online_account_id account, online_product_user_id product)
{
    g_friend_join.account_id = account;
    g_friend_join.product_user_id = product;
}

int32_t multi_join_request_take(multi_session_description* destination, uint8_t* from_invitation)
{
    if (g_request.ready == 0) {
        return 0;
    }
    const online_user_id& current = multi_online_state_get()->local_ids;
    if (!online_user_id_account_equal(&g_request.builder_ids, current.account_id) &&
        !online_user_id_product_equal(&g_request.builder_ids, current.product_user_id)) {
        multi_report_error(LEAVE_REASON_USER_CHANGED);
        multi_join_request_clear();
        return 0;
    }
    if (from_invitation != nullptr) {
        *from_invitation = g_request.from_invitation;
    }
    if (destination != nullptr) {
        const multi_session_description& t = g_request.target;
        if (!online_sdk_get()->product_user_id_is_valid(t.host_product_user_id) ||
            (!online_user_id_valid(&t.host_ids) && (t.settings.flags & MULTI_SESSION_FLAG_LAN) == 0)) {
            return 0;
        }
        *destination = t;
    }
    g_request.ready = 0;
    return 1;
}

void multi_join_request_clear()
{
    g_request = multi_join_request{};
}

const multi_join_request* multi_join_request_get()
{
    return &g_request;
}

// ---- the online tick's part ----

void multi_invites_tick()
{
    if (g_friend_join.product_user_id != nullptr) {
        build_pending_join(g_friend_join.account_id, g_friend_join.product_user_id, 0);
        online_user_id_clear(&g_friend_join);
    }
}

void multi_presence_update()
{
    multi_online_state* const state = multi_online_state_get();
    if (g_presence_in_flight != 0 || !timestamp_realtime_elapsed(state->presence_timer)) {
        return;
    }
    timestamp_realtime_set(&state->presence_timer, MULTI_PRESENCE_UPDATE_MS);
    const multi_session* const s = multi_session_get_current();
    const online_product_user_id host =
        s != nullptr && multi_session_hosting(s) && multi_session_is_joinable(s, nullptr)
            ? s->description.host_ids.product_user_id
            : nullptr;
    online_sdk* const sdk = online_sdk_get();
    const bool same = host == nullptr ? g_published == nullptr : same_product(host, g_published);
    if (same || state->platform == nullptr || !sdk->account_id_is_valid(state->local_ids.account_id)) {
        return;
    }
    online_presence_modification m = nullptr;
    if (sdk->presence_create_modification(state->platform, state->local_ids.account_id, &m) != ONLINE_SUCCESS ||
        m == nullptr) {
        return;
    }
    const bool done = host != nullptr
                          ? online_presence_result_done(sdk->presence_modification_set_data(m, "joinable", "1"), false)
                          : online_presence_result_done(sdk->presence_modification_delete_data(m, "joinable"), true);
    if (done && sdk->presence_set(state->platform, state->local_ids.account_id, m, nullptr, &on_presence_set) ==
                    ONLINE_SUCCESS) {
        g_presence_in_flight = 1;
        g_published = host;
    }
    sdk->presence_modification_release(m);
}

void multi_invites_reset()
{
    for (multi_p2p_accepted_peer& peer : g_peers) {
        peer = multi_p2p_accepted_peer{};
    }
    g_peer_count = 0;
    g_published = nullptr;
    g_presence_in_flight = 0;
    g_dialog = 0;
    g_inviter = nullptr;
    online_user_id_clear(&g_friend_join);
    multi_online_invites_clear();
}
