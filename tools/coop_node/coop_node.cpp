// coop_node: the co-op core without a window or a renderer. It hosts or
// joins a LAN session (by address, or found by LAN discovery), keeps it
// alive with the real network pass, prints one line per event and ends
// with a verdict: 0 when the session came together (a member joined the
// host, or this machine joined), 1 when it did not, 2 when it cannot host,
// 3 on a usage or start-up error.
//
// Clock modes:
//   real      10 ms passes on the monotonic clock, for running by hand in
//             two terminals;
//   lockstep  a driving program sends "tick N" on standard input for every
//             pass: the pass is 10 ms of virtual time, and before its
//             receive step the node waits (at most 5 s) until its socket
//             has taken N datagrams in all; the reply line
//             "done pass=... sent=K ..." tells how many datagrams this pass
//             handed to the socket, which the driver passes on to the peer.
//             Both nodes' clocks stay equal and the link below the
//             transport alone decides loss, delay and order.
//
// Replication (--replicate, implied by --bodies N): the test body type is
// registered and, once the session has two members, replication starts
// (synced system 1, with the co-op synced system 16 at value 2). A host with
// --bodies N makes N test bodies on paths drawn from --seed (lines and
// circles at 1-20 m/s, tumbling); --resting K --rest-after MS brings the
// first K of them to rest after MS. Lines: "replicas N" when the number of
// bodies controlled elsewhere changes, "global set N" / "global changed N"
// as a 100-byte block the host owns changes and reaches the joiner (global
// sync, "scene_clock", one byte a second), and at exit "dc ..." with the
// engine's counters and the per-direction figures. --log-baselines adds a
// line per baseline written ("bl sent") and stored ("bl stored"): net id,
// baseline id, time and a checksum of the state buffer. --watch KEY logs,
// for that body while controlled elsewhere, every baseline stored
// ("watch stored TIME pose MASK", MASK the blocks the baseline knows) and
// the state shown after each apply pass ("watch shown TIME pose", TIME the
// session time less the delay); while controlled here, every baseline sent
// ("watch sent TIME pose MASK", the rebuild a reader makes) followed by the
// body's true state ("watch true TIME pose"). A pose is position,
// orientation quaternion, linear and angular velocity.
//
// Online (--online-dir): the node logs in to the local online-services
// layer kept in that folder (--login NAME, --auth-type TYPE, or the
// AUTH_LOGIN and AUTH_TYPE environment variables; the password only from
// AUTH_PASSWORD, which is removed from the environment), and hosts, finds
// (--search: the first campaign session the matchmaking lists) and joins
// sessions through it; datagrams cross its peer-to-peer sockets. In lockstep
// the counts of the layer's socket replace the UDP socket's.
//
// Commands on standard input (lockstep, and also read in real mode):
//   tick N | join IP PORT | broadcast IP PORT | leave | decide admit|refuse
//   | end (destroys this node's session) | search | invite PRODUCT_USER_ID
//   | accept | exit, and while replicating: request KEY | give KEY
//   | drop-baselines | spawn KEY (a resting body this machine creates)
//   | remove KEY (the body goes, its removal announced) | drop-next N (the
//   link loses the next N datagrams; "link dropped N" when it has)
//   | suspend | resume | global-withdraw (the host's "scene_clock")
//   | global-stop (global sync ends here) | global-show (the blocks held)
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coop_node/dc_test_body.h"
#include "coop_node/dc_test_replication.h"
#include "coop_node/lossy_link.h"
#include "game/gamewide/core_pools.h"
#include "game/gamewide/game_state.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_core_global_sync.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_lan.h"
#include "game/multi/multi_core/multi_matchmaking.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_session_ops.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/coop_session.h"
#include "game/multi/multi_game/multi_wait.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/online/online_sdk_local.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t PASS_MS = 10;
constexpr uint32_t WAIT_LIMIT_MS = 5000;
// The session's member-state system; replication's is id 1.
constexpr uint8_t MEMBER_SYSTEM_ID = 2;
constexpr uint32_t UPDATE_SLOT_MS = 100;  // the test body's update interval

enum class role { idle, host, join, discover };

struct options {
    uint16_t port = 0;
    role mode = role::idle;
    uint32_t peer_ipv4 = 0;
    uint16_t peer_port = 0;
    uint32_t broadcast_ipv4 = 0;
    uint16_t broadcast_port = 0;
    uint32_t local_ipv4 = 0;
    lossy_link_config link{0, 0, 0, 0};
    uint32_t seed = 1;
    uint32_t run_ms = 60000;
    bool lockstep = false;
    bool decision = false;
    bool replicate = false;
    bool log_baselines = false;
    uint32_t watch = 0;  // a body whose stored baselines and shown states are logged
    uint32_t bodies = 0;
    uint32_t resting = 0;
    uint32_t rest_after_ms = 0;
    std::string online_dir;
    std::string login;
    std::string auth_type;
    uint32_t online_ipv4 = 0x7F000001u;
    bool search = false;
};

// One scripted body: a line or a circle, tumbling, maybe coming to rest.
struct scripted_body {
    bool circle;
    vector3 origin;
    vector3 direction;  // lines: unit direction; circles: (radius, angular speed, 0)
    float speed;
    vector3 spin;  // rad/s
    bool rests;
};

