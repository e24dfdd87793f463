#include "platform/online/online_sdk_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/online/online_local_support.h"
#include "platform/online/online_sdk.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;

struct p2p_log {
    std::vector<std::string> peers;
    std::vector<std::string> sockets;
};

void on_p2p(void* data, online_product_user_id, online_product_user_id remote, const online_p2p_socket_id* socket)
{
    auto* log = static_cast<p2p_log*>(data);
    char text[ONLINE_ID_TEXT_MAX + 1];
    int32_t length = sizeof(text);
    online_sdk_local()->product_user_id_to_string(remote, text, &length);
    log->peers.emplace_back(text);
    log->sockets.emplace_back(socket->name);
}

void on_invite(void* data, online_product_user_id, online_product_user_id inviter)
{
    static_cast<std::vector<online_product_user_id>*>(data)->push_back(inviter);
}

using online_local_test::completion;
using online_local_test::on_result;
using online_local_test::user;

class online_sdk_local_test : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (online_platform p : platforms) {
            sdk->platform_release(p);
        }
    }

    online_platform make_platform()
    {
        online_platform p = sdk->platform_create(online_platform_options{});
        platforms.push_back(p);
        return p;
    }

    user login(const char* name)
    {
        user u = online_local_test::login(name);
        platforms.push_back(u.platform);
        return u;
    }

    online_result auth(online_platform p, const char* id, const char* token, int32_t type, online_account_id* out)
    {
        return online_local_test::auth(p, id, token, type, out);
    }

    // Runs ticks until `done` or 200 passes.
    template <class fn>
    void tick_until(online_platform p, fn done)
    {
        for (int i = 0; i < 200 && !done(); ++i) {
            sdk->platform_tick(p);
        }
    }

    std::string text_of(online_product_user_id id) { return online_local_test::product_text(id); }

    online_result host(const user& u, const char* name, const char* mode, std::string* id)
    {
        online_create_session_options o;
        o.session_name = name;
        o.bucket_id = "EU:campaign";
        o.max_players = 4;
        o.local_user = u.product;
        online_session_modification m = nullptr;
        const online_result r = sdk->sessions_create_modification(u.platform, o, &m);
        if (r != ONLINE_SUCCESS) {
            return r;
        }
        online_session_attribute a;
        a.key = "GAME_MODE";
        a.kind = ONLINE_ATTRIBUTE_TEXT;
        a.as_text = mode;
        a.advertised = true;
        EXPECT_EQ(sdk->session_modification_add_attribute(m, a), ONLINE_SUCCESS);
        a.key = "PID";
        a.as_text = u.product_text.c_str();
        EXPECT_EQ(sdk->session_modification_add_attribute(m, a), ONLINE_SUCCESS);
        a.key = "IN_GAME";
        a.kind = ONLINE_ATTRIBUTE_BOOL;
        EXPECT_EQ(sdk->session_modification_add_attribute(m, a), ONLINE_SUCCESS);
        completion log;
        EXPECT_EQ(sdk->sessions_update_session(u.platform, m, &log, &on_result), ONLINE_SUCCESS);
        sdk->session_modification_release(m);
        tick_until(u.platform, [&] { return log.calls != 0; });
        *id = log.text;
        return log.result;
    }

    online_session_search find(const user& u, const char* mode, uint32_t max)
    {
        online_session_search s = nullptr;
        EXPECT_EQ(sdk->sessions_create_search(u.platform, max, &s), ONLINE_SUCCESS);
        EXPECT_EQ(sdk->session_search_set_parameter(s, "GAME_MODE", mode), ONLINE_SUCCESS);
        completion log;
        EXPECT_EQ(sdk->session_search_find(s, u.product, &log, &on_result), ONLINE_SUCCESS);
        tick_until(u.platform, [&] { return log.calls != 0; });
        EXPECT_EQ(log.result, ONLINE_SUCCESS);
        return s;
    }

    online_result send(const user& from, const user& to, const std::string& bytes, bool delayed = true)
    {
        online_p2p_socket_id socket;
        std::memcpy(socket.name, "CHAT", 5);
        online_p2p_send_options o;
        o.local_user = from.product;
        o.remote_user = to.product;
        o.socket = &socket;
        o.length = static_cast<uint32_t>(bytes.size());
        o.data = bytes.data();
        o.allow_delayed_delivery = delayed;
        return sdk->p2p_send_packet(from.platform, o);
    }

    // Every packet waiting for the user, as text.
    std::vector<std::string> receive_all(const user& u)
    {
        std::vector<std::string> out;
        for (int i = 0; i < 50; ++i) {
            uint32_t size = 0;
            if (sdk->p2p_get_next_packet_size(u.platform, u.product, &size) != ONLINE_SUCCESS) {
                if (!out.empty() || i > 20) {
                    break;
                }
                os_sleep_ms(1);
                continue;
            }
            char buffer[ONLINE_LOCAL_PAYLOAD_MAX];
            online_product_user_id peer = nullptr;
            uint32_t bytes = 0;
            EXPECT_EQ(sdk->p2p_receive_packet(u.platform, u.product, sizeof(buffer), buffer, &peer, &bytes),
                      ONLINE_SUCCESS);
            EXPECT_EQ(bytes, size);
            out.emplace_back(buffer, bytes);
        }
        return out;
    }

    std::string file_text(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    online_local_test::temp_folder folder;
    online_sdk* sdk = online_sdk_local();
    const std::string& dir = folder.path;
    std::vector<online_platform> platforms;
};

