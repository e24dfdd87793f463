#include "lib/jolib/cfile/io_async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content_write/compress_write.h"
#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"
#include "support/content_dir.h"

namespace {

constexpr uint32_t DISK_REQUESTS = 64;

// What the worker saw, in the order it started reading.
os_critical_section g_order_lock;
std::vector<std::string> g_order;

void record_order(const io_request* r)
{
    const os_critical_section_scope guard(g_order_lock);
    g_order.emplace_back(r->request.name);
}

// Holds the worker inside a read until the test lets it go, so that a
// cancel or release lands while the read runs, every time.
os_event g_in_read{true, false};
os_event g_let_go{true, false};

void hold_read(const io_request*)
{
    g_in_read.set();
    g_let_go.wait();
}

// A descriptor with a name, for submissions that must refuse it before start-up.
const file_request named_request = [] {
    file_request r;
    file_request_init(&r);
    r.name = "anything.bin";
    return r;
}();

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) {
        b[i] = static_cast<uint8_t>(i * 31 + seed);
    }
    return b;
}

class io_async_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        thread_table_init(nullptr, nullptr);
        block.resize(1 << 20);
        pool.init(block.data(), block.size(), "start-up", 16, 0);
        g_order.clear();
        g_in_read.reset();
        g_let_go.reset();
        ASSERT_TRUE(io_system_start(&pool, DISK_REQUESTS));
    }
    void TearDown() override
    {
        g_let_go.set();
        io_system_stop();
        io_set_read_hook(nullptr);
        content_dir_test::TearDown();
    }

    static file_request request_for(const char* name, void* destination, uint64_t size, uint16_t priority,
                                    uint64_t offset = 0)
    {
        file_request r;
        file_request_init(&r);
        r.name = name;
        r.destination = destination;
        r.size = size;
        r.priority = priority;
        r.offset = offset;
        return r;
    }

    std::vector<uint8_t> block;
    mempool pool;
};

TEST_F(io_async_test, higher_priorities_first_then_first_come_first_served)
{
    const std::vector<uint8_t> data = pattern(4096, 1);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        write_file(name, data);
    }
    EXPECT_FALSE(io_system_start(&pool, DISK_REQUESTS));
    io_set_read_hook(record_order);
    io_threads_pause();
    EXPECT_TRUE(io_threads_any_paused());
    std::vector<uint8_t> out[3] = {std::vector<uint8_t>(4096), std::vector<uint8_t>(4096), std::vector<uint8_t>(50)};
    const file_request fa = request_for("a.bin", out[0].data(), 4096, 50);
    const file_request fb = request_for("b.bin", out[1].data(), 4096, 50);
    const file_request fc = request_for("c.bin", out[2].data(), 50, 80, 100);
    io_request* const r[3] = {file_request_submit(&fa, false), file_request_submit(&fb, false),
                              file_request_submit(&fc, true)};
    for (io_request* q : r) {
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(io_request_status(q), IO_STATUS_QUEUED);
    }
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS - 3);
    EXPECT_EQ(io_event_pool_free_count(), IO_EVENT_POOL_SIZE - 1);
    io_threads_resume();
    EXPECT_FALSE(io_threads_any_paused());
    for (io_request* q : r) {
        io_request_wait(q);
        EXPECT_EQ(io_request_status(q), IO_STATUS_DONE);
    }
    EXPECT_EQ(g_order, (std::vector<std::string>{"c.bin", "a.bin", "b.bin"}));
    EXPECT_EQ(out[0], data);
    EXPECT_EQ(out[2], std::vector<uint8_t>(data.begin() + 100, data.begin() + 150));
    EXPECT_EQ(r[2]->bytes_read, 50u);
    for (io_request* q : r) {
        io_request_release(q, 0);
    }
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
    EXPECT_EQ(io_event_pool_free_count(), IO_EVENT_POOL_SIZE);
}