struct node {
    options opt;
    lossy_link link;
    multi_session* session = nullptr;
    uint32_t pass = 0;
    uint32_t expected = 0;  // datagrams the peer has handed to its socket in all
    bool joined = false;
    bool had_member = false;
    bool exiting = false;
    // What was reported last, to print changes.
    uint32_t members_mask = 0;
    uint32_t leader = 255;
    uint32_t state = 0;
    uint32_t target = 0;
    uint32_t step = 255;
    int32_t join_state = -1;
    // Replication.
    dc_test_replication replication;
    bool replication_ready = false;  // the type is registered
    bool replication_started = false;
    bool ticked = false;
    bool scene_made = false;
    uint32_t scene_start = 0;
    uint32_t replicas = 0;
    uint32_t dirty_replies = 0;
    uint32_t delayed_events = 0;
    uint32_t dropped_on_purpose = 0;
    // Global sync: a 100-byte block the host owns and changes once a second.
    uint8_t shared_block[100];
    uint8_t flags_block[8];
    uint8_t mirror[100];
    uint32_t block_changes = 0;
    uint8_t controllers[DC_TEST_BODY_COUNT + 1];  // by body handle; 255 not seen yet
    scripted_body scene[DC_TEST_BODY_COUNT];
    // Online: what waits for the login, and what was reported.
    bool pending_host = false;
    bool pending_search = false;
    bool searching = false;
    bool logged_in = false;
    uint32_t dialog = 0;
    bool hosted_reported = false;
    uint32_t layer_sent = 0;
};

node g_node;

uint32_t now_ms()
{
    return static_cast<uint32_t>(clocks_get_state().real_ms);
}

bool impair(const multi_address* to, const uint8_t* bytes, uint32_t length, void*)
{
    lossy_link_take(g_node.link, to, bytes, length, now_ms());
    return true;
}

bool parse_ipv4(const char* text, uint32_t* out)
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    char tail = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 || d > 255) {
        return false;
    }
    *out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

bool parse_endpoint(const char* text, uint32_t* ipv4, uint16_t* port)
{
    const char* const colon = std::strrchr(text, ':');
    if (colon == nullptr) {
        return false;
    }
    const std::string address(text, colon);
    const long value = std::strtol(colon + 1, nullptr, 10);
    if (value <= 0 || value > 65535 || !parse_ipv4(address.c_str(), ipv4)) {
        return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

bool parse_uint(const char* text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || value > 0xFFFFFFFFul) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: coop_node [--host | --join IP:PORT | --discover] [--port N] [--broadcast IP:PORT]\n"
                 "                 [--local-ip IP] [--drop PERCENT] [--duplicate PERCENT] [--delay MIN-MAX]\n"
                 "                 [--seed N] [--run-ms N] [--clock real|lockstep] [--decision]\n"
                 "                 [--replicate] [--bodies N] [--resting N] [--rest-after MS] [--log-baselines]\n"
                 "                 [--watch KEY]\n"
                 "                 [--online-dir DIR [--login NAME] [--auth-type TYPE] [--online-ip IP] [--search]]\n");
}

bool parse(int argc, char** argv, options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* const value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint32_t n = 0;
        if (arg == "--replicate" || arg == "--log-baselines") {
            o->replicate = true;
            o->log_baselines = o->log_baselines || arg == "--log-baselines";
            continue;
        }
        if (arg == "--host" || arg == "--discover" || arg == "--decision" || arg == "--search") {
            o->mode = arg == "--host" ? role::host : arg == "--discover" ? role::discover : o->mode;
            o->decision = o->decision || arg == "--decision";
            o->search = o->search || arg == "--search";
            continue;
        }
        if (value == nullptr) {
            return false;
        }
        if (arg == "--join" && parse_endpoint(value, &o->peer_ipv4, &o->peer_port)) {
            o->mode = role::join;
        } else if (arg == "--broadcast" && parse_endpoint(value, &o->broadcast_ipv4, &o->broadcast_port)) {
        } else if (arg == "--port" && parse_uint(value, &n) && n <= 65535) {
            o->port = static_cast<uint16_t>(n);
        } else if (arg == "--local-ip" && parse_ipv4(value, &o->local_ipv4)) {
        } else if (arg == "--drop" && parse_uint(value, &n) && n <= 100) {
            o->link.drop_percent = n;
        } else if (arg == "--duplicate" && parse_uint(value, &n) && n <= 100) {
            o->link.duplicate_percent = n;
        } else if (arg == "--delay" && std::sscanf(value, "%u-%u", &o->link.delay_min_ms, &o->link.delay_max_ms) == 2 &&
                   o->link.delay_min_ms <= o->link.delay_max_ms) {
        } else if (arg == "--seed" && parse_uint(value, &o->seed)) {
        } else if (arg == "--run-ms" && parse_uint(value, &o->run_ms)) {
        } else if (arg == "--bodies" && parse_uint(value, &n) && n <= DC_TEST_BODY_COUNT) {
            o->bodies = n;
            o->replicate = true;
        } else if (arg == "--watch" && parse_uint(value, &n) && n <= DC_TEST_BODY_COUNT) {
            o->watch = n;
            o->replicate = true;
        } else if (arg == "--resting" && parse_uint(value, &n)) {
            o->resting = n;
        } else if (arg == "--rest-after" && parse_uint(value, &n)) {
            o->rest_after_ms = n;
        } else if (arg == "--clock" && (std::strcmp(value, "real") == 0 || std::strcmp(value, "lockstep") == 0)) {
            o->lockstep = std::strcmp(value, "lockstep") == 0;
        } else if (arg == "--online-dir" && value[0] != 0) {
            o->online_dir = value;
        } else if (arg == "--login" && value[0] != 0) {
            o->login = value;
        } else if (arg == "--auth-type" && value[0] != 0) {
            o->auth_type = value;
        } else if (arg == "--online-ip" && parse_ipv4(value, &o->online_ipv4)) {
        } else {
            return false;
        }
        ++i;
    }
    return true;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::printf("%u ", g_node.pass);
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
    std::fflush(stdout);
}

