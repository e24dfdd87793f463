// The online glue between the online services' social features and the
// sessions: answers to peer-to-peer connection requests and the table of
// accepted peers, the players registered with the online session, the
// "joinable" presence of a hosted session, invitations sent and received,
// and the pending join that an accepted invitation or a chosen friend
// becomes. Main thread only (notifications and completions run in the
// online tick).
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/online_user_id.h"
#include "platform/online/online_sdk.h"

struct multi_connection;

// The name every online session of this game has; a machine takes part in
// one at most.
constexpr const char* MULTI_ONLINE_SESSION_NAME = "LocalEpicSession";
constexpr const char* MULTI_P2P_SOCKET_NAME = "CHAT";
constexpr uint32_t MULTI_P2P_PEERS = 4;
constexpr int32_t MULTI_PRESENCE_UPDATE_MS = 3000;
// Invitations a host remembers for its session (the join check reads them).
constexpr uint32_t MULTI_INVITES_SENT = 16;
// The announced member state that refuses a peer's new connection.
constexpr uint8_t MULTI_MEMBER_STATE_REFUSES_PEERS = 15;

struct multi_p2p_accepted_peer {
    online_product_user_id remote = nullptr;
    online_p2p_socket_id socket;
};

struct multi_join_request {
    online_user_id builder_ids;
    multi_session_description target;
    uint8_t from_invitation = 0;
    uint8_t ready = 0;
};

// ---- peer-to-peer connections ----
// The connection-request notification: refused (the socket closed) while
// the top game state is boot or title, when 4 peers are accepted, or when
// the requester is a member of the current session whose announced state
// is 15; else accepted and added to the table.
void multi_p2p_on_connection_request(void* client_data, online_product_user_id local, online_product_user_id remote,
                                     const online_p2p_socket_id* socket);
// Closes the local user's connections on the socket and removes the first
// table entry with that socket name.
void multi_p2p_close_socket(const online_p2p_socket_id* socket);
// Closes every entry's socket, last first, and empties the table.
void multi_p2p_close_all();
// The index of the first entry with that remote user, -1 when none.
int32_t multi_p2p_find_peer(online_product_user_id remote);
const online_p2p_socket_id* multi_p2p_peer_socket(int32_t index);
int32_t multi_p2p_peer_count();

// ---- the online session's players ----
void multi_online_register_player(online_product_user_id player);
void multi_online_unregister_player(online_product_user_id player);
// Registers the member unless it is the session's host.
void multi_session_register_member(multi_session* session, multi_connection* connection);
// Closes the member's socket when it is an accepted peer, then unregisters
// it unless it is the host. Called whenever a member connection ends.
void multi_session_unregister_member(multi_session* session, multi_connection* connection);

// ---- invitations ----
// Invites the target to the online session; nothing without a platform or
// a valid target product user id. The host remembers the invitation.
void multi_online_send_invite(const online_user_id* target);
// Whether this host invited the product user to its current session.
bool multi_online_invited(online_product_user_id product);
// Forgets the invitations sent (a new session, or the session ended).
void multi_online_invites_clear();
// The invitation notification (Algorithms of the invitation dialog).
void multi_on_invite_received(void* client_data, online_product_user_id local, online_product_user_id inviter);
// The handle of the open invitation dialog, 0 when none.
uint32_t multi_invite_dialog_handle();

// ---- the pending join ----
// A friend's game to join: the next online tick makes it the pending join.
void multi_online_request_join_user(online_account_id account, online_product_user_id product);
// Takes the pending join (Algorithms): 0 when nothing was taken; a request
// built for another login is dropped with leave reason 2.
int32_t multi_join_request_take(multi_session_description* destination, uint8_t* from_invitation);
void multi_join_request_clear();
const multi_join_request* multi_join_request_get();

// ---- the online tick's part ----
// Turns a prepared friend join into the pending join.
void multi_invites_tick();
// The "joinable" presence update, when the presence timer has elapsed and
// nothing is in flight.
void multi_presence_update();
// Forgets the published presence and the accepted peers (online shutdown).
void multi_invites_reset();
