// The online paths of the multiplayer core over the local online layer:
// this process is machine A (logged in through the online glue); other
// machines are platforms of the same layer driven through the SDK calls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/gamewide/game_state.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_matchmaking.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_game/multi_errors.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/mempool.h"
#include "multi_session_support.h"
#include "platform/online/online_local_support.h"

namespace {

namespace fs = std::filesystem;
using online_local_test::completion;
using online_local_test::on_result;

std::string file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

multi_session_settings online_settings(int32_t permission = 1)
{
    multi_session_settings s = multi_test::lan_settings();
    s.flags = static_cast<uint8_t>(s.flags & ~MULTI_SESSION_FLAG_LAN);
    s.permission = permission;
    return s;
}

class multi_online_local_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        *multi_online_state_get() = multi_online_state{};
        online_sdk_set(online_sdk_local());
        game_state_reset();
        for (game_state_id id : {GAME_STATE_TITLE, GAME_STATE_IN_GAME}) {
            game_state_register(id, game_state_callbacks{}, false);
        }
        game_state_push(GAME_STATE_IN_GAME);
        game_state_process(0);
        multi_report_error(0);
        multi_online_set_credentials("a", "token-a", "developer");
        multi_eos_platform_init();
        for (int i = 0; i < 20 && !multi_online_user_is_logged_in(); ++i) {
            multi_online_tick();
        }
        ASSERT_TRUE(multi_online_user_is_logged_in());
        a_text = online_local_test::product_text(multi_online_state_get()->local_ids.product_user_id);
    }
    void TearDown() override
    {
        if (session != nullptr) {
            multi_session_destroy(session);
        }
        for (const online_local_test::user& u : others) {
            online_sdk_local()->platform_release(u.platform);
        }
        multi_join_request_clear();
        multi_search_reset();
        multi_online_shutdown();
        *multi_online_state_get() = multi_online_state{};
        online_sdk_set(nullptr);
        game_state_reset();
        session_fixture::TearDown();
    }

    online_local_test::user other(const char* name)
    {
        others.push_back(online_local_test::login(name));
        return others.back();
    }

    // Network passes with the online tick.
    void passes(int n)
    {
        for (int i = 0; i < n; ++i) {
            multi_network_tick();
            pass();
        }
    }

    // A hosts an online session, current and listening.
    int32_t host(const multi_session_settings& settings)
    {
        session = multi_session_create();
        EXPECT_NE(session, nullptr);
        multi_session_set_current(session);
        multi_session_set_listening(session);
        int32_t result = multi_session_host(session, &settings);
        for (int i = 0; i < 20 && result == MULTI_PENDING; ++i) {
            multi_online_tick();
            result = multi_session_run_queue(session);
        }
        return result;
    }

    fs::path session_record() const { return fs::path(folder.path) / "sessions" / a_text / MULTI_ONLINE_SESSION_NAME; }

    online_local_test::temp_folder folder;
    std::vector<online_local_test::user> others;
    multi_session* session = nullptr;
    std::string a_text;
};

TEST_F(multi_online_local_test, hosting_creates_the_advertised_session_and_publishes_presence)
{
    ASSERT_EQ(host(online_settings()), MULTI_DONE);
    EXPECT_EQ(session->state, MULTI_SESSION_CREATED);
    EXPECT_EQ(std::strlen(session->description.session_id), 32u);
    EXPECT_EQ(session->description.handle_word, checksum_str(session->description.session_id).value);
    EXPECT_EQ(online_local_test::product_text(session->description.host_product_user_id), a_text);
    const std::string record = file_text(session_record());
    const std::string lines[] = {"attr_0=b1IN_GAME=0\n",          "attr_1=t1GAME_MODE=CAMPAIGN\n", "attr_2=b1LV=0\n",
                                 "attr_3=t1PID=" + a_text + "\n", "bucket=EU:campaign\n",          "permission=1\n"};
    for (const std::string& line : lines) {
        EXPECT_NE(record.find(line), std::string::npos) << line << record;
    }
    // Joinable presence within 3 s of passes.
    char account[ONLINE_ID_TEXT_MAX + 1];
    int32_t length = sizeof(account);
    online_sdk_local()->account_id_to_string(multi_online_state_get()->local_ids.account_id, account, &length);
    for (int i = 0; i < 300 && file_text(fs::path(folder.path) / "presence" / account) != "joinable=1\n"; ++i) {
        multi_test::fake_now() += 10;
        passes(1);
    }
    EXPECT_EQ(file_text(fs::path(folder.path) / "presence" / account), "joinable=1\n");

    // A modify changes the permission level.
    const multi_session_settings invite_only = online_settings(MULTI_PERMISSION_INVITE_ONLY);
    int32_t result = multi_session_modify(session, &invite_only);
    for (int i = 0; i < 20 && result == MULTI_PENDING; ++i) {
        multi_online_tick();
        result = multi_session_run_queue(session);
    }
    EXPECT_EQ(result, MULTI_DONE);
    EXPECT_NE(file_text(session_record()).find("permission=2\n"), std::string::npos);

    // Ending deletes the online session.
    result = multi_session_leave(session);
    for (int i = 0; i < 20 && fs::exists(session_record()); ++i) {
        multi_online_tick();
        multi_session_run_queue(session);
    }
    EXPECT_FALSE(fs::exists(session_record()));
}