bool on_session_event(multi_session*, uint32_t event, void* argument, void*)
{
    const multi_connection* const c = static_cast<const multi_connection*>(argument);
    if (event == MULTI_EVENT_MEMBER_SILENT && c != nullptr) {
        say("silent %u", unsigned{c->index});
    } else if (event == MULTI_EVENT_HOST_LOST) {
        say("host-lost");
    }
    return true;
}

void on_join_request(int32_t event, multi_connection* connection, bool)
{
    say("join-request %s %u", event == 0 ? "new" : "withdrawn", connection != nullptr ? connection->index : 255u);
}

bool online()
{
    return !g_node.opt.online_dir.empty();
}

// The session this node hosts: a LAN session, or an online one.
multi_session_settings lan_settings()
{
    multi_session_settings settings;
    settings.synced_system_id = MEMBER_SYSTEM_ID;
    settings.game_mode = 0;
    settings.permission = 1;
    settings.closed = 0;
    settings.max_members = 2;
    settings.flags = online() ? 0 : MULTI_SESSION_FLAG_LAN;
    return settings;
}

multi_session* new_session()
{
    multi_session* const s = multi_session_create();
    if (s != nullptr) {
        multi_session_add_listener(s, &on_session_event, nullptr, MULTI_EVENT_MEMBER_SILENT | MULTI_EVENT_HOST_LOST);
        multi_session_set_pending(s);
        multi_session_set_current(s);
    }
    return s;
}

int host()
{
    multi_core_start();
    multi_session* const s = new_session();
    if (s == nullptr) {
        say("error no session slot");
        return 3;
    }
    multi_session_set_listening(s);
    const multi_session_settings settings = lan_settings();
    if (multi_session_host(s, &settings) == MULTI_FAILED) {
        multi_address local;
        if (online()) {
            say("error cannot host an online session");
            return 2;
        }
        say("error cannot host a LAN session: %s",
            multi_local_ipv4_address(&local) ? "the session could not be created"
                                             : "no network interface other than loopback is up (try --local-ip)");
        return 2;
    }
    g_node.session = s;
    if (g_node.opt.decision) {
        multi_join_set_decision_callback(&on_join_request);
    }
    say("hosting");
    return 0;
}

void join(const multi_session_description& description)
{
    if (!multi_core_started()) {
        multi_core_start();
    }
    if (g_node.session != nullptr) {
        multi_session_destroy(g_node.session);
    }
    multi_session* const s = new_session();
    if (s == nullptr) {
        say("error no session slot");
        return;
    }
    g_node.session = s;
    const int32_t result = multi_session_join(s, &description, 0);
    say("joining %s", result == MULTI_FAILED ? "failed" : "started");
}

void join_address(uint32_t ipv4, uint16_t port)
{
    multi_session_description d;
    d.address_word = ipv4;
    d.host_address = multi_address_udp(ipv4, port);
    d.host_index = 0;
    d.settings = lan_settings();
    join(d);
}

void set_broadcast(uint32_t ipv4, uint16_t port)
{
    transport_set_broadcast_address(ipv4);
    multi_set_broadcast_port(port);
}

// Waits until the socket has taken what the peer sent; a datagram the
// system lost anyway is given up after 5 s.
uint32_t datagrams_received()
{
    if (online()) {
        online_local_poll(multi_online_get_platform());
        return online_local_datagrams_received();
    }
    return transport_udp_datagrams_received();
}

void wait_for_peer()
{
    const uint64_t start = os_perf_counter();
    while (static_cast<int32_t>(datagrams_received() - g_node.expected) < 0) {
        if ((os_perf_counter() - start) * 1000 / os_perf_frequency() >= WAIT_LIMIT_MS) {
            say("wait-timeout");
            return;
        }
        os_sleep_ms(0);
    }
}

void report()
{
    multi_session* const s = g_node.session;
    if (s == nullptr) {
        return;
    }
    uint32_t mask = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        mask |= c->index < 32 ? 1u << c->index : 0u;
    }
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) != (g_node.members_mask & bit)) {
            say("member %c%u", (mask & bit) != 0 ? '+' : '-', i);
        }
    }
    g_node.members_mask = mask;
    if (s->member_count > 1 && multi_session_hosting(s)) {
        g_node.had_member = true;
    }
    const synced_system* const system = s->member_system;
    const uint32_t leader = system != nullptr && system->leader != nullptr ? system->leader->index : 255u;
    if (leader != g_node.leader) {
        say("leader %u", leader);
        g_node.leader = leader;
    }
    if (s->state != g_node.state || s->target_state != g_node.target) {
        say("state %u/%u", s->state, s->target_state);
        g_node.state = s->state;
        g_node.target = s->target_state;
    }
    const int32_t join_state = multi_session_join_state(s);
    if (join_state != g_node.join_state) {
        if (g_node.join_state >= 0 && join_state < 0) {
            const bool done = s->state == MULTI_SESSION_CREATED && s->host != nullptr && s->host != s->local;
            say(done ? "joined" : "join-failed %d", g_node.join_state);
            g_node.joined = g_node.joined || done;
        }
        g_node.join_state = join_state;
    }
    if (multi_rate_step() != g_node.step) {
        g_node.step = multi_rate_step();
        say("rate step=%u", g_node.step);
    }
}

// ---- replication ----