TEST_F(io_async_test, low_priorities_wait_while_not_allowed)
{
    write_file("low.bin", pattern(100, 2));
    write_file("high.bin", pattern(100, 3));
    io_device_allow_low_priority(IO_DEVICE_HDD, false);
    std::vector<uint8_t> low(100);
    std::vector<uint8_t> high(100);
    const file_request fl = request_for("low.bin", low.data(), 100, 20);
    io_request* const r = file_request_submit(&fl, false);
    ASSERT_NE(r, nullptr);
    // The high request is read past it; the worker then idles with the low
    // one still queued.
    EXPECT_TRUE(io_read_blocking("high.bin", high.data(), 100));
    EXPECT_EQ(io_request_status(r), IO_STATUS_QUEUED);
    io_device_allow_low_priority(IO_DEVICE_HDD, true);
    io_request_release(r, 2);
    EXPECT_EQ(low, pattern(100, 2));
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
}

std::atomic<int32_t> g_stream_head{0};
int32_t stream_head()
{
    return g_stream_head.load();
}

// While the streaming queue's head is urgent (above 64), a throttled device
// reads only requests of priority 65 and up.
TEST_F(io_async_test, throttle_holds_requests_below_an_urgent_stream)
{
    write_file("f.bin", pattern(100, 4));
    io_set_stream_head_priority(stream_head);
    io_device_set_throttle(IO_DEVICE_HDD, true);
    g_stream_head = 70;
    std::vector<uint8_t> out(100);
    const file_request f = request_for("f.bin", out.data(), 100, 64);
    io_request* const r = file_request_submit(&f, false);
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> urgent(100);
    const file_request fu = request_for("f.bin", urgent.data(), 100, 65);
    io_request* const u = file_request_submit(&fu, false);
    io_request_release(u, 2);
    EXPECT_EQ(urgent, pattern(100, 4));
    EXPECT_EQ(io_request_status(r), IO_STATUS_QUEUED);
    g_stream_head = 64;
    io_threads_wake();
    io_request_release(r, 2);
    EXPECT_EQ(out, pattern(100, 4));
    io_device_set_throttle(IO_DEVICE_HDD, false);
    io_set_stream_head_priority(nullptr);
}

TEST_F(io_async_test, cancel_and_release_while_queued_and_while_reading)
{
    write_file("big.bin", pattern(3 << 20, 4));
    std::vector<uint8_t> out(3 << 20);
    const file_request f = request_for("big.bin", out.data(), out.size(), 60);

    // Queued: cancelled at once.
    io_threads_pause();
    io_request* q = file_request_submit(&f, true);
    ASSERT_NE(q, nullptr);
    io_request_cancel(q);
    EXPECT_EQ(io_request_status(q), IO_STATUS_CANCELLED);
    io_request_wait(q);  // the completion event was signalled
    io_request_release(q, 0);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
    io_threads_resume();

    // Reading: the cancel takes effect when the read stops.
    io_set_read_hook(hold_read);
    q = file_request_submit(&f, false);
    ASSERT_NE(q, nullptr);
    g_in_read.wait();
    EXPECT_EQ(io_request_status(q), IO_STATUS_READING);
    io_request_cancel(q);
    EXPECT_EQ(io_request_status(q), IO_STATUS_READING);
    g_let_go.set();
    io_request_wait(q);
    EXPECT_EQ(io_request_status(q), IO_STATUS_CANCELLED);
    io_request_release(q, 0);

    // Released with mode 0 while reading: the worker gives the record back
    // when it is done.
    g_in_read.reset();
    g_let_go.reset();
    q = file_request_submit(&f, false);
    ASSERT_NE(q, nullptr);
    g_in_read.wait();
    io_request_release(q, 0);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS - 1);
    io_set_read_hook(nullptr);
    g_let_go.set();
    // One worker: this read starts only after the released one has ended.
    std::vector<uint8_t> small(10);
    EXPECT_TRUE(io_read_blocking("big.bin", small.data(), small.size()));
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
    EXPECT_EQ(out, pattern(3 << 20, 4));
}

TEST_F(io_async_test, the_streaming_wait_ends_with_a_finish_and_remembers_one_nobody_waited_for)
{
    write_file("one.bin", pattern(100, 6));
    std::vector<uint8_t> out(100);
    const file_request f = request_for("one.bin", out.data(), out.size(), 60);
    EXPECT_FALSE(io_wait_any_finish(0)) << "nothing has finished since the start";

    io_set_read_hook(hold_read);
    io_request* const q = file_request_submit(&f, false);
    ASSERT_NE(q, nullptr);
    g_in_read.wait();
    EXPECT_FALSE(io_wait_any_finish(1)) << "the read is held: the wait times out";
    g_let_go.set();
    EXPECT_TRUE(io_wait_any_finish(OS_WAIT_INFINITE));
    EXPECT_EQ(io_request_status(q), IO_STATUS_DONE);
    EXPECT_FALSE(io_wait_any_finish(0)) << "one finish wakes one wait";
    io_request_release(q, 0);

    // A finish that comes before the wait is not missed.
    io_set_read_hook(nullptr);
    EXPECT_TRUE(io_read_blocking("one.bin", out.data(), out.size()));
    EXPECT_TRUE(io_wait_any_finish(0));
    EXPECT_EQ(out, pattern(100, 6));
}