TEST_F(online_sdk_local_test, developer_logins_make_accounts_and_product_users_once)
{
    const user a = login("a");
    ASSERT_EQ(a.product_text.size(), 32u);
    // The account record holds no token, only its salted hash.
    const std::string record = file_text(fs::path(dir) / "accounts" / "a");
    EXPECT_NE(record.find("product_user_id=" + a.product_text + "\n"), std::string::npos);
    EXPECT_EQ(record.find("secret-token"), std::string::npos);
    EXPECT_EQ(fs::status(fs::path(dir) / "accounts").permissions() & fs::perms::all, fs::perms::owner_all);

    // A second process logs in to the same product user without creating one.
    online_platform second = make_platform();
    online_account_id account = nullptr;
    ASSERT_EQ(auth(second, "a", "secret-token", ONLINE_CREDENTIALS_DEVELOPER, &account), ONLINE_SUCCESS);
    const completion c = online_local_test::connect(second, account);
    EXPECT_EQ(c.result, ONLINE_SUCCESS);
    EXPECT_EQ(text_of(static_cast<online_product_user_id>(c.id)), a.product_text);
    EXPECT_EQ(c.id, a.product);  // one handle per text

    online_user_info* const info = sdk->user_info_copy(second, account, account);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->display_name, "a");
    sdk->user_info_release(info);

    // A wrong token and names that would leave the folder are refused.
    for (const char* name : {"a", "../a", "a/b", "", "a\nb", ".."}) {
        const char* const token = std::strcmp(name, "a") == 0 ? "wrong" : "secret-token";
        EXPECT_NE(auth(second, name, token, ONLINE_CREDENTIALS_DEVELOPER, &account), ONLINE_SUCCESS) << name;
    }
    EXPECT_FALSE(fs::exists(fs::path(dir) / "b"));
}

TEST_F(online_sdk_local_test, an_exchange_code_logs_in_once)
{
    login("a");
    ASSERT_TRUE(online_local_add_exchange_code("a", "code-123"));
    EXPECT_FALSE(online_local_add_exchange_code("nobody", "code-456"));
    online_platform p = make_platform();
    online_account_id account = nullptr;
    EXPECT_EQ(auth(p, "", "code-123", ONLINE_CREDENTIALS_EXCHANGE_CODE, &account), ONLINE_SUCCESS);
    EXPECT_EQ(auth(p, "", "code-123", ONLINE_CREDENTIALS_EXCHANGE_CODE, &account), ONLINE_INVALID_CREDENTIALS);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(file_text(entry.path()).find("code-123"), std::string::npos) << entry.path();
        }
    }
    EXPECT_TRUE(fs::is_empty(fs::path(dir) / "codes"));
}

