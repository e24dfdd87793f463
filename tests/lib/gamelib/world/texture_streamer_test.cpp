#include "lib/gamelib/world/texture_streamer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "content_write/peg_build.h"
#include "lib/gamelib/world/texture_heap.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "support/content_dir.h"

namespace {

constexpr uint32_t STREAMER_TEST_SIDE = 16;
// The two top levels of a 16 x 16 B8G8R8A8 chain: 16 x 16 and 8 x 8.
constexpr uint64_t STREAMER_TEST_TOP = (16 * 16 + 8 * 8) * 4;
// Offsets in a written peg of the first entry's fields.
constexpr size_t STREAMER_TEST_WIDTH_AT = PEG_HEADER_SIZE + 8;
constexpr size_t STREAMER_TEST_FORMAT_AT = PEG_HEADER_SIZE + 12;

bgra_image streamer_test_image(uint8_t seed)
{
    bgra_image image;
    image.width = STREAMER_TEST_SIDE;
    image.height = STREAMER_TEST_SIDE;
    image.pixels.resize(size_t{STREAMER_TEST_SIDE} * STREAMER_TEST_SIDE * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return image;
}

// F5: 16 x 16 textures split by the peg builder into a resident package of
// 4 x 4 chains ("road.cpeg_pc") and a high-mip pair per bitmap, with the
// real I/O threads reading the content folder.
class texture_streamer_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        thread_table_init(nullptr, nullptr);
        io_block.resize(1 << 20);
        io_pool.init(io_block.data(), io_block.size(), "io", 16, 0);
        ASSERT_TRUE(io_system_start(&io_pool, 64));
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, nullptr, 64, nullptr));
        std::vector<peg_build_input> inputs;
        for (const char* name : {"road01.tga", "road02.tga", "road03.tga"}) {
            inputs.push_back({name, streamer_test_image(static_cast<uint8_t>(inputs.size()))});
        }
        std::string error;
        ASSERT_TRUE(peg_build_split(inputs, (root / "road.cpeg_pc").string(), "", root.string(), &error)) << error;
        ASSERT_TRUE(peg_load("road.cpeg_pc", &package_pool, true));
        cpu_memory.resize(64 * 1024);
        gpu_memory.resize(64 * 1024);
        page_mempool_init(&pool, cpu_memory.data(), cpu_memory.size(), 144, "mip_streaming", 8, 0);
        gamelib_texture_heap_setup(&heap, gpu_memory.data(), gpu_memory.size());
        streamer.pool = &pool;
        streamer.heap = &heap;
        texture_streamer_setup(&streamer, 64, &table_pool, 1 << 20);
        for (int i = 0; i < 3; ++i) {
            ids[i] = bmpman_find_handle(inputs[i].name.c_str());
            ASSERT_GE(ids[i], 0);
        }
    }

    void TearDown() override
    {
        io_set_read_hook(nullptr);
        io_threads_resume();
        texture_streamer_release_all(&streamer);
        io_system_stop();
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    texture_request* record(int i) { return texture_streamer_find(&streamer, static_cast<uint32_t>(ids[i])); }

    // Updates until the record leaves the loading state (the I/O threads
    // finish it); false when it never does.
    bool finish_loading(int i)
    {
        for (int n = 0; n < 20000; ++n) {
            texture_streamer_update(&streamer);
            if (record(i) == nullptr || record(i)->state != TEXTURE_REQUEST_LOADING) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

    void pass(std::initializer_list<std::pair<int, float>> requests)
    {
        texture_streamer_tick(&streamer);
        for (const auto& [i, distance] : requests) {
            texture_streamer_request(&streamer, static_cast<uint32_t>(ids[i]), distance);
        }
        texture_streamer_update(&streamer);
    }

    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(root / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<uint8_t> io_block;
    mempool io_pool{"io"};
    fixed_mempool<65536> package_pool{"road", 16};
    fixed_mempool<65536> table_pool{"texture requests", 16};
    std::vector<uint8_t> cpu_memory;
    std::vector<uint8_t> gpu_memory;
    page_mempool pool;
    gamelib_texture_heap heap;
    texture_streamer streamer;
    int32_t ids[3] = {};
};

}  // namespace

TEST_F(texture_streamer_test, a_load_swaps_the_top_levels_in_and_an_unload_gives_everything_back)
{
    peg_entry* const resident = bitmap_resident_entry(ids[0]);
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(resident->width, 4u);
    uint8_t* const own_data = resident->data.pointer;
    std::vector<uint8_t> reduced(own_data, own_data + (16 + 4 + 1) * 4);
    pass({{0, 10.0f}});
    ASSERT_TRUE(finish_loading(0));
    texture_request* const r = record(0);
    ASSERT_EQ(r->state, TEXTURE_REQUEST_RESIDENT);
    auto* const header = static_cast<peg_header*>(r->cpu_block);
    EXPECT_NE(peg_entries(header)->flags & PEG_ENTRY_HAS_LOW_RES, 0);
    auto* const front = static_cast<uint8_t*>(gamelib_texture_heap_address_of(&heap, r->gpu_front));
    EXPECT_EQ(r->gpu_front->size, STREAMER_TEST_TOP) << "the top levels are a block of their own";
    EXPECT_EQ(gamelib_texture_heap_address_of(&heap, r->gpu_block), front + STREAMER_TEST_TOP);
    EXPECT_EQ(resident->data.pointer, front + STREAMER_TEST_TOP);
    EXPECT_EQ(std::memcmp(resident->data.pointer, reduced.data(), reduced.size()), 0)
        << "the resident levels read back as the 4 x 4 chain";
    EXPECT_EQ(bmpman_get_entry(ids[0])->width, 16u) << "the full-size bitmap is shown";

    pass({});  // not requested again: unloaded at the next ranking
    EXPECT_EQ(r->state, TEXTURE_REQUEST_QUEUED);
    EXPECT_EQ(resident->data.pointer, own_data);
    EXPECT_EQ(bmpman_get_entry(ids[0])->width, 4u);
    EXPECT_EQ(pool.used_bytes(), 0u);
    EXPECT_EQ(streamer.gpu_in_use, 0u);
    for (int i = 0; i < 3; ++i) {
        texture_streamer_tick(&streamer);
    }
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&heap), gpu_memory.size()) << "the tied front after three frames";
}