// A small deterministic generator (the scene must not depend on the
// library's distributions).
struct scene_random {
    uint32_t state;
    float next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

void make_scene()
{
    const options& o = g_node.opt;
    scene_random r{o.seed * 2654435761u + 1};
    for (uint32_t i = 0; i < o.bodies; ++i) {
        scripted_body& b = g_node.scene[i];
        b.circle = i % 3 == 0;
        b.origin = {r.next(-100.0f, 100.0f), r.next(0.0f, 10.0f), r.next(-100.0f, 100.0f)};
        b.speed = r.next(1.0f, 20.0f);
        if (b.circle) {
            const float radius = r.next(5.0f, 30.0f);
            b.direction = {radius, b.speed / radius, 0.0f};
        } else {
            const float heading = r.next(0.0f, 6.2831853f);
            b.direction = {std::cos(heading), 0.0f, std::sin(heading)};
        }
        b.spin = {r.next(-2.0f, 2.0f), r.next(-2.0f, 2.0f), r.next(-2.0f, 2.0f)};
        b.rests = i < o.resting;
        dc_test_body_state state{};
        state.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        state.position = b.origin;
        state.hit_points = 100;
        dc_test_body_place(i + 1, state);
        dc_create_entry(i + 1, DC_TEST_BODY_TYPE_ID);
    }
    g_node.scene_start = multi_get_session_time();
    g_node.scene_made = true;
    say("scene bodies=%u", o.bodies);
}

// Moves every body to its place at the session time.
void move_scene()
{
    const options& o = g_node.opt;
    const uint32_t elapsed = multi_get_session_time() - g_node.scene_start;
    for (uint32_t i = 0; i < o.bodies; ++i) {
        const scripted_body& b = g_node.scene[i];
        dc_test_body_slot* const slot = dc_test_body_find(i + 1);
        const dc_master_object* const entry = dc_find_by_handle(i + 1, DC_TEST_BODY_TYPE_ID);
        // A body handed to the other machine moves there.
        if (slot == nullptr || (entry != nullptr && !dc_entry_owned_locally(entry))) {
            continue;
        }
        const bool resting = b.rests && o.rest_after_ms != 0 && elapsed >= o.rest_after_ms;
        const float t = static_cast<float>(resting ? o.rest_after_ms : elapsed) / 1000.0f;
        dc_test_body_state& s = slot->state;
        if (b.circle) {
            const float angle = b.direction.y * t;
            s.position = {b.origin.x + b.direction.x * std::cos(angle), b.origin.y,
                          b.origin.z + b.direction.x * std::sin(angle)};
            s.linear_velocity = {-b.speed * std::sin(angle), 0.0f, b.speed * std::cos(angle)};
        } else {
            s.position = {b.origin.x + b.direction.x * b.speed * t, b.origin.y,
                          b.origin.z + b.direction.z * b.speed * t};
            s.linear_velocity = {b.direction.x * b.speed, 0.0f, b.direction.z * b.speed};
        }
        // The orientation of a steady spin from the identity.
        const float rate = std::sqrt(b.spin.x * b.spin.x + b.spin.y * b.spin.y + b.spin.z * b.spin.z);
        const float half = 0.5f * rate * t;
        const float k = rate > 0.0f ? std::sin(half) / rate : 0.0f;
        s.orientation = {b.spin.x * k, b.spin.y * k, b.spin.z * k, std::cos(half)};
        s.angular_velocity = b.spin;
        if (resting) {
            s.linear_velocity = {0.0f, 0.0f, 0.0f};
            s.angular_velocity = {0.0f, 0.0f, 0.0f};
        }
    }
}

void say_pose(const char* what, uint32_t time, const dc_test_body_state& s, const char* tail = "")
{
    say("watch %s %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g%s", what, time,
        static_cast<double>(s.position.x), static_cast<double>(s.position.y), static_cast<double>(s.position.z),
        static_cast<double>(s.orientation.x), static_cast<double>(s.orientation.y),
        static_cast<double>(s.orientation.z), static_cast<double>(s.orientation.w),
        static_cast<double>(s.linear_velocity.x), static_cast<double>(s.linear_velocity.y),
        static_cast<double>(s.linear_velocity.z), static_cast<double>(s.angular_velocity.x),
        static_cast<double>(s.angular_velocity.y), static_cast<double>(s.angular_velocity.z), tail);
}

// The watched body's entry, wherever it is controlled.
const dc_master_object* watched_body()
{
    const uint32_t key = g_node.opt.watch;
    return key != 0 ? dc_find_by_handle(key, DC_TEST_BODY_TYPE_ID) : nullptr;
}

// The watched body's entry while it is controlled elsewhere.
const dc_master_object* watched_entry()
{
    const dc_master_object* const e = watched_body();
    return e != nullptr && !dc_entry_owned_locally(e) ? e : nullptr;
}

void log_baseline(bool stored, uint16_t net_id, const dc_baseline* b)
{
    const uint32_t key = g_node.opt.watch;
    const dc_master_object* const watched = watched_body();
    if (watched != nullptr && watched->net_id == net_id && stored != dc_entry_owned_locally(watched)) {
        dc_test_body_state s;
        std::memcpy(&s, b->data, sizeof(s));
        char mask[16];
        std::snprintf(mask, sizeof(mask), " %x", static_cast<unsigned>(b->valid_mask));
        say_pose(stored ? "stored" : "sent", b->time, s, mask);
        // The sender builds from the body as it is now: its true state at
        // the baseline's time.
        const dc_test_body_slot* const body = stored ? nullptr : dc_test_body_find(key);
        if (body != nullptr) {
            say_pose("true", b->time, body->state);
        }
    }
    if (!g_node.opt.log_baselines) {
        return;
    }
    uint32_t sum = 2166136261u;  // FNV-1a over the state buffer
    for (uint32_t i = 0; i < b->size; ++i) {
        sum = (sum ^ b->data[i]) * 16777619u;
    }
    say("bl %s %u %u %u %08x", stored ? "stored" : "sent", unsigned{net_id}, unsigned{b->id}, b->time, sum);
}

constexpr const char* SHARED_BLOCK_NAME = "scene_clock";
// A second block the host owns and the joiner never registers: it holds it
// without a receiver.
constexpr const char* UNCLAIMED_BLOCK_NAME = "scene_flags";

// The joiner's view of a block: present, owner, receiver and first byte.
void say_block(const char* name)
{
    const global_sync_block* const b = global_sync_find_by_name(name);
    say("global-block name=%s present=%d owner=%u receiver=%d first=%u", name, b != nullptr ? 1 : 0,
        b != nullptr ? unsigned{b->owner} : 0u, b != nullptr && b->receiver != nullptr ? 1 : 0,
        b != nullptr && b->data != nullptr ? unsigned{b->data[0]} : 0u);
}

void on_block(void*)
{
    ++g_node.block_changes;
    say("global changed %u first=%u", g_node.block_changes, unsigned{g_node.mirror[0]});
}

void send_callback(multi_connection* c)
{
    global_sync_send_updates(c);
}

// The co-op layer's part once the session has two members: replication
// started, the hello finished, one tick to value 2, headers, the apply pass,
// the global sync poll and the pass events of the waits.
void replication_pass()
{
    multi_session* const s = g_node.session;
    if (!g_node.replication_ready || s == nullptr || s->local == nullptr) {
        return;
    }
    if (!g_node.replication_started) {
        if (s->member_count < 2 || !(g_node.had_member || g_node.joined)) {
            return;
        }
        // Play begins: the session starts here (dc_update is taken only in
        // a started session).
        multi_session_start(s);
        dc_start(s, DC_REPLICATION_SYSTEM_ID);
        synced_system* const coop = synced_system_find_or_create_by_id(COOP_SYNCED_SYSTEM_ID, s, false);
        synced_system_start(coop, 2);
        multi_set_connection_send_callback(&send_callback);
        if (g_node.opt.log_baselines || g_node.opt.watch != 0) {
            dc_update_set_observer(&log_baseline);
        }
        global_sync_init();
        const bool hosting = multi_session_hosting(s);
        multi_global_sync_register(SHARED_BLOCK_NAME, hosting ? g_node.shared_block : g_node.mirror,
                                   sizeof(g_node.shared_block), hosting, hosting ? nullptr : &on_block);
        if (hosting) {
            multi_global_sync_register(UNCLAIMED_BLOCK_NAME, g_node.flags_block, sizeof(g_node.flags_block), true,
                                       nullptr);
        }
        g_node.replication_started = true;
        say("replication started");
    }
    if (dc_hello_complete() && !g_node.ticked) {
        dc_tick();
        g_node.ticked = true;
        say("replication running");
    }
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c->local == 0) {
            dc_send_rupdate(c);
        }
    }
    dc_apply_pass();
    if (watched_entry() != nullptr) {
        if (const dc_test_body_slot* const body = dc_test_body_find(g_node.opt.watch)) {
            say_pose("shown", multi_get_session_time() - dc_interpolation_delay(), body->state);
        }
    }
    global_sync_poll();
    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    multi_wait_signal(MULTI_WAIT_ALWAYS_PASS, nullptr);
    if (g_node.opt.bodies != 0 && !g_node.scene_made && multi_session_hosting(s) && dc_replication_running()) {
        bool ready = false;
        for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr;
             c = multi_session_ring_next(s, c)) {
            ready = ready || (c->local == 0 && dc_connection_ready(c));
        }
        if (ready) {
            make_scene();
        }
    }
    if (g_node.scene_made) {
        move_scene();
        // One byte of the shared block changes each second.
        const uint8_t second = static_cast<uint8_t>((multi_get_session_time() - g_node.scene_start) / 1000);
        if (second != g_node.shared_block[0]) {
            g_node.shared_block[0] = second;
            say("global set %u", unsigned{second});
        }
    }
    uint32_t replicas = 0;
    for (const dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
        replicas += e->controller_index != s->local->index && dc_entry_is_bound(e) ? 1 : 0;
        if (e->object_key == 0 || e->object_key > DC_TEST_BODY_COUNT) {
            continue;
        }
        uint8_t& known = g_node.controllers[e->object_key];
        if (known != 255 && known != e->controller_index) {
            say("control key=%u net=%u controller=%u epoch=%u", static_cast<unsigned>(e->object_key),
                unsigned{e->net_id}, unsigned{e->controller_index}, unsigned{e->epoch});
        }
        known = e->controller_index;
    }
    if (replicas != g_node.replicas) {
        g_node.replicas = replicas;
        say("replicas %u", replicas);
    }
    if (dc_update_get_counters().dirty_replies != g_node.dirty_replies) {
        g_node.dirty_replies = dc_update_get_counters().dirty_replies;
        say("dirty-replies %u", g_node.dirty_replies);
    }
    if (dc_delayed_event_count() != g_node.delayed_events) {
        g_node.delayed_events = dc_delayed_event_count();
        say("delayed %u", g_node.delayed_events);
    }
    uint32_t dropped = 0;
    {
        os_critical_section_scope guard(multi_transport_mutex());  // the link is the transport's
        dropped = g_node.link.dropped_on_purpose;
    }
    if (dropped != g_node.dropped_on_purpose) {
        g_node.dropped_on_purpose = dropped;
        say("link dropped %u", dropped);
    }
}