TEST_F(online_sdk_local_test, sessions_are_created_found_joined_and_destroyed)
{
    const user a = login("a");
    const user b = login("b");
    std::string id;
    ASSERT_EQ(host(a, "LocalEpicSession", "CAMPAIGN", &id), ONLINE_SUCCESS);
    EXPECT_EQ(id.size(), 32u);
    std::string again;
    EXPECT_EQ(host(a, "LocalEpicSession", "CAMPAIGN", &again), ONLINE_SESSION_ALREADY_EXISTS);
    for (const char* bad : {"../x", "a/b", "a b", "..", ""}) {
        EXPECT_EQ(host(a, bad, "CAMPAIGN", &again), ONLINE_INVALID_PARAMETERS) << bad;
    }

    online_session_search s = find(b, "CAMPAIGN", 20);
    ASSERT_EQ(sdk->session_search_result_count(s), 1u);
    online_session_details d = nullptr;
    ASSERT_EQ(sdk->session_search_copy_result(s, 0, &d), ONLINE_SUCCESS);
    sdk->session_search_release(s);  // the details outlive their search
    online_session_info* info = nullptr;
    ASSERT_EQ(sdk->session_details_copy_info(d, &info), ONLINE_SUCCESS);
    EXPECT_EQ(std::string(info->session_id), id);
    sdk->session_info_release(info);
    std::string pid;
    for (uint32_t i = 0; i < sdk->session_details_attribute_count(d); ++i) {
        online_session_attribute* attr = nullptr;
        ASSERT_EQ(sdk->session_details_copy_attribute(d, i, &attr), ONLINE_SUCCESS);
        if (std::strcmp(attr->key, "PID") == 0) {
            pid = attr->as_text;
        }
        sdk->session_attribute_release(attr);
    }
    EXPECT_EQ(pid, a.product_text);
    online_session_search none = find(b, "HORDE", 20);
    EXPECT_EQ(sdk->session_search_result_count(none), 0u);
    sdk->session_search_release(none);

    completion joined;
    ASSERT_EQ(sdk->sessions_join_session(b.platform, "LocalEpicSession", d, b.product, &joined, &on_result),
              ONLINE_SUCCESS);
    tick_until(b.platform, [&] { return joined.calls != 0; });
    EXPECT_EQ(joined.result, ONLINE_SUCCESS);
    sdk->session_details_release(d);
    // A released details handle is refused, never read.
    EXPECT_EQ(sdk->sessions_join_session(b.platform, "LocalEpicSession", d, b.product, &joined, &on_result),
              ONLINE_INVALID_PARAMETERS);

    completion registered;
    sdk->sessions_register_player(a.platform, "LocalEpicSession", b.product, &registered, &on_result);
    tick_until(a.platform, [&] { return registered.calls != 0; });
    EXPECT_EQ(registered.result, ONLINE_SUCCESS);
    const fs::path record = fs::path(dir) / "sessions" / a.product_text / "LocalEpicSession";
    EXPECT_NE(file_text(record).find("player_0=" + b.product_text), std::string::npos);

    // A modification changes the permission and keeps the players.
    online_session_modification m = nullptr;
    ASSERT_EQ(sdk->sessions_update_modification(a.platform, "LocalEpicSession", &m), ONLINE_SUCCESS);
    EXPECT_EQ(sdk->session_modification_set_permission_level(m, ONLINE_PERMISSION_INVITE_ONLY), ONLINE_SUCCESS);
    completion updated;
    sdk->sessions_update_session(a.platform, m, &updated, &on_result);
    sdk->session_modification_release(m);
    tick_until(a.platform, [&] { return updated.calls != 0; });
    EXPECT_EQ(updated.text, id);
    EXPECT_NE(file_text(record).find("permission=2\n"), std::string::npos);
    EXPECT_NE(file_text(record).find("player_0="), std::string::npos);

    completion destroyed;
    sdk->sessions_destroy_session(a.platform, "LocalEpicSession", &destroyed, &on_result);
    tick_until(a.platform, [&] { return destroyed.calls != 0; });
    EXPECT_EQ(destroyed.result, ONLINE_SUCCESS);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(online_sdk_local_test, a_search_reports_at_most_its_maximum_in_a_fixed_order)
{
    const user a = login("a");
    // 30 sessions of one owner under distinct names.
    for (int i = 0; i < 30; ++i) {
        std::string id;
        ASSERT_EQ(host(a, ("s" + std::to_string(100 + i)).c_str(), "CAMPAIGN", &id), ONLINE_SUCCESS);
    }
    online_session_search s = find(a, "CAMPAIGN", 20);
    ASSERT_EQ(sdk->session_search_result_count(s), 20u);
    online_session_details d = nullptr;
    ASSERT_EQ(sdk->session_search_copy_result(s, 0, &d), ONLINE_SUCCESS);
    sdk->session_details_release(d);
    EXPECT_NE(sdk->session_search_copy_result(s, 20, &d), ONLINE_SUCCESS);
    sdk->session_search_release(s);
}

TEST_F(online_sdk_local_test, invitations_are_raised_once_and_presence_is_written)
{
    const user a = login("a");
    const user b = login("b");
    std::vector<online_product_user_id> invites;
    ASSERT_NE(sdk->sessions_add_notify_invite_received(b.platform, &invites, &on_invite), 0u);
    std::string id;
    ASSERT_EQ(host(a, "LocalEpicSession", "CAMPAIGN", &id), ONLINE_SUCCESS);
    completion sent;
    sdk->sessions_send_invite(a.platform, "LocalEpicSession", a.product, b.product, &sent, &on_result);
    tick_until(a.platform, [&] { return sent.calls != 0; });
    EXPECT_EQ(sent.result, ONLINE_SUCCESS);
    sdk->platform_tick(b.platform);
    sdk->platform_tick(b.platform);
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0], a.product);
    EXPECT_TRUE(fs::is_empty(fs::path(dir) / "invites" / b.product_text));
    const fs::path record = fs::path(dir) / "sessions" / a.product_text / "LocalEpicSession";
    EXPECT_NE(file_text(record).find("invite_0=" + b.product_text), std::string::npos);

    online_presence_modification m = nullptr;
    ASSERT_EQ(sdk->presence_create_modification(a.platform, a.account, &m), ONLINE_SUCCESS);
    EXPECT_EQ(sdk->presence_modification_set_data(m, "joinable", "1"), ONLINE_SUCCESS);
    completion set;
    sdk->presence_set(a.platform, a.account, m, &set, &on_result);
    sdk->presence_modification_release(m);
    tick_until(a.platform, [&] { return set.calls != 0; });
    char account[ONLINE_ID_TEXT_MAX + 1];
    int32_t length = sizeof(account);
    ASSERT_EQ(sdk->account_id_to_string(a.account, account, &length), ONLINE_SUCCESS);
    EXPECT_EQ(file_text(fs::path(dir) / "presence" / account), "joinable=1\n");
    // A chosen answer stands in for the layer's work.
    online_local_answer("presence_set", 11, 1);
    ASSERT_EQ(sdk->presence_create_modification(a.platform, a.account, &m), ONLINE_SUCCESS);
    sdk->presence_modification_delete_data(m, "joinable");
    completion refused;
    sdk->presence_set(a.platform, a.account, m, &refused, &on_result);
    sdk->presence_modification_release(m);
    tick_until(a.platform, [&] { return refused.calls != 0; });
    EXPECT_EQ(refused.result, 11);
    EXPECT_EQ(file_text(fs::path(dir) / "presence" / account), "joinable=1\n");
}