TEST_F(io_async_test, failures_are_request_states)
{
    write_file("ten.bin", pattern(10, 5));
    std::vector<uint8_t> out(10);
    EXPECT_FALSE(io_read_blocking("missing.bin", out.data(), out.size()));
    EXPECT_EQ(file_request_submit(nullptr, false), nullptr);
    file_request nameless;
    file_request_init(&nameless);
    EXPECT_EQ(file_request_submit(&nameless, false), nullptr);

    struct row {
        const char* what;
        file_request request;
        int32_t status;
    };
    file_request renamed = request_for("ten.txt", out.data(), 10, 50);
    renamed.extension = "bin";
    // Cut to the path buffer, the name would be some other file's.
    const std::string long_name = std::string(62, 'x') + ".txt";
    write_file(std::string(62, 'x') + ".bin", pattern(10, 5));
    file_request too_long = request_for(long_name.c_str(), out.data(), 10, 50);
    too_long.extension = ".bin";
    const row rows[] = {
        {"extension replaced", renamed, IO_STATUS_DONE},
        {"replaced name too long", too_long, IO_STATUS_FAILED},
        {"missing", request_for("missing.bin", out.data(), 10, 50), IO_STATUS_FAILED},
        // A refused seek must not read from the start instead.
        {"seek past the end", request_for("ten.bin", out.data(), 1, 50, 11), IO_STATUS_FAILED},
        {"short read", request_for("ten.bin", out.data(), 10, 50, 5), IO_STATUS_FAILED},
        {"no destination", request_for("ten.bin", nullptr, 10, 50), IO_STATUS_FAILED},
        {"whole file", request_for("ten.bin", out.data(), 10, 50), IO_STATUS_DONE},
    };
    for (const row& r : rows) {
        io_request* const q = file_request_submit(&r.request, false);
        ASSERT_NE(q, nullptr) << r.what;
        io_request_wait(q);
        EXPECT_EQ(io_request_status(q), r.status) << r.what;
        io_request_release(q, 0);
        EXPECT_EQ(io_request_status(q), IO_STATUS_NONE) << r.what;
    }
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
}

TEST_F(io_async_test, start_without_room_for_the_records_keeps_nothing)
{
    io_system_stop();
    fixed_mempool<4096> tiny("tiny", 16);
    EXPECT_FALSE(io_system_start(&tiny, DISK_REQUESTS));
    EXPECT_EQ(tiny.used_bytes(), 0u);
    EXPECT_EQ(file_request_submit(&named_request, false), nullptr);
    std::vector<uint8_t> out(1);
    EXPECT_FALSE(io_read_blocking("anything.bin", out.data(), 1));
}

TEST_F(io_async_test, blocking_reads_wait_even_when_the_event_pool_is_empty)
{
    const std::vector<uint8_t> data = pattern(200000, 6);
    write_file("data.bin", data);
    // Six requests hold every pooled event until they are waited for.
    std::vector<uint8_t> sink(16);
    const file_request f = request_for("data.bin", sink.data(), sink.size(), 50);
    std::vector<io_request*> held;
    for (uint32_t i = 0; i < IO_EVENT_POOL_SIZE; ++i) {
        held.push_back(file_request_submit(&f, true));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(io_event_pool_free_count(), 0u);

    std::vector<std::vector<uint8_t>> out(7, std::vector<uint8_t>(data.size()));
    std::vector<int> ok(7, 0);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < out.size(); ++i) {
        readers.emplace_back([&, i] { ok[i] = io_read_blocking("data.bin", out[i].data(), out[i].size()); });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(ok[i]) << i;
        EXPECT_EQ(out[i], data) << i;
    }
    for (io_request* q : held) {
        io_request_wait(q);
        io_request_release(q, 0);
    }
    EXPECT_EQ(io_event_pool_free_count(), IO_EVENT_POOL_SIZE);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
}