void on_request(dc_master_object*, uintptr_t key, bool granted)
{
    say("request key=%u granted=%d", static_cast<unsigned>(key), granted ? 1 : 0);
}

// Commands on replicated bodies (by handle): ask for control, hand it to the
// other machine, forget every received baseline (so that the next update
// names a base this machine no longer has), create or remove a body here,
// lose datagrams on purpose, or hold back and resume announcements as a
// load does.
bool body_command(const char* line)
{
    unsigned key = 0;
    if (std::sscanf(line, "spawn %u", &key) == 1) {
        dc_test_body_state state{};
        state.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        state.position = {static_cast<float>(key), 1.0f, 0.0f};
        state.hit_points = 100;
        const bool made = dc_find_by_handle(key, DC_TEST_BODY_TYPE_ID) == nullptr &&
                          dc_test_body_place(key, state) != nullptr &&
                          dc_create_entry(key, DC_TEST_BODY_TYPE_ID) != nullptr;
        say("spawn key=%u ok=%d", key, made ? 1 : 0);
        return true;
    }
    if (std::sscanf(line, "remove %u", &key) == 1) {
        dc_master_object* const e = dc_find_by_handle(key, DC_TEST_BODY_TYPE_ID);
        dc_test_body_slot* const body = dc_test_body_find(key);
        if (e != nullptr && body != nullptr) {
            dc_entry_detach_object(e, true);
            body->in_use = false;
        }
        say("remove key=%u ok=%d", key, e != nullptr && body != nullptr ? 1 : 0);
        return true;
    }
    if (std::sscanf(line, "drop-next %u", &key) == 1) {
        os_critical_section_scope guard(multi_transport_mutex());
        g_node.link.drop_next = key;
        return true;
    }
    if (std::strcmp(line, "global-withdraw") == 0) {
        multi_global_sync_unregister(SHARED_BLOCK_NAME, true);
        return true;
    }
    if (std::strcmp(line, "global-stop") == 0) {
        global_sync_shutdown();
        return true;
    }
    if (std::strcmp(line, "global-show") == 0) {
        say_block(SHARED_BLOCK_NAME);
        say_block(UNCLAIMED_BLOCK_NAME);
        return true;
    }
    if (std::strcmp(line, "suspend") == 0) {
        dc_suspend_begin();
        return true;
    }
    if (std::strcmp(line, "resume") == 0) {
        dc_suspend_end();
        return true;
    }
    if (std::sscanf(line, "request %u", &key) == 1) {
        dc_master_object* const e = dc_find_by_handle(key, DC_TEST_BODY_TYPE_ID);
        if (e == nullptr) {
            return false;
        }
        dc_request_control(e, &on_request, key);
        return true;
    }
    if (std::sscanf(line, "give %u", &key) == 1) {
        dc_master_object* const e = dc_find_by_handle(key, DC_TEST_BODY_TYPE_ID);
        say("give key=%u ok=%d", key, e != nullptr && dc_give_control(e, nullptr) ? 1 : 0);
        return e != nullptr;
    }
    if (std::strcmp(line, "drop-baselines") == 0) {
        uint32_t dropped = 0;
        for (dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
            dc_object_state* const own = dc_entry_local_state(e);
            if (own != nullptr && !dc_entry_owned_locally(e)) {
                dropped += own->baseline_count;
                dc_history_clear(own);
            }
        }
        say("dropped %u", dropped);
        return true;
    }
    return false;
}