TEST_F(online_sdk_local_test, peer_packets_wait_for_accept_and_close_tells_the_peer)
{
    const user a = login("a");
    const user b = login("b");
    p2p_log requests;
    p2p_log closed;
    ASSERT_NE(sdk->p2p_add_notify_connection_request(b.platform, b.product, &requests, &on_p2p), 0u);
    ASSERT_NE(sdk->p2p_add_notify_connection_closed(a.platform, a.product, &closed, &on_p2p), 0u);
    ASSERT_EQ(send(a, b, "one"), ONLINE_SUCCESS);
    ASSERT_EQ(send(a, b, "two"), ONLINE_SUCCESS);
    for (int i = 0; i < 40 && requests.peers.empty(); ++i) {
        os_sleep_ms(1);
        sdk->platform_tick(b.platform);
    }
    ASSERT_EQ(requests.peers.size(), 1u);  // once per peer and socket
    EXPECT_EQ(requests.peers[0], a.product_text);
    EXPECT_EQ(requests.sockets[0], "CHAT");
    uint32_t size = 0;
    EXPECT_EQ(sdk->p2p_get_next_packet_size(b.platform, b.product, &size), ONLINE_NOT_FOUND);

    online_p2p_socket_id chat;
    std::memcpy(chat.name, "CHAT", 5);
    ASSERT_EQ(sdk->p2p_accept_connection(b.platform, b.product, a.product, &chat), ONLINE_SUCCESS);
    EXPECT_EQ(receive_all(b), (std::vector<std::string>{"one", "two"}));
    // The answer needs no request on A's side: A opened the connection.
    ASSERT_EQ(send(b, a, std::string(ONLINE_LOCAL_PAYLOAD_MAX, 'x')), ONLINE_SUCCESS);
    EXPECT_EQ(receive_all(a), (std::vector<std::string>{std::string(ONLINE_LOCAL_PAYLOAD_MAX, 'x')}));
    EXPECT_NE(send(b, a, std::string(ONLINE_LOCAL_PAYLOAD_MAX + 1, 'x')), ONLINE_SUCCESS);

    ASSERT_EQ(sdk->p2p_close_connections(b.platform, b.product, &chat), ONLINE_SUCCESS);
    for (int i = 0; i < 40 && closed.peers.empty(); ++i) {
        os_sleep_ms(1);
        sdk->platform_tick(a.platform);
    }
    ASSERT_EQ(closed.peers.size(), 1u);
    EXPECT_EQ(closed.peers[0], b.product_text);
    // After the close a new packet asks again.
    ASSERT_EQ(send(a, b, "three"), ONLINE_SUCCESS);
    for (int i = 0; i < 40 && requests.peers.size() < 2; ++i) {
        os_sleep_ms(1);
        sdk->platform_tick(b.platform);
    }
    EXPECT_EQ(requests.peers.size(), 2u);
}