// Archive entries on disk go to "hdd thread", entries of an archive held in
// memory to "mem thread"; compressed entries and scatter streams are read
// whole and byte-equal.
TEST_F(io_async_test, archive_entries_and_compressed_streams)
{
    io_system_stop();
    cfile_shutdown();
    const packfile_settings settings;
    ASSERT_TRUE(cfile_init(nullptr, &settings));
    cfile_clear_search_paths();
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false));
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
    pool.release_all();
    ASSERT_TRUE(io_system_start(&pool, DISK_REQUESTS));

    const std::vector<uint8_t> plain = pattern(5000, 7);
    const std::vector<uint8_t> packed = pattern(100 * 1024, 8);
    const std::vector<uint8_t> held = pattern(3000, 9);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(packfile_write({{"p.bin", plain}}, {}, &image, &error)) << error;
    write_file("plain.qpf_pc", image);
    packfile_write_options compressed;
    compressed.compressed = true;
    ASSERT_TRUE(packfile_write({{"c.bin", packed}}, compressed, &image, &error)) << error;
    write_file("comp.qpf_pc", image);
    ASSERT_TRUE(packfile_write({{"m.bin", held}}, {}, &image, &error)) << error;
    write_file("mem.qpf_pc", image);
    ASSERT_TRUE(packfile_mount("plain.qpf_pc"));
    ASSERT_TRUE(packfile_mount("comp.qpf_pc"));
    std::vector<uint8_t> held_block(64 * 1024);
    mempool held_pool(held_block.data(), held_block.size(), "held archive", 16, 0);
    packfile_record* record = nullptr;
    ASSERT_TRUE(packfile_mount_to_allocator("mem.qpf_pc", &held_pool, &record));

    std::vector<uint8_t> out(plain.size());
    EXPECT_TRUE(io_read_blocking("p.bin", out.data(), out.size()));
    EXPECT_EQ(out, plain);
    out.assign(packed.size(), 0);
    EXPECT_TRUE(io_read_blocking("c.bin", out.data(), out.size()));
    EXPECT_EQ(out, packed);
    // The start of a compressed entry, into a buffer of just that size.
    std::vector<uint8_t> head(10);
    EXPECT_TRUE(io_read_blocking("c.bin", head.data(), head.size()));
    EXPECT_EQ(head, std::vector<uint8_t>(packed.begin(), packed.begin() + 10));

    io_threads_pause();
    out.assign(held.size(), 0);
    const file_request fm = request_for("m.bin", out.data(), out.size(), 50);
    io_request* const q = file_request_submit(&fm, false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_MEM), IO_MEM_REQUESTS - 1);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_HDD), DISK_REQUESTS);
    io_threads_resume();
    io_request_release(q, 2);
    EXPECT_EQ(out, held);
    EXPECT_EQ(io_device_free_count(IO_DEVICE_MEM), IO_MEM_REQUESTS);

    // A scatter read of three parts, the middle one skipped: its bytes are
    // never written.
    const std::vector<std::vector<uint8_t>> parts = {pattern(70000, 1), pattern(5000, 2), pattern(300, 3)};
    std::vector<uint8_t> stream;
    ASSERT_TRUE(compress_stream_write_parts(parts, &stream));
    write_file("parts.str", stream);
    std::vector<uint8_t> first(parts[0].size());
    std::vector<uint8_t> last(parts[2].size() + 8, 0xEE);
    void* const destinations[3] = {first.data(), nullptr, last.data()};
    const uint64_t sizes[3] = {parts[0].size(), parts[1].size(), parts[2].size()};
    file_request fs = request_for("parts.str", nullptr, 0, 50);
    fs.compressed = 1;
    fs.destination_count = 3;
    fs.destinations = destinations;
    fs.destination_sizes = sizes;
    io_request* const s = file_request_submit(&fs, true);
    ASSERT_NE(s, nullptr);
    io_request_wait(s);
    EXPECT_EQ(io_request_status(s), IO_STATUS_DONE);
    io_request_release(s, 0);
    EXPECT_EQ(first, parts[0]);
    EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + 300), parts[2]);
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 300, last.end()), std::vector<uint8_t>(8, 0xEE));
}

}  // namespace