// The engine's counters and the figures of the run, per direction (what
// this node sent).
void replication_report()
{
    if (!g_node.replication_started) {
        return;
    }
    const global_sync_counters& g = global_sync_get_counters();
    say("global sent=%u unchanged=%u refused=%u", g.messages_sent, g.updates_unchanged, g.entries_refused);
    const dc_update_counters& c = dc_update_get_counters();
    say("dc updates=%u update_bits=%llu records=%u record_bits=%llu read=%u stored=%u skipped=%u acks=%u dirty=%u",
        c.updates_sent, static_cast<unsigned long long>(c.update_bits), c.records_written,
        static_cast<unsigned long long>(c.record_bits), c.updates_read, c.records_stored, c.records_skipped,
        c.acks_queued, c.dirty_replies);
    const uint32_t bodies = g_node.scene_made ? g_node.opt.bodies : g_node.replicas;
    const uint32_t run_ms = multi_get_session_time() - g_node.scene_start;
    if (bodies == 0 || run_ms < UPDATE_SLOT_MS || !g_node.scene_made) {
        return;
    }
    const double slots = static_cast<double>(bodies) * static_cast<double>(run_ms / UPDATE_SLOT_MS);
    // The 95th percentile of the record sizes, to the bucket's upper edge.
    uint32_t p95_bits = 0;
    uint64_t seen = 0;
    for (uint32_t i = 0; i < DC_RECORD_BUCKETS; ++i) {
        seen += c.record_bits_buckets[i];
        if (seen * 100 >= uint64_t{c.records_written} * 95) {
            p95_bits = (i + 1) * DC_RECORD_BUCKET_BITS - 1;
            break;
        }
    }
    say("dc figure bits_per_object_snapshot=%.2f record_bits_per_object_snapshot=%.2f mean_record_bits=%.1f "
        "p95_record_bits<=%u kbit_per_s=%.1f (anchor: about 4.7 bits per cube per snapshot, Snapshot Compression, "
        "2015)",
        static_cast<double>(c.update_bits) / slots, static_cast<double>(c.record_bits) / slots,
        c.records_written != 0 ? static_cast<double>(c.record_bits) / c.records_written : 0.0, p95_bits,
        static_cast<double>(c.update_bits) / (run_ms / 1000.0) / 1000.0);
}

std::string product_text(online_product_user_id id)
{
    char text[ONLINE_ID_TEXT_MAX + 1] = {};
    int32_t length = sizeof(text);
    return online_sdk_get()->product_user_id_to_string(id, text, &length) == ONLINE_SUCCESS ? text : "";
}

// The matchmaking request's memory.
fixed_mempool<1u << 18>& search_pool()
{
    static fixed_mempool<1u << 18> pool("coop_node search", 16);
    return pool;
}