TEST_F(online_sdk_local_test, the_waiting_queue_is_bounded_per_peer)
{
    const user a = login("a");
    const user b = login("b");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(send(a, b, std::to_string(i)), ONLINE_SUCCESS);
    }
    os_sleep_ms(5);
    online_local_poll(b.platform);
    online_p2p_socket_id chat;
    std::memcpy(chat.name, "CHAT", 5);
    sdk->p2p_accept_connection(b.platform, b.product, a.product, &chat);
    EXPECT_EQ(receive_all(b).size(), 32u);
}

TEST_F(online_sdk_local_test, packets_from_another_endpoint_or_malformed_are_dropped)
{
    const user a = login("a");
    const user b = login("b");
    online_p2p_socket_id chat;
    std::memcpy(chat.name, "CHAT", 5);
    sdk->p2p_accept_connection(b.platform, b.product, a.product, &chat);
    // B's registered endpoint, read from its record.
    std::string record = file_text(fs::path(dir) / "p2p" / b.product_text);
    const size_t at = record.find("port=") + 5;
    const uint16_t port = static_cast<uint16_t>(std::stoi(record.substr(at)));
    os_udp_socket* intruder = os_udp_open_address(0x7F000001u, 0, 1 << 16);
    ASSERT_NE(intruder, nullptr);

    uint8_t frame[ONLINE_LOCAL_PACKET_MAX];
    online_local_packet packet;
    std::memcpy(packet.sender, a.product_text.c_str(), 33);
    std::memcpy(packet.socket_name, "CHAT", 5);
    const uint8_t payload[] = {'h', 'i'};
    packet.payload = payload;
    packet.payload_size = 2;
    const uint32_t size = online_local_packet_write(packet, frame, sizeof(frame));
    ASSERT_NE(size, 0u);
    // A's id claimed from another socket.
    ASSERT_TRUE(os_udp_send(intruder, 0x7F000001u, port, frame, size));
    // Malformed: trailing byte, short, wrong magic.
    ASSERT_TRUE(os_udp_send(intruder, 0x7F000001u, port, frame, size - 1));
    frame[0] = 'X';
    ASSERT_TRUE(os_udp_send(intruder, 0x7F000001u, port, frame, size));
    os_sleep_ms(5);
    uint32_t next = 0;
    EXPECT_EQ(sdk->p2p_get_next_packet_size(b.platform, b.product, &next), ONLINE_NOT_FOUND);
    os_udp_close(intruder);
    // The real A gets through.
    ASSERT_EQ(send(a, b, "hi"), ONLINE_SUCCESS);
    EXPECT_EQ(receive_all(b), (std::vector<std::string>{"hi"}));
}