TEST_F(multi_online_local_test, creation_answers_from_the_online_sessions)
{
    // An old session of the name goes first.
    online_create_session_options o;
    o.session_name = MULTI_ONLINE_SESSION_NAME;
    o.bucket_id = "old";
    o.max_players = 2;
    o.local_user = multi_online_state_get()->local_ids.product_user_id;
    online_session_modification m = nullptr;
    ASSERT_EQ(online_sdk_local()->sessions_create_modification(multi_online_get_platform(), o, &m), ONLINE_SUCCESS);
    completion made;
    online_sdk_local()->sessions_update_session(multi_online_get_platform(), m, &made, &on_result);
    online_sdk_local()->session_modification_release(m);
    online_local_test::wait(multi_online_get_platform(), made);
    ASSERT_EQ(made.result, ONLINE_SUCCESS);
    ASSERT_EQ(host(online_settings()), MULTI_DONE);
    EXPECT_STRNE(session->description.session_id, made.text.c_str());
    EXPECT_NE(file_text(session_record()).find("bucket=EU:campaign"), std::string::npos);
    multi_session_destroy(session);
    session = nullptr;
    fs::remove(session_record());

    // No valid local user: hosting goes on without an online session.
    online_local_answer("sessions_create_modification", ONLINE_INVALID_USER, 1);
    ASSERT_EQ(host(online_settings()), MULTI_DONE);
    EXPECT_EQ(session->description.session_id[0], 0);
    EXPECT_FALSE(fs::exists(session_record()));
    multi_session_destroy(session);
    session = nullptr;

    // A failed update fails the create.
    online_local_answer("sessions_update_session", ONLINE_LIMIT_EXCEEDED, 1);
    EXPECT_EQ(host(online_settings()), MULTI_FAILED);
}

TEST_F(multi_online_local_test, peer_requests_fill_the_table_of_four)
{
    online_sdk* const sdk = online_sdk_local();
    const online_product_user_id remote = sdk->product_user_id_from_string("0123456789abcdef0123456789abcdef");
    const char* const sockets[] = {"S1", "S2", "S1", "S3", "S4"};
    for (const char* name : sockets) {
        online_p2p_socket_id socket;
        std::strncpy(socket.name, name, 32);
        multi_p2p_on_connection_request(nullptr, nullptr, remote, &socket);
    }
    EXPECT_EQ(multi_p2p_peer_count(), 4);  // the fifth was refused
    // Closing a socket removes the first entry with its name.
    online_p2p_socket_id s1;
    std::memcpy(s1.name, "S1", 3);
    multi_p2p_close_socket(&s1);
    ASSERT_EQ(multi_p2p_peer_count(), 3);
    EXPECT_STREQ(multi_p2p_peer_socket(0)->name, "S2");
    EXPECT_STREQ(multi_p2p_peer_socket(1)->name, "S1");
    EXPECT_EQ(multi_p2p_find_peer(remote), 0);
    multi_p2p_close_all();
    EXPECT_EQ(multi_p2p_peer_count(), 0);
    // The title screen refuses every request.
    game_state_push(GAME_STATE_TITLE);
    game_state_process(0);
    multi_p2p_on_connection_request(nullptr, nullptr, remote, &s1);
    EXPECT_EQ(multi_p2p_peer_count(), 0);
}

