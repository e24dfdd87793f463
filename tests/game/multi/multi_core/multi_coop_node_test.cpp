// Two headless co-op nodes on 127.0.0.1, each its own process with its own
// port, driven in lockstep: every pass is 10 ms of virtual time on both, and
// each node waits before its receive step for the datagrams its peer handed
// to the socket in the pass before, so the results do not depend on how
// loaded the machine is. The link below each node's transport (loss,
// duplicates, delay) alone decides what is lost and reordered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "coop_node/dc_test_body.h"
#include "platform/online/online_local_support.h"
#include "platform/os/os.h"

namespace {

constexpr int32_t LINE_LIMIT_MS = 60000;  // generous: the machine may be loaded
constexpr uint32_t PASS_MS = 10;

struct pass_report {
    uint32_t pass = 0;
    uint32_t sent = 0;
    uint32_t state = 0;
    int32_t members = 0;
    uint32_t local = 255;
    uint32_t host = 255;
    uint32_t leader = 255;
    uint32_t game = 0;
    uint32_t real = 0;
    std::vector<std::string> events;

    bool has(const std::string& prefix) const
    {
        for (const std::string& e : events) {
            if (e.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }
};

class node_process {
public:
    node_process() = default;
    node_process(const node_process&) = delete;
    node_process& operator=(const node_process&) = delete;
    ~node_process() { stop(); }

    // Starts a node with the arguments (lockstep clock, this machine's
    // address for LAN sessions) and reads its port.
    bool start(std::vector<std::string> args)
    {
        const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "coop_node").string();
        args.insert(args.begin(), {path, "--clock", "lockstep", "--local-ip", "127.0.0.1"});
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        argv.push_back(nullptr);
        child = os_child_start(argv.data());
        std::string line;
        unsigned bound = 0;
        while (child != nullptr && read(&line)) {
            if (std::sscanf(line.c_str(), "%*u ready port=%u", &bound) == 1) {
                port = static_cast<uint16_t>(bound);
                return true;
            }
        }
        return false;
    }

    bool send(const std::string& line)
    {
        return child != nullptr && os_child_write(child, (line + "\n").data(), line.size() + 1);
    }

    // One pass, told how many datagrams the peer has sent in all.
    bool tick(uint32_t expected, pass_report* out)
    {
        return send("tick " + std::to_string(expected)) && finish_tick(out);
    }

    bool finish_tick(pass_report* out)
    {
        *out = pass_report{};
        std::string line;
        while (read(&line)) {
            pass_report& r = *out;
            if (std::sscanf(line.c_str(),
                            "%u done sent=%u state=%u members=%d local=%u host=%u leader=%u game=%u real=%u", &r.pass,
                            &r.sent, &r.state, &r.members, &r.local, &r.host, &r.leader, &r.game, &r.real) == 9) {
                sent_total += r.sent;
                return true;
            }
            const size_t space = line.find(' ');
            out->events.push_back(space != std::string::npos ? line.substr(space + 1) : line);
            log.push_back(line);
        }
        return false;
    }

    void kill()
    {
        if (child != nullptr) {
            os_child_kill(child);
            os_child_wait(child, LINE_LIMIT_MS);
            os_child_close(child);
            child = nullptr;
        }
    }

    // Asks the node to end; its verdict.
    int32_t stop()
    {
        if (child == nullptr) {
            return -1;
        }
        EXPECT_EQ(waits(), 0u) << "the lockstep lost datagrams";
        send("exit");
        // What it prints on the way out (its counters) joins the log.
        std::string line;
        while (read(&line)) {
            log.push_back(line);
        }
        const int32_t status = os_child_wait(child, LINE_LIMIT_MS);
        os_child_close(child);
        child = nullptr;
        return status;
    }

    // Passes in which the node gave up waiting for its peer's datagrams:
    // with the lockstep working there are none.
    uint32_t waits() const
    {
        uint32_t n = 0;
        for (const std::string& line : log) {
            n += line.find("wait-timeout") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    os_child_process* child = nullptr;
    uint16_t port = 0;
    uint32_t sent_total = 0;
    std::vector<std::string> log;

private:
    bool read(std::string* line)
    {
        char buffer[512];
        if (child == nullptr || os_child_read_line(child, buffer, sizeof(buffer), LINE_LIMIT_MS) != 1) {
            return false;
        }
        *line = buffer;
        return true;
    }
};

// Runs one pass on both nodes at once; each waits for what the other sent
// before. False when a node stopped answering.
bool lockstep(node_process& a, node_process& b, pass_report* ra, pass_report* rb)
{
    const uint32_t to_a = b.sent_total;
    const uint32_t to_b = a.sent_total;
    return a.send("tick " + std::to_string(to_a)) && b.send("tick " + std::to_string(to_b)) && a.finish_tick(ra) &&
           b.finish_tick(rb);
}

std::string dump(const node_process& n)
{
    std::string text;
    for (const std::string& line : n.log) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> impaired(uint32_t seed)
{
    return {"--drop", "20", "--duplicate", "5", "--delay", "50-150", "--seed", std::to_string(seed)};
}

// The arguments, followed by the impairment of the seed when asked.
std::vector<std::string> on_link(std::vector<std::string> args, bool impair, uint32_t seed)
{
    if (impair) {
        for (const std::string& arg : impaired(seed)) {
            args.push_back(arg);
        }
    }
    return args;
}

struct join_outcome {
    uint32_t joined_pass = 0;  // 0: never
    bool never_backwards = true;
    // |B's game clock - A's| at each pass from 1 s after the join on.
    std::vector<uint32_t> gaps;

    uint32_t worst() const
    {
        uint32_t w = 0;
        for (const uint32_t g : gaps) {
            w = g > w ? g : w;
        }
        return w;
    }
    double share_within(uint32_t bound) const
    {
        uint32_t n = 0;
        for (const uint32_t g : gaps) {
            n += g <= bound ? 1 : 0;
        }
        return gaps.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(gaps.size());
    }
};

// How far behind the host a client's clock may run: the host's clock message
// waits in its reliable queue for the connection's next datagram (at most
// 100 ms apart, the floor being 10 a second), travels, and is taken in the
// next pass; the client then runs at the same step. A lost message comes
// again after the resend time (500 ms).
constexpr uint32_t SEND_INTERVAL_MAX_MS = 100;
constexpr uint32_t RESEND_MS = 500;

// Joins B to A by address and runs `passes` passes, recording from 1 s
// after the join how far B's game clock is from A's at the same pass.
join_outcome join_and_run(node_process& a, node_process& b, uint32_t passes, uint32_t join_limit)
{
    join_outcome out;
    EXPECT_TRUE(b.send("join 127.0.0.1 " + std::to_string(a.port)));
    uint32_t last_b = 0;
    for (uint32_t pass = 1; pass <= passes; ++pass) {
        pass_report ra;
        pass_report rb;
        if (!lockstep(a, b, &ra, &rb)) {
            ADD_FAILURE() << "a node stopped answering at pass " << pass;
            return out;
        }
        if (out.joined_pass == 0 && rb.has("joined")) {
            out.joined_pass = pass;
        }
        if (out.joined_pass == 0) {
            if (pass > join_limit) {
                ADD_FAILURE() << "no join within " << join_limit << " passes";
                return out;
            }
            continue;
        }
        if (rb.game < last_b) {
            out.never_backwards = false;
        }
        last_b = rb.game;
        // After the first blend window (1 s) the clocks agree.
        if (pass > out.joined_pass + 100) {
            out.gaps.push_back(ra.game > rb.game ? ra.game - rb.game : rb.game - ra.game);
        }
        if (pass == passes) {
            EXPECT_EQ(ra.members, 2);
            EXPECT_EQ(rb.members, 2);
            EXPECT_EQ(ra.local, 0u);
            EXPECT_EQ(ra.host, 0u);
            EXPECT_EQ(rb.local, 1u);
            EXPECT_EQ(rb.host, 0u);
            EXPECT_EQ(ra.leader, 0u);
            EXPECT_EQ(rb.leader, 0u);
        }
    }
    return out;
}

TEST(multi_coop_node, join_by_address_agrees_on_members_leader_and_clock)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(a.start({"--host"}));
    ASSERT_TRUE(b.start({}));
    const join_outcome out = join_and_run(a, b, 400, 50);
    EXPECT_NE(out.joined_pass, 0u) << dump(b);
    EXPECT_LE(out.worst(), SEND_INTERVAL_MAX_MS + 2 * PASS_MS);
    EXPECT_TRUE(out.never_backwards);
    EXPECT_EQ(a.stop(), 0) << dump(a);
    EXPECT_EQ(b.stop(), 0) << dump(b);
}

TEST(multi_coop_node, join_completes_over_a_lossy_reordering_link)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(a.start([] {
        std::vector<std::string> args = impaired(11);
        args.push_back("--host");
        return args;
    }()));
    ASSERT_TRUE(b.start(impaired(29)));
    // Within the 30 s answer timer. The clocks then agree within the
    // injected delay, the wait for a datagram and two passes, except while
    // a lost clock message waits for its resend (at most two in a row here).
    const join_outcome out = join_and_run(a, b, 3600, 3000);
    EXPECT_NE(out.joined_pass, 0u) << dump(b);
    const uint32_t bound = 150 + SEND_INTERVAL_MAX_MS + 2 * PASS_MS;
    EXPECT_GE(out.share_within(bound), 0.6);
    EXPECT_LE(out.worst(), 2 * RESEND_MS + bound);
    EXPECT_TRUE(out.never_backwards);
    EXPECT_EQ(a.stop(), 0) << dump(a);
    EXPECT_EQ(b.stop(), 0) << dump(b);
}

// Runs A alone (its peer gone) until `done` holds or `limit` passes ran;
// the pass at which it held, 0 when never.
template <class check>
uint32_t run_alone(node_process& a, uint32_t limit, check&& done, std::vector<pass_report>* reports = nullptr)
{
    for (uint32_t pass = 1; pass <= limit; ++pass) {
        pass_report r;
        if (!a.tick(0, &r)) {
            return 0;
        }
        if (reports != nullptr) {
            reports->push_back(r);
        }
        if (done(r)) {
            return pass;
        }
    }
    return 0;
}

// Lockstep of A with a peer that came later: A has been told of `a_base`
// datagrams from earlier peers, and the peer waits only for what A sent
// since `b_base`.
bool lockstep_late(node_process& a, node_process& b, uint32_t a_base, uint32_t b_base, pass_report* ra, pass_report* rb)
{
    return a.send("tick " + std::to_string(a_base + b.sent_total)) &&
           b.send("tick " + std::to_string(a.sent_total - b_base)) && a.finish_tick(ra) && b.finish_tick(rb);
}

// Joins a fresh peer; the member index it got (255: none within 100 passes).
uint32_t join_fresh(node_process& a, node_process& b, uint32_t a_base, uint32_t b_base)
{
    EXPECT_TRUE(b.send("join 127.0.0.1 " + std::to_string(a.port)));
    for (uint32_t pass = 1; pass <= 100; ++pass) {
        pass_report ra;
        pass_report rb;
        if (!lockstep_late(a, b, a_base, b_base, &ra, &rb)) {
            return 0;
        }
        if (rb.has("joined")) {
            return rb.local;
        }
    }
    return 255;
}

TEST(multi_coop_node, leave_time_out_and_join_again)
{
    node_process a;
    ASSERT_TRUE(a.start({"--host"}));
    uint32_t base = 0;  // datagrams A has been told about from earlier peers
    {
        node_process b;
        ASSERT_TRUE(b.start({}));
        const uint32_t b_base = a.sent_total;
        ASSERT_EQ(join_fresh(a, b, base, b_base), 1u) << dump(b);
        // B says it leaves: A removes it in the pass that receives it.
        ASSERT_TRUE(b.send("leave"));
        pass_report ra;
        pass_report rb;
        ASSERT_TRUE(b.tick(a.sent_total - b_base, &rb));
        ASSERT_TRUE(a.tick(base + b.sent_total, &ra));
        EXPECT_TRUE(ra.has("member -1")) << dump(a);
        EXPECT_EQ(ra.members, 1);
        base += b.sent_total;
        b.stop();
    }
    {
        node_process b;
        ASSERT_TRUE(b.start({}));
        ASSERT_EQ(join_fresh(a, b, base, a.sent_total), 1u) << dump(b);
        base += b.sent_total;
        b.kill();
    }
    // Silent from 5 s on, reported every pass, removed at 10 s.
    std::vector<pass_report> reports;
    const uint32_t removed = run_alone(
        a, 1200, [](const pass_report& r) { return r.has("member -1"); }, &reports);
    ASSERT_NE(removed, 0u) << dump(a);
    uint32_t first_silent = 0;
    uint32_t silent_passes = 0;
    for (uint32_t i = 0; i < reports.size(); ++i) {
        if (reports[i].has("silent 1")) {
            first_silent = first_silent == 0 ? i + 1 : first_silent;
            ++silent_passes;
        }
    }
    // The last datagram of the killed node may have come a pass or two
    // before it was killed.
    // The killed node's last datagram came up to a send interval before.
    EXPECT_GE(first_silent, 490u);
    EXPECT_LE(first_silent, 502u);
    EXPECT_EQ(silent_passes, removed - first_silent);
    EXPECT_GE(removed, 990u);
    EXPECT_LE(removed, 1002u);
    EXPECT_EQ(reports.back().members, 1);
    // The session stays open: a new member takes index 1 again.
    node_process c;
    ASSERT_TRUE(c.start({}));
    EXPECT_EQ(join_fresh(a, c, base, a.sent_total), 1u) << dump(c);
    EXPECT_EQ(c.stop(), 0);
    EXPECT_EQ(a.stop(), 0);
}

TEST(multi_coop_node, finds_the_host_by_lan_discovery_and_joins_it)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(a.start({"--host"}));
    ASSERT_TRUE(b.start({"--discover"}));
    // 255.255.255.255 does not reach the loopback interface: each node's
    // broadcasts go to the other one.
    ASSERT_TRUE(a.send("broadcast 127.0.0.1 " + std::to_string(b.port)));
    ASSERT_TRUE(b.send("broadcast 127.0.0.1 " + std::to_string(a.port)));
    bool found = false;
    bool joined = false;
    pass_report ra;
    pass_report rb;
    for (uint32_t pass = 1; pass <= 300 && !joined; ++pass) {
        ASSERT_TRUE(lockstep(a, b, &ra, &rb));
        found = found || rb.has("found entry=0");
        joined = rb.has("joined");
    }
    EXPECT_TRUE(found) << dump(b);
    EXPECT_TRUE(joined) << dump(b);
    EXPECT_EQ(rb.local, 1u);
    EXPECT_EQ(a.stop(), 0) << dump(a);
    EXPECT_EQ(b.stop(), 0) << dump(b);
}

// The baselines a node logged (--log-baselines): (net id, baseline id,
// time) -> the checksums of the state buffers seen under that name.
using baseline_key = std::tuple<unsigned, unsigned, unsigned>;
std::map<baseline_key, std::set<unsigned>> logged_baselines(const node_process& n, const char* kind)
{
    std::map<baseline_key, std::set<unsigned>> out;
    for (const std::string& line : n.log) {
        char word[16] = {};
        unsigned net = 0;
        unsigned id = 0;
        unsigned time = 0;
        unsigned sum = 0;
        if (std::sscanf(line.c_str(), "%*u bl %15s %u %u %u %x", word, &net, &id, &time, &sum) == 5 &&
            std::strcmp(word, kind) == 0) {
            out[{net, id, time}].insert(sum);
        }
    }
    return out;
}

// A hosts 100 test bodies on scripted paths; B joins. Every body reaches B
// through dc_create, then dc_updates flow against acknowledged baselines,
// and every baseline B stores equals, byte for byte, the one A rebuilt when
// it wrote the update, on a clean link and under loss, duplicates and
// reordering.
TEST(multi_coop_node, replicated_baselines_match_the_senders_byte_for_byte)
{
    struct row {
        const char* link;
        bool impaired;
        uint32_t passes;
    };
    for (const row& r : {row{"clean", false, 1000}, row{"impaired", true, 3000}}) {
        node_process a;
        node_process b;
        ASSERT_TRUE(a.start(on_link({"--host", "--bodies", "100", "--log-baselines"}, r.impaired, 41)));
        ASSERT_TRUE(b.start(on_link({"--log-baselines"}, r.impaired, 43)));
        const join_outcome out = join_and_run(a, b, r.passes, r.passes / 2);
        ASSERT_NE(out.joined_pass, 0u) << r.link << dump(b);
        // B forgets what it received: the next updates name bases it lacks,
        // it asks again with dc_dirty, and A starts over from the default
        // state.
        ASSERT_TRUE(b.send("drop-baselines"));
        bool asked = false;
        for (uint32_t pass = 0; pass < 300; ++pass) {
            pass_report ra;
            pass_report rb;
            ASSERT_TRUE(lockstep(a, b, &ra, &rb));
            asked = asked || rb.has("dirty-replies");
        }
        EXPECT_TRUE(asked) << r.link;
        bool all_there = false;
        for (const std::string& line : b.log) {
            all_there = all_there || line.find(" replicas 100") != std::string::npos;
        }
        EXPECT_TRUE(all_there) << r.link;
        const auto sent = logged_baselines(a, "sent");
        const auto stored = logged_baselines(b, "stored");
        EXPECT_GT(stored.size(), 1000u) << r.link;
        uint32_t differing = 0;
        for (const auto& [key, sums] : stored) {
            const auto found = sent.find(key);
            differing += found == sent.end() || found->second != sums ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << r.link;
        // The 100-byte block A owns follows on B, its callback once per
        // change (the last change may still be on its way).
        unsigned sets = 0;
        unsigned last_set = 0;
        unsigned changes = 0;
        unsigned last_seen = 0;
        for (const std::string& line : a.log) {
            sets += std::sscanf(line.c_str(), "%*u global set %u", &last_set) == 1 ? 1 : 0;
        }
        for (const std::string& line : b.log) {
            unsigned n = 0;
            if (std::sscanf(line.c_str(), "%*u global changed %u first=%u", &n, &last_seen) == 2) {
                EXPECT_EQ(n, ++changes);
            }
        }
        EXPECT_GE(sets, 5u) << r.link;
        EXPECT_GE(changes + 1, sets) << r.link << dump(b);
        EXPECT_LE(changes, sets + 1) << r.link;
        EXPECT_LE(last_set - last_seen, 1u) << r.link;
        EXPECT_EQ(a.stop(), 0) << r.link;
        EXPECT_EQ(b.stop(), 0) << r.link;
        // A block that did not change since a connection's last copy sends
        // nothing: one update per change, besides the first announcement.
        unsigned messages = 0;
        unsigned unchanged = 0;
        for (const std::string& line : a.log) {
            std::sscanf(line.c_str(), "%*u global sent=%u unchanged=%u", &messages, &unchanged);
        }
        EXPECT_LE(messages, sets + 1) << r.link;
        EXPECT_GE(messages, sets) << r.link;
        EXPECT_GT(unchanged, sets) << r.link;
    }
}

// Runs up to `passes` lockstep passes; true as soon as the watched node
// printed a line starting with `what`.
bool run_until(node_process& a, node_process& b, uint32_t passes, const node_process& watched, const std::string& what)
{
    for (uint32_t pass = 0; pass < passes; ++pass) {
        pass_report ra;
        pass_report rb;
        if (!lockstep(a, b, &ra, &rb)) {
            return false;
        }
        if ((&watched == &a ? ra : rb).has(what)) {
            return true;
        }
    }
    return false;
}

bool logged(const node_process& n, const std::string& what)
{
    for (const std::string& line : n.log) {
        if (line.find(what) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A hosting the number of bodies and B replicating them, run until B joined.
bool replicating_pair(node_process& a, node_process& b, const char* bodies)
{
    return a.start({"--host", "--bodies", bodies}) && b.start({"--replicate"}) &&
           join_and_run(a, b, 300, 100).joined_pass != 0;
}

// Kills B and runs A alone until it has removed B.
bool kill_joiner(node_process& a, node_process& b)
{
    b.kill();
    return run_alone(a, 1200, [](const pass_report& r) { return r.has("member -1"); }) != 0;
}

// B asks for a body and gets it (epoch 1), gives it back (epoch 2), takes
// another and dies: A takes that one back with the epoch advanced by 8.
TEST(multi_coop_node, control_moves_between_nodes_and_returns_from_a_departed_one)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(replicating_pair(a, b, "10")) << dump(b);
    ASSERT_TRUE(logged(b, " replicas 10")) << dump(b);

    ASSERT_TRUE(b.send("request 3"));
    EXPECT_TRUE(run_until(a, b, 100, b, "request key=3 granted=1")) << dump(b);
    run_until(a, b, 20, a, "-");
    EXPECT_TRUE(logged(a, "control key=3 net=3 controller=1 epoch=1")) << dump(a);
    EXPECT_TRUE(logged(b, "control key=3 net=3 controller=1 epoch=1")) << dump(b);

    ASSERT_TRUE(b.send("give 3"));
    run_until(a, b, 50, a, "-");
    EXPECT_TRUE(logged(a, "control key=3 net=3 controller=0 epoch=2")) << dump(a);
    EXPECT_TRUE(logged(b, "control key=3 net=3 controller=0 epoch=2")) << dump(b);

    ASSERT_TRUE(b.send("request 4"));
    EXPECT_TRUE(run_until(a, b, 100, b, "request key=4 granted=1")) << dump(b);
    EXPECT_TRUE(kill_joiner(a, b)) << dump(a);
    EXPECT_TRUE(logged(a, "control key=4 net=4 controller=0 epoch=9")) << "taken back with epoch + 8\n" << dump(a);
    EXPECT_EQ(a.stop(), 0);
}

// Bodies A creates while it holds back announcements (as a load does) stay
// unknown to B until the hold ends, then arrive.
TEST(multi_coop_node, bodies_made_while_suspended_are_announced_when_it_ends)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(replicating_pair(a, b, "10")) << dump(b);
    ASSERT_TRUE(logged(b, " replicas 10")) << dump(b);
    ASSERT_TRUE(a.send("suspend"));
    ASSERT_TRUE(a.send("spawn 30"));
    EXPECT_FALSE(run_until(a, b, 100, b, "replicas 11")) << "announced while suspended\n" << dump(b);
    EXPECT_TRUE(logged(a, "spawn key=30 ok=1")) << dump(a);
    ASSERT_TRUE(a.send("resume"));
    EXPECT_TRUE(run_until(a, b, 100, b, "replicas 11")) << dump(b);
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

// The datagram that carries A's dc_create is lost, and A removes the body
// before the create is sent again: B records the detach as a tombstone, the
// resent create meets it, and B never makes the body.
TEST(multi_coop_node, a_detach_that_overtakes_its_create_leaves_a_tombstone_and_no_body)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(replicating_pair(a, b, "5")) << dump(b);
    ASSERT_TRUE(logged(b, " replicas 5")) << dump(b);
    ASSERT_TRUE(a.send("drop-next 1"));
    ASSERT_TRUE(a.send("spawn 50"));
    ASSERT_TRUE(run_until(a, b, 20, a, "link dropped 1")) << dump(a);
    ASSERT_TRUE(a.send("remove 50"));
    EXPECT_TRUE(run_until(a, b, 50, b, "delayed 1")) << "the detach waits as a tombstone\n" << dump(b);
    EXPECT_TRUE(run_until(a, b, 200, b, "delayed 0")) << "the resent create ends it\n" << dump(b);
    run_until(a, b, 20, b, "-");
    EXPECT_TRUE(logged(a, "remove key=50 ok=1")) << dump(a);
    EXPECT_FALSE(logged(b, "replicas 6")) << dump(b);
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

// A body B created carries a net id of B's range (B's index in the top four
// bits). When B dies, A takes the body (epoch + 8) and gives it a net id of
// its own range.
TEST(multi_coop_node, a_departed_members_bodies_are_renumbered_into_the_hosts_range)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(replicating_pair(a, b, "5")) << dump(b);
    ASSERT_TRUE(b.send("spawn 40"));
    EXPECT_TRUE(run_until(a, b, 100, a, "replicas 1")) << dump(a);
    EXPECT_TRUE(logged(b, "spawn key=40 ok=1")) << dump(b);
    EXPECT_TRUE(kill_joiner(a, b)) << dump(a);
    unsigned net = 0;
    unsigned epoch = 0;
    bool taken = false;
    for (const std::string& line : a.log) {
        taken =
            taken || std::sscanf(line.c_str(), "%*u control key=40 net=%u controller=0 epoch=%u", &net, &epoch) == 2;
    }
    ASSERT_TRUE(taken) << dump(a);
    EXPECT_EQ(net >> 12, 0u) << "net id " << net << " is not of the host's range";
    EXPECT_NE(net, 0u);
    EXPECT_EQ(epoch, 8u);
    EXPECT_EQ(a.stop(), 0);
}

// A owns two blocks; B receives "scene_clock" and only holds "scene_flags".
// A withdraws "scene_clock": B keeps its contents and registration, and
// later changes no longer reach it. A ends global sync: B frees the block
// nobody receives and keeps the other.
TEST(multi_coop_node, a_withdrawn_block_stays_and_an_ended_owner_frees_what_nobody_receives)
{
    node_process a;
    node_process b;
    ASSERT_TRUE(replicating_pair(a, b, "2")) << dump(b);
    // The changes B saw, and the first byte of the last one.
    const auto changes = [&b](unsigned* last_first) {
        unsigned n = 0;
        for (const std::string& line : b.log) {
            n += std::sscanf(line.c_str(), "%*u global changed %*u first=%u", last_first) == 1 ? 1 : 0;
        }
        return n;
    };
    const auto show = [&]() { return b.send("global-show") && run_until(a, b, 5, b, "global-block name=scene_flags"); };
    ASSERT_TRUE(show());
    EXPECT_TRUE(logged(b, "global-block name=scene_clock present=1 owner=0 receiver=1")) << dump(b);
    EXPECT_TRUE(logged(b, "global-block name=scene_flags present=1 owner=0 receiver=0")) << dump(b);

    ASSERT_TRUE(a.send("global-withdraw"));
    unsigned first = 0;
    const unsigned before = changes(&first);
    run_until(a, b, 250, b, "-");
    EXPECT_LE(changes(&first), before + 1) << "changes after the withdrawal\n" << dump(b);
    ASSERT_TRUE(show());
    EXPECT_TRUE(
        logged(b, "global-block name=scene_clock present=1 owner=255 receiver=1 first=" + std::to_string(first)))
        << dump(b);

    ASSERT_TRUE(a.send("global-stop"));
    run_until(a, b, 20, b, "-");
    b.log.clear();
    ASSERT_TRUE(show());
    EXPECT_TRUE(logged(b, "global-block name=scene_flags present=0")) << dump(b);
    EXPECT_TRUE(logged(b, "global-block name=scene_clock present=1 owner=255 receiver=1")) << dump(b);
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

// One pose line of a watched body: the pass it was printed in, its time and
// position, orientation, linear and angular velocity; a stored baseline also
// says which of those blocks it knows.
struct watched_pose {
    unsigned pass = 0;
    unsigned time = 0;
    float v[13] = {};
    unsigned mask = 0xF;
};

// The pose's blocks: first value, value count and mask bit.
struct pose_block {
    int first;
    int count;
    unsigned bit;
};
constexpr pose_block POSE_BLOCKS[] = {{0, 3, 0x1}, {3, 4, 0x2}, {7, 3, 0x4}, {10, 3, 0x8}};

std::vector<watched_pose> watched(const node_process& n, const char* kind)
{
    std::vector<watched_pose> out;
    for (const std::string& line : n.log) {
        watched_pose p;
        char word[16] = {};
        float* const v = p.v;
        if (std::sscanf(line.c_str(), "%u watch %15s %u %g %g %g %g %g %g %g %g %g %g %g %g %g %x", &p.pass, word,
                        &p.time, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                        &v[12], &p.mask) >= 16 &&
            std::strcmp(word, kind) == 0) {
            out.push_back(p);
        }
    }
    return out;
}

// The pose between two baselines, computed here from first principles:
// positions and velocities straight, the orientation along the shorter arc.
// A block only one of them knows is that one's; the result's mask says
// which blocks are known at all.
watched_pose between(const watched_pose& a, const watched_pose& b, double f)
{
    watched_pose out = a;
    out.mask = a.mask | b.mask;
    for (const int i : {0, 1, 2, 7, 8, 9, 10, 11, 12}) {
        out.v[i] = static_cast<float>(a.v[i] + (b.v[i] - a.v[i]) * f);
    }
    double dot = 0.0;
    for (int i = 3; i < 7; ++i) {
        dot += static_cast<double>(a.v[i]) * b.v[i];
    }
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    const double c = std::min(1.0, std::fabs(dot));
    double wa = 1.0 - f;
    double wb = f;
    if (1.0 - c > 1e-7) {
        const double theta = std::acos(c);
        wa = std::sin((1.0 - f) * theta) / std::sin(theta);
        wb = std::sin(f * theta) / std::sin(theta);
    }
    for (int i = 3; i < 7; ++i) {
        out.v[i] = static_cast<float>(wa * a.v[i] + wb * sign * b.v[i]);
    }
    for (const pose_block& block : POSE_BLOCKS) {
        const watched_pose* const only = (a.mask & block.bit) == 0 ? &b : (b.mask & block.bit) == 0 ? &a : nullptr;
        for (int i = block.first; only != nullptr && i < block.first + block.count; ++i) {
            out.v[i] = only->v[i];
        }
    }
    return out;
}

// Every baseline A sends lies within the ladders' bounds of the body's true
// state at its time (position and velocities by length, the orientation by
// angle); the largest error of each block is given back.
dc_test_body_bounds worst_rebuild_errors(const node_process& a)
{
    const std::vector<watched_pose> sent = watched(a, "sent");
    const std::vector<watched_pose> truth = watched(a, "true");
    dc_test_body_bounds worst{};
    EXPECT_EQ(sent.size(), truth.size());
    for (size_t i = 0; i < sent.size() && i < truth.size(); ++i) {
        const float* const r = sent[i].v;
        const float* const t = truth[i].v;
        const auto length = [&](int first) {
            return std::sqrt((r[first] - t[first]) * (r[first] - t[first]) +
                             (r[first + 1] - t[first + 1]) * (r[first + 1] - t[first + 1]) +
                             (r[first + 2] - t[first + 2]) * (r[first + 2] - t[first + 2]));
        };
        const double dot = std::fabs(static_cast<double>(r[3]) * t[3] + static_cast<double>(r[4]) * t[4] +
                                     static_cast<double>(r[5]) * t[5] + static_cast<double>(r[6]) * t[6]);
        worst.position = std::max(worst.position, length(0));
        worst.orientation = std::max(worst.orientation, static_cast<float>(2.0 * std::acos(std::min(1.0, dot))));
        worst.linear = std::max(worst.linear, length(7));
        worst.angular = std::max(worst.angular, length(10));
    }
    return worst;
}

// A hosts 20 bodies and B watches one of them, on a clean link and under
// loss, duplicates and reordering. What A sends lies within the ladders'
// bounds of the truth. B shows each body 150 ms in the past: at every pass
// the watched body's state equals the interpolation of the two baselines
// (received by then) around that time, or the older one when no newer has
// come yet. The first baseline may not know the orientation (the scene
// starts at the default one, so it is not sent): the newer one's is shown
// until both know it.
TEST(multi_coop_node, the_copy_shows_the_interpolation_of_the_received_baselines)
{
    struct row {
        const char* link;
        bool impaired;
        uint32_t passes;
    };
    const dc_test_body_bounds bound = dc_test_body_error_bounds();
    for (const row& r : {row{"clean", false, 800}, row{"impaired", true, 2400}}) {
        node_process a;
        node_process b;
        ASSERT_TRUE(a.start(on_link({"--host", "--bodies", "20", "--watch", "2"}, r.impaired, 47)));
        ASSERT_TRUE(b.start(on_link({"--replicate", "--watch", "2"}, r.impaired, 53)));
        ASSERT_NE(join_and_run(a, b, r.passes, r.passes / 2).joined_pass, 0u) << r.link << dump(b);
        // On the clean link every changed field fits each update; under
        // loss the unacknowledged records grow and a field may wait for room
        // (the rebuild keeps its base meanwhile), so there the bound holds
        // only for what was sent, which the interpolation check covers on B.
        if (!r.impaired) {
            const dc_test_body_bounds rebuilt = worst_rebuild_errors(a);
            EXPECT_GT(watched(a, "sent").size(), 20u);
            EXPECT_LE(rebuilt.position, bound.position);
            EXPECT_LE(rebuilt.orientation, bound.orientation);
            EXPECT_LE(rebuilt.linear, bound.linear);
            EXPECT_LE(rebuilt.angular, bound.angular);
        }
        const std::vector<watched_pose> stored = watched(b, "stored");
        const std::vector<watched_pose> shown = watched(b, "shown");
        ASSERT_GT(stored.size(), 20u) << r.link << dump(b);
        uint32_t checked = 0;
        double worst_position = 0.0;
        double worst_orientation = 0.0;
        std::string worst_case;
        for (const watched_pose& p : shown) {
            const watched_pose* older = nullptr;
            const watched_pose* newer = nullptr;
            for (const watched_pose& s : stored) {
                if (s.pass > p.pass) {
                    break;
                }
                if (static_cast<int32_t>(s.time - p.time) <= 0) {
                    older = older == nullptr || static_cast<int32_t>(s.time - older->time) >= 0 ? &s : older;
                } else {
                    newer = newer == nullptr || static_cast<int32_t>(s.time - newer->time) < 0 ? &s : newer;
                }
            }
            if (older == nullptr) {
                continue;  // nothing to show yet
            }
            const watched_pose expected =
                newer == nullptr ? *older
                                 : between(*older, *newer,
                                           static_cast<double>(static_cast<float>(p.time - older->time) /
                                                               static_cast<float>(newer->time - older->time)));
            double same = 0.0;
            double flipped = 0.0;
            for (const pose_block& block : POSE_BLOCKS) {
                for (int i = block.first; (expected.mask & block.bit) != 0 && i < block.first + block.count; ++i) {
                    if (block.count == 4) {
                        same = std::max(same, static_cast<double>(std::fabs(p.v[i] - expected.v[i])));
                        flipped = std::max(flipped, static_cast<double>(std::fabs(p.v[i] + expected.v[i])));
                    } else {
                        const double scale = std::max(1.0, static_cast<double>(std::fabs(expected.v[i])));
                        worst_position = std::max(worst_position, std::fabs(p.v[i] - expected.v[i]) / scale);
                    }
                }
            }
            if (std::min(same, flipped) > worst_orientation) {
                worst_orientation = std::min(same, flipped);
                worst_case = "shown at pass " + std::to_string(p.pass) + ", time " + std::to_string(p.time) +
                             ", older baseline at " + std::to_string(older->time) + " (mask " +
                             std::to_string(older->mask) + ")" +
                             (newer != nullptr ? ", newer at " + std::to_string(newer->time) + " (mask " +
                                                     std::to_string(newer->mask) + ")"
                                               : std::string());
            }
            ++checked;
        }
        EXPECT_GT(checked, 300u) << r.link;
        EXPECT_LE(worst_position, 1e-5) << r.link << ": positions and velocities, relative";
        EXPECT_LE(worst_orientation, 1e-4) << r.link << ": quaternion components, worst " << worst_case;
        EXPECT_EQ(a.stop(), 0);
        EXPECT_EQ(b.stop(), 0);
    }
}

// The text after `prefix` in the first event that starts with it.
std::string event_value(const node_process& n, const std::string& prefix)
{
    for (const std::string& line : n.log) {
        const size_t at = line.find(prefix);
        if (at != std::string::npos) {
            const size_t end = line.find(' ', at + prefix.size());
            return line.substr(at + prefix.size(),
                               end == std::string::npos ? std::string::npos : end - at - prefix.size());
        }
    }
    return {};
}

// Runs lockstep passes until `done` holds (at most `limit`).
template <class check>
bool run_until(node_process& a, node_process& b, uint32_t limit, check done)
{
    pass_report ra;
    pass_report rb;
    for (uint32_t pass = 0; pass < limit; ++pass) {
        if (!lockstep(a, b, &ra, &rb)) {
            return false;
        }
        if (done(ra, rb)) {
            return true;
        }
    }
    return false;
}

TEST(multi_coop_node, two_nodes_meet_through_the_local_online_layer)
{
    online_local_test::temp_folder folder;
    node_process a;
    node_process b;
    // The passwords reach the nodes only through their environment.
    setenv("AUTH_PASSWORD", "pw-of-a-31337", 1);
    ASSERT_TRUE(a.start({"--online-dir", folder.path, "--login", "a", "--host"}));
    setenv("AUTH_PASSWORD", "pw-of-b-31337", 1);
    ASSERT_TRUE(b.start({"--online-dir", folder.path, "--login", "b"}));
    unsetenv("AUTH_PASSWORD");
    // B searches once A's session is there.
    EXPECT_TRUE(run_until(a, b, 100, [](const pass_report& r, const pass_report&) { return r.has("hosted"); }))
        << dump(a);
    ASSERT_TRUE(b.send("search"));

    EXPECT_TRUE(run_until(a, b, 300, [](const pass_report&, const pass_report& rb) { return rb.has("joined"); }))
        << dump(a) << dump(b);
    const std::string a_id = event_value(a, "logged-in id=");
    const std::string b_id = event_value(b, "logged-in id=");
    EXPECT_EQ(a_id.size(), 32u);
    EXPECT_EQ(event_value(a, "hosted session=").size(), 32u);
    EXPECT_EQ(event_value(b, "candidate host="), a_id);
    const std::filesystem::path record = std::filesystem::path(folder.path) / "sessions" / a_id / "LocalEpicSession";
    EXPECT_TRUE(std::filesystem::exists(record));
    pass_report ra;
    pass_report rb;
    ASSERT_TRUE(lockstep(a, b, &ra, &rb));
    EXPECT_EQ(ra.members, 2);
    EXPECT_EQ(rb.members, 2);
    EXPECT_EQ(ra.leader, rb.leader);

    // B leaves; A keeps its session.
    ASSERT_TRUE(b.send("leave"));
    EXPECT_TRUE(run_until(a, b, 300, [](const pass_report& r, const pass_report&) { return r.members == 1; }))
        << dump(a);
    EXPECT_TRUE(std::filesystem::exists(record));
    ASSERT_TRUE(b.send("end"));

    // A invites B: B sees the invitation from "friend", accepts and joins.
    ASSERT_TRUE(a.send("invite " + b_id));
    EXPECT_TRUE(run_until(a, b, 100, [](const pass_report&, const pass_report& r) { return r.has("invite-received"); }))
        << dump(a) << dump(b);
    EXPECT_EQ(event_value(b, "invite-received text="), "friend");
    ASSERT_TRUE(b.send("accept"));
    EXPECT_TRUE(run_until(a, b, 300, [](const pass_report&, const pass_report& r) { return r.has("joined"); }))
        << dump(b);
    EXPECT_EQ(event_value(b, "accepted from-invitation="), "1");

    EXPECT_EQ(b.stop(), 0) << dump(b);
    EXPECT_EQ(a.stop(), 0) << dump(a);
    // A ended: its online session is gone. No password is in any log or in
    // any file of the folder.
    EXPECT_FALSE(std::filesystem::exists(record));
    for (const node_process* n : {&a, &b}) {
        EXPECT_EQ(dump(*n).find("31337"), std::string::npos);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text.find("31337"), std::string::npos) << entry.path();
        }
    }
}

}  // namespace
