#include "platform/os/os.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(os_threads, create_join_and_name_cut_to_kernel_limit)
{
    struct ctx {
        std::atomic<int> ran{0};
        char name[32]{};
    } c;
    os_thread* t = os_thread_create(
        [](void* p) {
            auto* shared = static_cast<ctx*>(p);
            pthread_getname_np(pthread_self(), shared->name, sizeof shared->name);
            shared->ran = 1;
        },
        &c, 256 * 1024, "a_thread_name_longer_than_fifteen", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_EQ(c.ran.load(), 1);
    EXPECT_STREQ(c.name, "a_thread_name_l");
}

TEST(os_threads, core_beyond_the_machine_folds_instead_of_failing)
{
    std::atomic<int> ran{0};
    os_thread* t = os_thread_create([](void* p) { static_cast<std::atomic<int>*>(p)->store(1); }, &ran, 0, "fold",
                                    static_cast<int32_t>(os_cpu_count()) + 5);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_EQ(ran.load(), 1);
}

TEST(os_threads, detach_at_once_leaves_the_new_thread_its_start_values)
{
    // The creator may let go before the thread has started; the thread must
    // still see its entry, argument and name (TSan reports the race if not).
    os_event done(true, false);
    for (int i = 0; i < 16; ++i) {
        done.reset();
        os_thread* t = os_thread_create([](void* p) { static_cast<os_event*>(p)->set(); }, &done, 0, "detached");
        ASSERT_NE(t, nullptr);
        os_thread_detach(t);
        EXPECT_TRUE(done.wait(5000));
    }
}

TEST(os_events, auto_reset_releases_one_waiter_manual_reset_stays_set)
{
    os_event autoe(false, false);
    EXPECT_FALSE(autoe.wait(0));
    autoe.set();
    EXPECT_TRUE(autoe.wait(0));
    EXPECT_FALSE(autoe.wait(0));

    os_event manual(true, true);
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(0));
}

TEST(os_events, wakes_a_thread_waiting_on_it)
{
    os_event ev(false, false);
    std::atomic<bool> woke{false};
    struct ctx {
        os_event* ev;
        std::atomic<bool>* woke;
    } c{&ev, &woke};
    os_thread* t = os_thread_create(
        [](void* p) {
            auto* shared = static_cast<ctx*>(p);
            shared->ev->wait();
            shared->woke->store(true);
        },
        &c, 0, "waiter");
    ASSERT_NE(t, nullptr);
    ev.set();
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_TRUE(woke.load());
}

// The spin event: one set releases one wait (before or during it), a wait
// with nothing set times out, and a waiter that has gone to sleep past its
// look is woken by a later set, over many hand-overs both ways.
TEST(os_events, spin_event_hands_over_between_two_threads)
{
    os_spin_event quiet(10);
    EXPECT_FALSE(quiet.wait(0));
    EXPECT_FALSE(quiet.wait(5));
    quiet.set();
    EXPECT_TRUE(quiet.wait(5));
    EXPECT_FALSE(quiet.wait(0));
    quiet.set();
    quiet.reset();
    EXPECT_FALSE(quiet.wait(0));

    struct spin_ctx {
        os_spin_event ping{10};
        os_spin_event pong{10};
        std::atomic<int32_t> seen{0};
    } c;
    constexpr int32_t rounds = 200;
    os_thread* t = os_thread_create(
        [](void* p) {
            auto* shared = static_cast<spin_ctx*>(p);
            for (int32_t i = 0; i < rounds; ++i) {
                if (!shared->ping.wait(5000)) {
                    return;
                }
                shared->seen.fetch_add(1);
                shared->pong.set();
            }
        },
        &c, 0, "spin pong");
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < rounds; ++i) {
        if (i % 50 == 0) {
            os_sleep_ms(2);  // the other side is asleep by now, past its look
        }
        c.ping.set();
        if (!c.pong.wait(5000)) {
            ADD_FAILURE() << "no answer to hand-over " << i;
            break;
        }
    }
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_EQ(c.seen.load(), rounds);
}

TEST(os_locks, critical_section_is_reentrant)
{
    os_critical_section cs;
    cs.enter();
    EXPECT_TRUE(cs.try_enter());
    cs.leave();
    cs.leave();
}