TEST_F(multi_online_local_test, an_accepted_invitation_becomes_the_pending_join)
{
    const online_local_test::user b = other("b");
    online_sdk* const sdk = online_sdk_local();
    // B hosts its own session and invites A twice: only the second dialog
    // stays.
    online_create_session_options o;
    o.session_name = MULTI_ONLINE_SESSION_NAME;
    o.bucket_id = "EU:campaign";
    o.max_players = 2;
    o.local_user = b.product;
    online_session_modification m = nullptr;
    ASSERT_EQ(sdk->sessions_create_modification(b.platform, o, &m), ONLINE_SUCCESS);
    completion made;
    sdk->sessions_update_session(b.platform, m, &made, &on_result);
    sdk->session_modification_release(m);
    online_local_test::wait(b.platform, made);
    uint32_t handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        completion sent;
        sdk->sessions_send_invite(b.platform, MULTI_ONLINE_SESSION_NAME, b.product,
                                  multi_online_state_get()->local_ids.product_user_id, &sent, &on_result);
        online_local_test::wait(b.platform, sent);
        ASSERT_EQ(sent.result, ONLINE_SUCCESS);
        multi_online_tick();   // the invitation
        multi_network_tick();  // the friends table answers: the dialog
        handles[i] = multi_invite_dialog_handle();
    }
    EXPECT_NE(handles[0], 0u);
    EXPECT_EQ(dialog_box_from_handle(handles[0]), nullptr);
    dialog_box* const box = dialog_box_from_handle(handles[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->title, "Invite received!");
    EXPECT_STREQ(box->text, "friend has invited you to a game. Accept?");
    dialog_box_answer(box, 0);
    EXPECT_EQ(multi_invite_dialog_handle(), 0u);

    multi_session_description target;
    ASSERT_TRUE(multi_take_join_request(&target));
    EXPECT_TRUE(multi_join_from_invite());
    EXPECT_EQ(online_local_test::product_text(target.host_product_user_id), b.product_text);
    EXPECT_EQ(target.host_index, MULTI_NO_INDEX);
    EXPECT_EQ(target.settings.flags & MULTI_SESSION_FLAG_LAN, 0);
    EXPECT_FALSE(multi_take_join_request(&target));

    // A join built for another login is dropped with leave reason 2.
    multi_online_request_join_user(b.account, b.product);
    multi_online_tick();
    multi_online_state_get()->local_ids = online_user_id{b.account, b.product};
    EXPECT_FALSE(multi_take_join_request(&target));
    EXPECT_EQ(multi_error_pending(), 2);
    EXPECT_EQ(multi_join_request_get()->ready, 0);
}

TEST_F(multi_online_local_test, join_requests_are_checked_against_their_sender)
{
    ASSERT_EQ(host(online_settings(MULTI_PERMISSION_INVITE_ONLY)), MULTI_DONE);
    online_sdk* const sdk = online_sdk_local();
    const online_product_user_id b = sdk->product_user_id_from_string("00000000000000000000000000000b0b");
    const online_product_user_id c = sdk->product_user_id_from_string("00000000000000000000000000000c0c");
    const multi_address from_b = multi_address_online(b);
    // The request as B's writer makes it, naming `claimed` as its user.
    auto request = [&](online_product_user_id claimed, bool invited) {
        online_user_id& ids = multi_online_state_get()->local_ids;
        const online_user_id mine = ids;
        ids = online_user_id{nullptr, claimed};
        multi_packet p;
        EXPECT_TRUE(
            multi_join_write_request(&p, &session->description, session->local, MULTI_PROTOCOL_VERSION, 7, invited));
        ids = mine;
        const multi_test::bytes d = multi_test::datagram(1, {{0, {multi_test::message_bytes(&p)}}}, {});
        multi_test::sent_datagrams().clear();
        multi_receive_datagram(d.data(), static_cast<uint32_t>(d.size()), &from_b);
    };
    auto refused_with = [&]() -> int32_t {
        for (const multi_test::sent_datagram& d : multi_test::sent_datagrams()) {
            for (const multi_test::bytes& m : multi_test::messages_in(d.data)) {
                const multi_test::bytes body = multi_test::body_of(m);
                if (m[0] == MULTI_TYPE_JOIN_UNREL && !body.empty() && body[0] == MULTI_JOIN_KIND_REFUSED) {
                    return m.size() == 5 ? m[4] : -1;
                }
            }
        }
        return -1;
    };
    // A body naming another user than the sender: dropped, no answer.
    request(c, true);
    EXPECT_TRUE(multi_test::sent_datagrams().empty());
    EXPECT_EQ(session->member_count, 1);
    // An invited bit without an invitation counts as clear.
    request(b, true);
    EXPECT_EQ(refused_with(), MULTI_REFUSE_NOT_ALLOWED);
    EXPECT_EQ(session->member_count, 1);
    // After an invitation to B the same request is admitted.
    const online_user_id target{nullptr, b};
    multi_online_send_invite(&target);
    EXPECT_TRUE(multi_online_invited(b));
    request(b, true);
    EXPECT_EQ(session->member_count, 2);
}