// What the online node does once logged in: host, search, join the first
// candidate, notice an invitation.
void online_pass()
{
    if (!g_node.logged_in && multi_online_user_is_logged_in()) {
        g_node.logged_in = true;
        say("logged-in id=%s", product_text(multi_online_state_get()->local_ids.product_user_id).c_str());
    }
    if (!g_node.logged_in) {
        return;
    }
    if (g_node.pending_host) {
        g_node.pending_host = false;
        if (host() != 0) {
            g_node.exiting = true;
        }
    }
    if (g_node.pending_search) {
        g_node.pending_search = false;
        // The core's start resets the search: it comes first.
        if (!multi_core_started()) {
            multi_core_start();
        }
        search_pool().reset();
        multi_search_request* const r =
            multi_search_request_make(&search_pool(), MULTI_SEARCH_QUICK_MATCH, MULTI_SEARCH_RESULTS, false, 0);
        multi_search_start(r);
        g_node.searching = r != nullptr;
    }
    if (g_node.searching && multi_search_is_done()) {
        g_node.searching = false;
        multi_search_list list;
        multi_search_build_list(&list);
        say("found count=%u failed=%d", list.count, multi_search_failed() ? 1 : 0);
        if (list.count != 0) {
            say("candidate host=%s session=%s", product_text(list.items[0].description.host_product_user_id).c_str(),
                list.items[0].description.session_id);
            join(list.items[0].description);
        }
    }
    const uint32_t dialog = multi_invite_dialog_handle();
    if (dialog != 0 && dialog != g_node.dialog) {
        const dialog_box* const box = dialog_box_from_handle(dialog);
        say("invite-received text=%s", box != nullptr ? box->text : "");
    }
    g_node.dialog = dialog;
    const multi_session* const s = g_node.session;
    if (s != nullptr && !g_node.hosted_reported && multi_session_hosting(s) && s->state >= MULTI_SESSION_CREATED) {
        g_node.hosted_reported = true;
        say("hosted session=%s", s->description.session_id);
    }
}

void one_pass()
{
    ++g_node.pass;
    if (g_node.opt.lockstep) {
        wait_for_peer();
        frame_timer_update(false, 0.0f, 1000.0f / PASS_MS, 0);
    } else {
        frame_timer_update(false, 0.0f, 0.0f, 0);
    }
    multi_network_tick();
    if (online()) {
        online_pass();
    }
    if (g_node.opt.mode == role::discover && g_node.session == nullptr) {
        findserver_update();
        multi_session_description found;
        if (findserver_count() != 0 && findserver_join(findserver_entry_at(0)->number) &&
            coop_take_pending_join(&found)) {
            say("found entry=0 count=%u", unsigned{findserver_count()});
            findserver_pause();
            join(found);
        }
    } else {
        multi_process();
    }
    replication_pass();
    uint32_t sent = lossy_link_release_due(g_node.link, now_ms());
    if (online()) {
        // Every datagram of the layer's socket, its own close notices and
        // delayed sends included.
        sent = online_local_datagrams_sent() - g_node.layer_sent;
        g_node.layer_sent += sent;
    }
    report();
    const multi_session* const s = g_node.session;
    if (g_node.opt.lockstep) {
        std::printf("%u done sent=%u state=%u members=%d local=%u host=%u leader=%u game=%u real=%u\n", g_node.pass,
                    sent, s != nullptr ? s->state : 0u, s != nullptr ? s->member_count : 0,
                    s != nullptr && s->local != nullptr ? unsigned{s->local->index} : 255u,
                    s != nullptr && s->host != nullptr ? unsigned{s->host->index} : 255u, g_node.leader,
                    s != nullptr ? s->game_clock.value : 0u, s != nullptr ? s->real_clock.value : 0u);
        std::fflush(stdout);
    }
}

// One command line; false when it was not understood.
bool command(const char* line)
{
    char word[16] = {};
    char a[ONLINE_ID_TEXT_MAX + 1] = {};
    unsigned n = 0;
    if (std::sscanf(line, "tick %u", &n) == 1) {
        g_node.expected = n;
        one_pass();
    } else if (std::sscanf(line, "join %31s %u", a, &n) == 2) {
        uint32_t ipv4 = 0;
        if (!parse_ipv4(a, &ipv4) || n == 0 || n > 65535) {
            return false;
        }
        join_address(ipv4, static_cast<uint16_t>(n));
    } else if (std::sscanf(line, "broadcast %31s %u", a, &n) == 2) {
        uint32_t ipv4 = 0;
        if (!parse_ipv4(a, &ipv4) || n == 0 || n > 65535) {
            return false;
        }
        set_broadcast(ipv4, static_cast<uint16_t>(n));
    } else if (std::strcmp(line, "leave") == 0) {
        multi_send_leave();
        say("left");
    } else if (std::sscanf(line, "decide %15s", word) == 1) {
        multi_join_decide(std::strcmp(word, "admit") == 0 ? MULTI_JOIN_ADMIT : MULTI_JOIN_REFUSE);
    } else if (std::sscanf(line, "invite %128s", a) == 1 && online()) {
        const online_user_id target{nullptr, online_sdk_get()->product_user_id_from_string(a)};
        say("invite %s", multi_send_invite(&target) ? "sent" : "failed");
    } else if (std::strcmp(line, "end") == 0) {
        if (g_node.session != nullptr) {
            multi_session_destroy(g_node.session);
            g_node.session = nullptr;
        }
        say("ended");
    } else if (std::strcmp(line, "search") == 0 && online()) {
        g_node.pending_search = true;
    } else if (std::strcmp(line, "accept") == 0 && online()) {
        dialog_box_answer(dialog_box_from_handle(multi_invite_dialog_handle()), 0);
        multi_session_description found;
        if (multi_take_join_request(&found)) {
            say("accepted from-invitation=%d host=%s", multi_join_from_invite() ? 1 : 0,
                product_text(found.host_product_user_id).c_str());
            join(found);
        } else {
            say("accept nothing");
        }
    } else if (std::strcmp(line, "exit") == 0) {
        g_node.exiting = true;
    } else if (g_node.replication_started && body_command(line)) {
    } else {
        return false;
    }
    return true;
}