// A condition waited for through an event: values handed between two
// threads both ways never lose a wake-up (a lost one would stall its round
// until the timeout); a condition that holds answers at once, and one that
// never does ends at the timeout.
TEST(os_locks, wait_until_hands_values_over_without_losing_a_wake_up)
{
    struct wait_ctx {
        os_critical_section section;
        os_event to_worker{false, false};
        os_event to_main{false, false};
        int32_t sent = 0;  // both guarded by `section`
        int32_t answered = 0;
    } c;
    constexpr int32_t rounds = 2000;
    os_thread* t = os_thread_create(
        [](void* p) {
            auto* s = static_cast<wait_ctx*>(p);
            for (int32_t i = 1; i <= rounds; ++i) {
                const os_critical_section_scope hold(s->section);
                if (!os_wait_until(
                        s->section, s->to_worker, [&] { return s->sent >= i; }, 5000)) {
                    return;
                }
                s->answered = i;
                s->to_main.set();
            }
        },
        &c, 0, "wait worker");
    ASSERT_NE(t, nullptr);
    for (int32_t i = 1; i <= rounds; ++i) {
        const os_critical_section_scope hold(c.section);
        c.sent = i;
        c.to_worker.set();
        if (!os_wait_until(
                c.section, c.to_main, [&] { return c.answered >= i; }, 5000)) {
            ADD_FAILURE() << "no answer to round " << i;
            break;
        }
    }
    EXPECT_TRUE(os_thread_join(t));
    EXPECT_EQ(c.answered, rounds);

    os_event never(false, false);
    const os_critical_section_scope hold(c.section);
    EXPECT_TRUE(os_wait_until(
        c.section, never, [] { return true; }, 0));
    const uint64_t start = os_perf_counter();
    EXPECT_FALSE(os_wait_until(
        c.section, never, [] { return false; }, 20));
    EXPECT_GE(os_perf_counter() - start, 20 * os_perf_frequency() / 1000);
}

TEST(os_counter, is_monotonic_at_ten_megahertz)
{
    EXPECT_EQ(os_perf_frequency(), 10'000'000u);
    const uint64_t a = os_perf_counter();
    os_sleep_ms(2);
    const uint64_t b = os_perf_counter();
    EXPECT_GE(b - a, 20'000u);  // at least 2 ms in 100 ns ticks
}

TEST(os_virtual_memory, reserve_commit_decommit_release)
{
    const size_t page = os_page_size();
    const size_t size = 1ull << 32;  // 4 GiB of address space costs nothing until used
    auto* base = static_cast<unsigned char*>(os_vm_reserve(size));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(os_vm_commit(base + page, 2 * page));
    std::memset(base + page, 0xAB, 2 * page);
    EXPECT_EQ(base[page + 5], 0xAB);
    ASSERT_TRUE(os_vm_decommit(base + page, 2 * page));
    ASSERT_TRUE(os_vm_commit(base + page, page));
    EXPECT_EQ(base[page + 5], 0);  // decommitted pages come back as zero
    EXPECT_TRUE(os_vm_release(base, size));
}

TEST(os_memory_status, reports_machine_and_process_figures)
{
    os_memory_info m{};
    ASSERT_TRUE(os_memory_status(&m));
    EXPECT_GT(m.total_physical, 0u);
    EXPECT_LE(m.available_physical, m.total_physical);
    EXPECT_GT(m.working_set, 0u);
    EXPECT_GT(m.private_bytes, 0u);
    EXPECT_GT(m.total_virtual, m.available_virtual);
    EXPECT_FALSE(os_memory_status(nullptr));
}

// Sets an environment variable for the scope of a test, restoring it after.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~scoped_env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string data_dir()
{
    char out[512];
    const int64_t length = os_user_data_dir(out, sizeof out);
    return length >= 0 && static_cast<size_t>(length) < sizeof out ? std::string(out) : std::string("?");
}

TEST(os_user_folders, data_folder_follows_xdg_only_when_absolute)
{
    const scoped_env home("HOME", "/home/tester");
    {
        const scoped_env xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(data_dir(), "/srv/data");
    }
    {
        const scoped_env xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(data_dir(), "/home/tester/.local/share");
    }
    {
        const scoped_env xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(data_dir(), "/home/tester/.local/share");
        EXPECT_EQ(os_user_data_dir(nullptr, 0), static_cast<int64_t>(std::strlen("/home/tester/.local/share")));
    }
}

TEST(os_user_folders, executable_path_is_this_program_and_a_short_buffer_is_left_alone)
{
    char path[4096];
    const int64_t length = os_executable_path(path, sizeof path);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    char small[4] = "abc";
    EXPECT_EQ(os_executable_path(small, sizeof small), length);
    EXPECT_STREQ(small, "abc");
}

class os_private_files : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("skyline_os_private_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static mode_t mode_of(const std::filesystem::path& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
};

TEST_F(os_private_files, folders_are_made_private_and_a_file_in_the_way_fails)
{
    const std::filesystem::path deep = root / "a" / "b";
    ASSERT_TRUE(os_make_private_folder(deep.c_str()));
    EXPECT_EQ(mode_of(root / "a"), 0700u);
    EXPECT_EQ(mode_of(deep), 0700u);
    EXPECT_TRUE(os_make_private_folder(deep.c_str()));  // already there

    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(os_make_private_folder((root / "file").c_str()));
}

TEST_F(os_private_files, temporary_then_rename_replaces_the_file_whole)
{
    const std::filesystem::path target = root / "saves" / "slot";
    ASSERT_EQ(os_file_write_private(target.c_str(), "old bytes", 9, true), 1);

    char temporary[512];
    ASSERT_TRUE(os_file_write_temporary(target.c_str(), "new", 3, temporary, sizeof temporary));
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), target.parent_path());
    EXPECT_EQ(mode_of(temporary), 0600u);
    EXPECT_EQ(read(target), "old bytes");  // untouched until the rename
    ASSERT_TRUE(os_file_rename(temporary, target.c_str()));
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // No room for the temporary name: nothing is written.
    char small[8];
    EXPECT_FALSE(os_file_write_temporary(target.c_str(), "x", 1, small, sizeof small));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);

    EXPECT_TRUE(os_file_remove(target.c_str()));
    EXPECT_TRUE(os_file_remove(target.c_str()));  // already gone
    EXPECT_FALSE(os_file_rename(target.c_str(), (root / "other").c_str()));
}