TEST_F(multi_online_local_test, matchmaking_lists_at_most_the_asked_candidates)
{
    const online_local_test::user b = other("b");
    online_sdk* const sdk = online_sdk_local();
    for (int i = 0; i < 30; ++i) {
        online_create_session_options o;
        const std::string name = "s" + std::to_string(100 + i);
        o.session_name = name.c_str();
        o.bucket_id = "EU:campaign";
        o.max_players = 2;
        o.local_user = b.product;
        online_session_modification m = nullptr;
        ASSERT_EQ(sdk->sessions_create_modification(b.platform, o, &m), ONLINE_SUCCESS);
        online_session_attribute a;
        a.key = "GAME_MODE";
        a.kind = ONLINE_ATTRIBUTE_TEXT;
        a.as_text = "CAMPAIGN";
        a.advertised = true;
        sdk->session_modification_add_attribute(m, a);
        a.key = "PID";
        a.as_text = i == 0 ? "not-an-id" : b.product_text.c_str();
        sdk->session_modification_add_attribute(m, a);
        completion made;
        sdk->sessions_update_session(b.platform, m, &made, &on_result);
        sdk->session_modification_release(m);
        online_local_test::wait(b.platform, made);
    }
    static fixed_mempool<1 << 20> pool("search", 16);
    struct mode_case {
        int32_t mode;
        int32_t max;
        uint32_t listed;
    } const cases[] = {{0, 10, 10}, {0, 50, 20}, {2, 50, 0}};
    for (const mode_case& c : cases) {
        multi_search_request* const r =
            multi_search_request_make(&pool, MULTI_SEARCH_QUICK_MATCH, c.max, false, c.mode);
        ASSERT_NE(r, nullptr);
        multi_search_start(r);
        for (int i = 0; i < 10 && !multi_search_is_done(); ++i) {
            multi_online_tick();
        }
        EXPECT_TRUE(multi_search_is_done());
        multi_search_list list;
        multi_search_build_list(&list);
        EXPECT_EQ(list.count, c.listed) << c.mode << " " << c.max;
        const uint64_t used = pool.used_bytes();
        multi_search_build_list(&list);  // the first list is freed first
        EXPECT_EQ(pool.used_bytes(), used);
        // A "PID" that is no product user id leaves its result without a
        // host; the others name B.
        uint32_t hostless = 0;
        for (uint32_t i = 0; i < list.count; ++i) {
            const multi_session_description& d = list.items[i].description;
            if (d.host_product_user_id == nullptr) {
                ++hostless;
            } else {
                EXPECT_EQ(online_local_test::product_text(d.host_product_user_id), b.product_text);
                EXPECT_EQ(std::strlen(d.session_id), 32u);
                EXPECT_NE(d.handle_word, 0u);
            }
        }
        EXPECT_LE(hostless, 1u);
        multi_search_stop();
        pool.reset();
    }
}

TEST_F(multi_online_local_test, rejected_presence_edits_are_retried_every_3_seconds)
{
    ASSERT_EQ(host(online_settings()), MULTI_DONE);
    char account[ONLINE_ID_TEXT_MAX + 1];
    int32_t length = sizeof(account);
    online_sdk_local()->account_id_to_string(multi_online_state_get()->local_ids.account_id, account, &length);
    const fs::path presence = fs::path(folder.path) / "presence" / account;
    // The layer rejects the first edit; the next one 3 s later publishes.
    online_local_answer("presence_set", 11, 1);
    timestamp_realtime_set(&multi_online_state_get()->presence_timer, 0);
    multi_online_tick();  // the edit goes out
    multi_online_tick();  // its rejection comes back
    EXPECT_FALSE(fs::exists(presence));
    multi_test::fake_now() += 2900;
    multi_online_tick();
    multi_online_tick();
    EXPECT_FALSE(fs::exists(presence));
    multi_test::fake_now() += 200;
    multi_online_tick();
    multi_online_tick();
    EXPECT_EQ(file_text(presence), "joinable=1\n");
}