// Reads commands from standard input without blocking the passes (real
// mode) or until a tick ran (lockstep).
bool read_command(bool block)
{
    static std::string pending;
    for (;;) {
        const size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (!command(line.c_str())) {
                say("error unknown command: %s", line.c_str());
            }
            return true;
        }
        char buffer[256];
        const int64_t got = os_stdin_read(buffer, sizeof(buffer), block ? -1 : 0);
        if (got <= 0) {
            if (got < 0) {
                g_node.exiting = g_node.exiting || block;
            }
            return false;
        }
        pending.append(buffer, static_cast<size_t>(got));
    }
}

uint32_t node_clock()
{
    return now_ms();
}

// The login values: the name and type from the options or the environment,
// the password from the environment only (so it never shows in the process
// list); each variable is removed once read.
void take_credentials(const options& o)
{
    char login[MULTI_LOGIN_TEXT_MAX + 2] = {};
    char password[MULTI_LOGIN_TEXT_MAX + 2] = {};
    char type[MULTI_LOGIN_TYPE_MAX + 2] = {};
    const bool env_login = os_env_take("AUTH_LOGIN", login, sizeof(login));
    os_env_take("AUTH_PASSWORD", password, sizeof(password));
    const bool env_type = os_env_take("AUTH_TYPE", type, sizeof(type));
    multi_online_set_credentials(o.login.empty() ? (env_login ? login : "") : o.login.c_str(), password,
                                 o.auth_type.empty() ? (env_type ? type : "developer") : o.auth_type.c_str());
    volatile char* wipe = password;
    for (size_t i = 0; i < sizeof(password); ++i) {
        wipe[i] = 0;
    }
}

bool start(const options& o)
{
    if (!o.online_dir.empty()) {
        online_local_settings settings;
        settings.folder = o.online_dir.c_str();
        settings.bind_ipv4 = o.online_ipv4;
        online_local_settings_set(settings);
        online_sdk_set(online_sdk_local());
        take_credentials(o);
    }
    multi_set_udp_port(o.port);
    memory_create_core_pools();
    frame_timer_reset();
    multi_clock_set(&node_clock);
    multi_set_local_ipv4(o.local_ipv4);
    multi_packet_table_clear();
    multi_core_register_packets();
    multi_network_start();
    if (!transport_socket_open()) {
        std::fprintf(stderr, "coop_node: cannot open a UDP socket on port %u\n", unsigned{o.port});
        return false;
    }
    g_node.link.config = o.link;
    g_node.link.random.seed(o.seed);
    transport_set_impairment(&impair, nullptr);
    if (o.broadcast_port != 0) {
        set_broadcast(o.broadcast_ipv4, o.broadcast_port);
    }
    // Found sessions are listed on the title screen only; an online node
    // plays, so that peers' connection requests are taken.
    const game_state_id top = o.online_dir.empty() ? GAME_STATE_TITLE : GAME_STATE_IN_GAME;
    game_state_register(top, game_state_callbacks{}, false);
    game_state_push(top);
    game_state_process(0);
    std::memset(g_node.controllers, 255, sizeof(g_node.controllers));
    if (o.replicate) {
        g_node.replication_ready = g_node.replication.start(nullptr, DC_TEST_BODY_TYPE_ID);
        if (!g_node.replication_ready) {
            std::fprintf(stderr, "coop_node: cannot register the test body\n");
            return false;
        }
    }
    say("ready port=%u", unsigned{transport_local_port()});
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!parse(argc, argv, &g_node.opt)) {
        usage();
        return 3;
    }
    const options& o = g_node.opt;
    if (!start(o)) {
        return 3;
    }
    int verdict = 0;
    if (online() && (o.mode == role::host || o.search)) {
        g_node.pending_host = o.mode == role::host;
        g_node.pending_search = o.search;
        multi_core_start();
    } else if (o.mode == role::host) {
        verdict = host();
    } else if (o.mode == role::join) {
        join_address(o.peer_ipv4, o.peer_port);
    } else if (o.mode == role::discover) {
        findserver_start();
    }
    if (verdict == 0) {
        const uint64_t started = os_perf_counter();
        while (!g_node.exiting) {
            if (o.lockstep) {
                read_command(true);
                continue;
            }
            while (read_command(false)) {
            }
            const uint64_t due = started + uint64_t{g_node.pass + 1} * PASS_MS * (os_perf_frequency() / 1000);
            while (os_perf_counter() < due) {
                os_sleep_ms(1);
            }
            one_pass();
            if (uint64_t{g_node.pass} * PASS_MS >= o.run_ms) {
                break;
            }
        }
        verdict = g_node.had_member || g_node.joined ? 0 : 1;
    }
    replication_report();
    say("verdict %d", verdict);
    if (g_node.replication_started) {
        global_sync_shutdown();
        dc_stop();
    }
    g_node.replication.stop();
    if (online()) {
        // The online session goes with its owner (its delete completes in
        // the online tick the destroy runs).
        multi_search_stop();
        if (g_node.session != nullptr) {
            multi_session_destroy(g_node.session);
            g_node.session = nullptr;
        }
    }
    findserver_stop();
    multi_core_stop();
    multi_network_stop();
    return verdict;
}