TEST_F(os_private_files, a_cached_file_is_dropped_whole_and_a_missing_one_fails)
{
    const std::filesystem::path file = root / "cached";
    ASSERT_EQ(os_file_write_private(file.c_str(), "cached bytes", 12, true), 1);
    EXPECT_TRUE(os_file_evict_cache(file.c_str()));
    EXPECT_EQ(read(file), "cached bytes") << "the bytes stay, only the cache goes";
    EXPECT_FALSE(os_file_evict_cache((root / "missing").c_str()));
}

TEST(os_network, local_ipv4_is_an_address_of_this_machine_off_loopback)
{
    EXPECT_FALSE(os_local_ipv4(nullptr));
    uint32_t ipv4 = 0;
    if (!os_local_ipv4(&ipv4)) {
        GTEST_SKIP() << "no network interface is up besides loopback";
    }
    EXPECT_NE(ipv4 >> 24, 127u);
    EXPECT_NE(ipv4, 0u);
    // A datagram to that address comes back to a socket of this machine.
    os_udp_socket* const socket = os_udp_open(0, 0);
    ASSERT_NE(socket, nullptr);
    const uint32_t word = 0x5EA1AB1E;
    ASSERT_TRUE(os_udp_send(socket, ipv4, os_udp_local_port(socket), &word, sizeof(word)));
    ASSERT_EQ(os_udp_wait_readable(socket, 5'000'000), 1);
    uint32_t got = 0;
    uint32_t from = 0;
    EXPECT_EQ(os_udp_receive(socket, &got, sizeof(got), &from, nullptr), 4);
    EXPECT_EQ(got, word);
    EXPECT_EQ(from, ipv4);
    os_udp_close(socket);
}

TEST(os_child, talks_over_pipes_and_reports_its_exit)
{
    const char* const argv[] = {"/bin/sh", "-c", "read word; echo \"got $word\"; echo second; exit 3", nullptr};
    os_child_process* const child = os_child_start(argv);
    ASSERT_NE(child, nullptr);
    char line[8];
    EXPECT_EQ(os_child_read_line(child, line, sizeof(line), 0), 0);  // nothing yet
    ASSERT_TRUE(os_child_write(child, "hello\n", 6));
    ASSERT_EQ(os_child_read_line(child, line, sizeof(line), 10000), 1);
    EXPECT_STREQ(line, "got hel");  // cut to the buffer
    ASSERT_EQ(os_child_read_line(child, line, sizeof(line), 10000), 1);
    EXPECT_STREQ(line, "second");
    EXPECT_EQ(os_child_read_line(child, line, sizeof(line), 10000), -1);
    EXPECT_EQ(os_child_wait(child, 10000), 3);
    // Writing to a child that has ended fails instead of ending this process.
    EXPECT_FALSE(os_child_write(child, "late\n", 5));
    os_child_close(child);

    const char* const sleeper[] = {"/bin/sh", "-c", "read never", nullptr};
    os_child_process* const stuck = os_child_start(sleeper);
    ASSERT_NE(stuck, nullptr);
    os_child_kill(stuck);
    EXPECT_EQ(os_child_wait(stuck, 10000), -1);
    os_child_close(stuck);
    const char* const missing[] = {"/nonexistent/program", nullptr};
    os_child_process* const none = os_child_start(missing);
    if (none != nullptr) {  // posix_spawn may report the failure as exit 127
        EXPECT_EQ(os_child_wait(none, 10000), 127);
        os_child_close(none);
    }
}

}  // namespace