TEST_F(texture_streamer_test, ranking_keeps_to_the_limit_and_the_budget)
{
    io_threads_pause();  // loads stay queued: only the ranking is seen
    pass({{0, TEXTURE_STREAMER_DISTANCE_LIMIT}, {1, 20.0f}, {2, 20.0f}});
    EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_QUEUED) << "at exactly the limit: no candidate";
    ASSERT_EQ(streamer.active_count, 2u);
    EXPECT_EQ(streamer.table.data[streamer.active[0]].id, static_cast<uint32_t>(ids[1])) << "equal: by id";
    EXPECT_EQ(record(1)->state, TEXTURE_REQUEST_LOADING);
    io_threads_resume();
    ASSERT_TRUE(finish_loading(1));
    ASSERT_TRUE(finish_loading(2));
    ASSERT_EQ(record(1)->state, TEXTURE_REQUEST_RESIDENT);

    // A budget below one texture: nothing new loads, resident ones stay.
    texture_streamer_release_all(&streamer);
    texture_streamer_setup(&streamer, 64, &table_pool, 1 << 20);
    pass({{2, 30.0f}});
    ASSERT_TRUE(finish_loading(2));
    streamer.budget_bytes = 100;
    pass({{0, 5.0f}, {1, 30.0f}, {2, 30.0f}});
    EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_QUEUED);
    EXPECT_EQ(record(1)->state, TEXTURE_REQUEST_QUEUED);
    EXPECT_EQ(record(2)->state, TEXTURE_REQUEST_RESIDENT);
    streamer.budget_bytes = 1 << 20;
    io_threads_pause();
    pass({{1, 30.0f}, {2, 30.0f}});
    ASSERT_EQ(streamer.active_count, 2u);
    EXPECT_EQ(streamer.table.data[streamer.active[0]].id, static_cast<uint32_t>(ids[2]))
        << "equal distances: the resident one before the queued one of a lower id";
}

TEST_F(texture_streamer_test, suspending_cancels_queued_reads_and_they_queue_again)
{
    io_threads_pause();
    pass({{0, 10.0f}});
    ASSERT_EQ(record(0)->state, TEXTURE_REQUEST_LOADING);
    texture_streamer_suspend(&streamer, TEXTURE_STREAMER_SUSPEND_PRELOAD);
    texture_streamer_update(&streamer);
    EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_QUEUED);
    EXPECT_EQ(pool.used_bytes(), 0u);
    texture_streamer_update(&streamer);
    EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_QUEUED) << "no new load while suspended";
    texture_streamer_resume(&streamer, TEXTURE_STREAMER_SUSPEND_PRELOAD);
    io_threads_resume();
    texture_streamer_update(&streamer);
    ASSERT_TRUE(finish_loading(0));
    EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_RESIDENT);
}

TEST_F(texture_streamer_test, pairs_that_do_not_fit_their_resident_bitmap_are_refused_for_good)
{
    const std::vector<uint8_t> cpu = read("road01.cvbh_pc");
    const std::vector<uint8_t> gpu = read("road01.gvbh_pc");
    struct row {
        const char* what;
        size_t at;  // patched u16 in the header file, or ~0 for none
        uint16_t value;
        size_t gpu_size;  // the data file cut to this size (0: whole)
        bool remove_data;
    };
    const row rows[] = {
        {"another format", STREAMER_TEST_FORMAT_AT, PEG_FORMAT_A8, 0, false},
        {"full size not four times the resident", STREAMER_TEST_WIDTH_AT, 12, 0, false},
        {"data file shorter than the top levels", ~size_t{0}, 0, STREAMER_TEST_TOP - 16, false},
        {"failed read", ~size_t{0}, 0, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> c = cpu;
        std::vector<uint8_t> g = gpu;
        if (r.at != ~size_t{0}) {
            std::memcpy(c.data() + r.at, &r.value, sizeof r.value);
        }
        if (r.gpu_size != 0) {
            g.resize(r.gpu_size);
        }
        write_file("road01.cvbh_pc", c);
        write_file("road01.gvbh_pc", g);
        texture_streamer_release_all(&streamer);
        texture_streamer_setup(&streamer, 64, &table_pool, 1 << 20);
        io_threads_pause();
        pass({{0, 10.0f}});
        if (r.remove_data) {
            std::filesystem::remove(root / "road01.gvbh_pc");
        }
        io_threads_resume();
        ASSERT_TRUE(finish_loading(0));
        EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_REFUSED);
        pass({{0, 10.0f}});
        EXPECT_EQ(record(0)->state, TEXTURE_REQUEST_REFUSED) << "for good";
        EXPECT_EQ(pool.used_bytes(), 0u);
        EXPECT_EQ(bitmap_resident_entry(ids[0])->width, 4u);
    }
}

TEST_F(texture_streamer_test, current_entry_is_null_beyond_the_table)
{
    EXPECT_EQ(bitmap_current_entry(bmpman_used_count(), true), nullptr);
    EXPECT_EQ(bitmap_current_entry(-1, false), nullptr);
    EXPECT_EQ(bitmap_current_entry(ids[0], true), bitmap_resident_entry(ids[0]));
}