TEST_F(multi_online_local_test, nat_type_follows_the_layer)
{
    const struct {
        int32_t layer;
        int32_t reported;
    } cases[] = {{ONLINE_NAT_OPEN, 0}, {ONLINE_NAT_MODERATE, 1}, {ONLINE_NAT_STRICT, 2}, {ONLINE_NAT_UNKNOWN, 3}};
    for (const auto& c : cases) {
        online_local_set_nat_type(c.layer);
        EXPECT_EQ(multi_online_get_nat_type(), c.reported) << c.layer;
    }
    online_local_set_nat_type(ONLINE_NAT_OPEN);
}

TEST_F(multi_online_local_test, leaving_while_a_join_waits_finishes_it_with_2)
{
    multi_session_description d;
    d.host_product_user_id = online_sdk_local()->product_user_id_from_string("00000000000000000000000000000b0b");
    d.host_ids.product_user_id = d.host_product_user_id;
    d.host_address = multi_address_online(d.host_product_user_id);
    d.host_index = 0;
    d.settings = online_settings();
    session = multi_session_create();
    ASSERT_NE(session, nullptr);
    multi_session_set_current(session);
    ASSERT_EQ(multi_session_join(session, &d, 0), MULTI_PENDING);
    EXPECT_TRUE(multi_session_join_running(session));
    multi_session_leave(session);
    for (int i = 0; i < 10; ++i) {
        multi_online_tick();
        multi_session_run_queue(session);
    }
    EXPECT_FALSE(multi_session_join_running(session));
    EXPECT_EQ(session->target_state, MULTI_SESSION_OFFLINE);
}

TEST_F(multi_online_local_test, an_exchange_code_logs_in_once_and_a_second_use_retries_every_20_s)
{
    // This process logged in as "a"; the launcher of another hands "a" a
    // code, which logs in once.
    ASSERT_TRUE(online_local_add_exchange_code("a", "one-time-code"));
    multi_online_shutdown();
    *multi_online_state_get() = multi_online_state{};
    multi_online_set_credentials("", "one-time-code", "exchangecode");
    multi_eos_platform_init();
    for (int i = 0; i < 20 && !multi_online_user_is_logged_in(); ++i) {
        multi_online_tick();
    }
    ASSERT_TRUE(multi_online_user_is_logged_in());
    EXPECT_EQ(online_local_test::product_text(multi_online_state_get()->local_ids.product_user_id), a_text);

    // A second process with the same code fails, and so does every retry.
    multi_online_shutdown();
    *multi_online_state_get() = multi_online_state{};
    multi_online_set_credentials("", "one-time-code", "exchangecode");
    multi_eos_platform_init();
    multi_online_state* const state = multi_online_state_get();
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < 5; ++i) {
            multi_online_tick();
        }
        EXPECT_FALSE(multi_online_user_is_logged_in());
        EXPECT_EQ(state->retry_pending, 1);
        EXPECT_GT(timestamp_realtime_time_left(state->retry_timer), MULTI_LOGIN_RETRY_MS - 100);
        multi_test::fake_now() += MULTI_LOGIN_RETRY_MS - 100;
        multi_online_tick();
        EXPECT_EQ(state->retry_pending, 1);  // not yet
        multi_test::fake_now() += 200;
        multi_online_tick();  // the retry starts
        EXPECT_EQ(state->retry_pending, 0);
    }
}

TEST_F(multi_online_local_test, a_forced_auth_expiration_renews_the_login)
{
    multi_online_state* const state = multi_online_state_get();
    online_local_force_auth_expiration(state->platform);
    multi_online_tick();  // the notice: the connect step runs again
    EXPECT_EQ(state->renewal_pending, 1);
    EXPECT_EQ(state->login_in_progress, 1);
    multi_online_tick();  // the connect login completes
    EXPECT_EQ(state->renewal_pending, 0);
    EXPECT_EQ(state->login_in_progress, 0);
    EXPECT_TRUE(multi_online_user_is_logged_in());
    EXPECT_EQ(online_local_test::product_text(state->local_ids.product_user_id), a_text);
}

}  // namespace