TEST_F(online_sdk_local_test, a_peer_registered_outside_private_ranges_is_never_sent_to)
{
    const user a = login("a");
    const user b = login("b");
    std::ofstream(fs::path(dir) / "p2p" / b.product_text, std::ios::trunc)
        << "address=192.0.2.1\nport=4000\npid=1\nnonce=00\n";
    const uint32_t sent = online_local_datagrams_sent();
    const uint32_t refused = online_local_refused_sends();
    EXPECT_NE(send(a, b, "x"), ONLINE_SUCCESS);
    EXPECT_EQ(online_local_refused_sends(), refused + 1);
    EXPECT_EQ(online_local_datagrams_sent(), sent);
    EXPECT_TRUE(online_local_address_allowed(0x7F000001u));
    EXPECT_TRUE(online_local_address_allowed(0xAC1F0001u));   // 172.31.0.1
    EXPECT_FALSE(online_local_address_allowed(0xAC200001u));  // 172.32.0.1
    EXPECT_FALSE(online_local_address_allowed(0x08080808u));
}

TEST_F(online_sdk_local_test, malformed_folder_records_read_as_absent)
{
    const user b = login("b");
    const fs::path target = fs::path(dir) / "p2p" / b.product_text;
    const std::string good = file_text(target);
    const std::string cases[] = {
        good.substr(0, good.size() - 1),                   // truncated: no final line end
        good + std::string(ONLINE_LOCAL_RECORD_MAX, 'x'),  // oversize
        "address=127.0.0.1\nport=99999\npid=1\nnonce=00\n",
        "address=not-an-address\nport=4000\npid=1\nnonce=00\n",
    };
    // Each sender is a fresh process's view, with nothing read before.
    for (const std::string& text : cases) {
        const user a = login("a");
        std::ofstream(target, std::ios::trunc) << text;
        EXPECT_NE(send(a, b, "x", false), ONLINE_SUCCESS) << text;
    }
    // A symbolic link to a well-formed record is not followed.
    const fs::path elsewhere = fs::path(dir) / "elsewhere";
    std::ofstream(elsewhere) << good;
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    EXPECT_NE(send(login("a"), b, "x", false), ONLINE_SUCCESS);
    fs::remove(target);
    std::ofstream(target) << good;
    EXPECT_EQ(send(login("a"), b, "x", false), ONLINE_SUCCESS);
    // An account record with a bad id does not log in.
    std::ofstream(fs::path(dir) / "accounts" / "c") << "account_id=XYZ\nproduct_user_id=\ndisplay_name=c\n";
    online_account_id account = nullptr;
    EXPECT_NE(auth(make_platform(), "c", "t", ONLINE_CREDENTIALS_DEVELOPER, &account), ONLINE_SUCCESS);
}

TEST_F(online_sdk_local_test, a_request_that_came_before_its_listener_is_raised_on_registration)
{
    const user a = login("a");
    const user b = login("b");
    ASSERT_EQ(send(a, b, "early"), ONLINE_SUCCESS);
    os_sleep_ms(5);
    sdk->platform_tick(b.platform);  // taken, nobody listening yet
    p2p_log requests;
    ASSERT_NE(sdk->p2p_add_notify_connection_request(b.platform, b.product, &requests, &on_p2p), 0u);
    sdk->platform_tick(b.platform);
    ASSERT_EQ(requests.peers.size(), 1u);
    EXPECT_EQ(requests.peers[0], a.product_text);
}

}  // namespace
