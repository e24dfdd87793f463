#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_collection_buffer.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

struct test_instance : rl_renderable_instance {
    void release() override {}
    void render(uint32_t) override {}
    void draw() override {}
};

struct test_pass : rl_batched_pass {
    void release() override {}
};

// Two meshes of four parts each, an instance of each.
class batched_pass : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int32_t m = 0; m < 2; ++m) {
            meshes[m].parts = parts[m];
            meshes[m].lod_count = 1;
            meshes[m].part_count = 4;
            instances[m].mesh = &meshes[m];
        }
        pass.begin();
        renderer_metrics()->warnings = 0;
    }
    static rl_renderer_metrics* renderer_metrics() { return rl_renderer::instance()->metrics; }
    // The batch of a key (null when none is live).
    const rl_batch* batch_of(uint32_t material, int32_t mesh, int32_t part, uint32_t extra = 0) const
    {
        for (int32_t i = 0; i < pass.batch_count; ++i) {
            const rl_batch& b = pass.batches[i];
            if (b.material == material && b.part_record == &parts[mesh][part] && b.extra == extra) {
                return &b;
            }
        }
        return nullptr;
    }

    rl_test_renderer renderer;
    rl_mesh_part parts[2][4] = {};
    rl_mesh meshes[2];
    test_instance instances[2];
    test_pass pass;
};

TEST_F(batched_pass, key_hash_mixes_each_value_and_folds)
{
    const auto mix = [](uint32_t m) {
        m *= 4097u;
        m ^= m >> 22;
        m *= 17u;
        m ^= m >> 9;
        m *= 1025u;
        m ^= m >> 2;
        return m * 129u;
    };
    const void* const part = reinterpret_cast<const void*>(uintptr_t(0x123456789ABCull));
    const uint32_t h = mix(7) ^ mix(0x56789ABCu) ^ mix(0x1234u) ^ mix(3);
    EXPECT_EQ(rl_batched_pass_key_hash(7, part, 3), h ^ (h >> 12));
}

// Instances added from several threads come out grouped one batch per key,
// descending by material then part, each batch's data contiguous.
TEST_F(batched_pass, instances_from_several_threads_group_by_key)
{
    struct key {
        uint32_t material;
        int32_t mesh, part;
        uint32_t extra;
    };
    const key keys[] = {{5, 0, 1, 0}, {9, 1, 0, 0}, {5, 0, 3, 0}, {5, 0, 1, 2}, {2, 1, 2, 0}};
    constexpr int32_t k_threads = 4;
    constexpr int32_t k_each = 50;
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int32_t i = 0; i < k_each; ++i) {
                const int32_t k = (i + t) % 5;
                rl_batch_instance* const slot = rl_batched_pass_add_instance(
                    &pass, keys[k].material, &instances[keys[k].mesh], keys[k].part, keys[k].extra);
                ASSERT_NE(slot, nullptr);
                *slot = {{float(k), float(t), float(i), 0.0f}};
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    pass.assign_ranges();
    pass.group_instances();
    pass.publish();
    ASSERT_EQ(pass.batch_count, 5);
    EXPECT_EQ(pass.instance_count, k_threads * k_each);
    uint32_t expected_first = 0;
    for (int32_t i = 0; i < pass.batch_count; ++i) {
        const rl_batch& b = pass.batches[i];
        if (i > 0) {
            const rl_batch& before = pass.batches[i - 1];
            EXPECT_TRUE(before.material > b.material ||
                        (before.material == b.material && before.part_record >= b.part_record))
                << "descending by material, then part";
        }
        EXPECT_EQ(b.first, expected_first);
        EXPECT_EQ(b.count, uint32_t(k_threads * k_each / 5));
        for (uint32_t j = b.first; j < b.first + b.count; ++j) {
            const int32_t k = int32_t(pass.instances[j].values[0]);
            EXPECT_EQ(keys[k].material, b.material);
            EXPECT_EQ(&parts[keys[k].mesh][keys[k].part], b.part_record);
            EXPECT_EQ(keys[k].extra, b.extra);
        }
        expected_first += b.count;
    }
    EXPECT_EQ(renderer_metrics()->warnings, 0u);
}

// Collecting threads queue their adds and hand them over in blocks of
// 2,048 and at the end of their work.
TEST_F(batched_pass, collecting_threads_hand_their_instances_over_in_blocks)
{
    {
        rl_collection_buffer buffer(&pass);
        EXPECT_EQ(rl_collection_buffer_current(), &buffer);
        for (int32_t i = 0; i < RL_COLLECTION_INSTANCES; ++i) {
            ASSERT_NE(rl_batched_pass_add_instance(&pass, 5, &instances[0], 1, 0), nullptr);
        }
        EXPECT_EQ(pass.instance_count, 0) << "nothing handed over while the queue has room";
        ASSERT_NE(rl_batched_pass_add_instance(&pass, 5, &instances[0], 1, 0), nullptr);
        EXPECT_EQ(pass.instance_count, RL_COLLECTION_INSTANCES);
    }
    EXPECT_EQ(rl_collection_buffer_current(), nullptr);
    EXPECT_EQ(pass.instance_count, RL_COLLECTION_INSTANCES + 1) << "the rest at the end";

    pass.begin();
    constexpr int32_t k_threads = 4;
    constexpr int32_t k_each = 2500;
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            rl_collection_buffer buffer(&pass);
            for (int32_t i = 0; i < k_each; ++i) {
                const int32_t part = (i + t) % 4;
                rl_batch_instance* const slot = rl_batched_pass_add_instance(&pass, 7, &instances[1], part, 0);
                ASSERT_NE(slot, nullptr);
                *slot = {{float(part), float(t), float(i), 0.0f}};
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    pass.assign_ranges();
    pass.group_instances();
    pass.publish();
    ASSERT_EQ(pass.batch_count, 4);
    EXPECT_EQ(pass.instance_count, k_threads * k_each);
    for (int32_t i = 0; i < pass.batch_count; ++i) {
        const rl_batch& b = pass.batches[i];
        EXPECT_EQ(b.count, uint32_t(k_threads * k_each / 4));
        for (uint32_t j = b.first; j < b.first + b.count; ++j) {
            EXPECT_EQ(&parts[1][int32_t(pass.instances[j].values[0])], b.part_record) << "data kept with its record";
        }
    }
    EXPECT_EQ(renderer_metrics()->warnings, 0u);
}

TEST_F(batched_pass, counted_batches_get_ranges_and_the_one_past_the_capacity_is_dropped)
{
    rl_batched_pass_add_batch(&pass, 3, &instances[0], 0, 0, 10000);
    rl_batched_pass_add_batch(&pass, 8, &instances[0], 1, 0, 5100);
    rl_batched_pass_add_batch(&pass, 1, &instances[1], 0, 0, 400);
    rl_batched_pass_add_batch(&pass, 3, &instances[0], 0, 0, 300);  // the same key again
    rl_batched_pass_add_batch(&pass, RL_BATCHED_DROPPED, &instances[0], 2, 0, 1);
    pass.hash_batching = 0;
    rl_batched_pass_add_batch(&pass, 4, &instances[0], 2, 0, 1);
    pass.hash_batching = 1;
    ASSERT_EQ(pass.batch_count, 3);
    pass.assign_ranges();
    // Material 8 (5,100) first, then 3 (10,300) pushes past 15,360: dropped
    // whole; then 1 (400) still fits.
    const rl_batch* const eight = batch_of(8, 0, 1);
    const rl_batch* const one = batch_of(1, 1, 0);
    ASSERT_NE(eight, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(batch_of(3, 0, 0), nullptr);
    EXPECT_EQ(eight->first, 0u);
    EXPECT_EQ(one->first, 5100u);
    EXPECT_EQ(pass.instance_count, 5500);
    EXPECT_EQ(renderer_metrics()->warnings & RL_METRICS_INSTANCES_FULL, RL_METRICS_INSTANCES_FULL);

    // Reservations land after what is written, inside the range only.
    rl_batch_instance* const first = rl_batched_pass_reserve_instances(&pass, 1, &instances[1], 0, 0, 300);
    rl_batch_instance* const rest = rl_batched_pass_reserve_instances(&pass, 1, &instances[1], 0, 0, 100);
    EXPECT_EQ(first, &pass.instances[5100]);
    EXPECT_EQ(rest, &pass.instances[5400]);
    EXPECT_EQ(rl_batched_pass_reserve_instances(&pass, 1, &instances[1], 0, 0, 1), nullptr) << "range full";
    EXPECT_EQ(rl_batched_pass_reserve_instances(&pass, 3, &instances[0], 0, 0, 1), nullptr) << "dropped";
    EXPECT_EQ(rl_batched_pass_reserve_instances(&pass, 6, &instances[0], 0, 0, 1), nullptr) << "no batch";
}

// Two threads adding the same new key: one batch holds both counts (a
// losing thread's own batch is dropped).
TEST_F(batched_pass, two_threads_adding_one_new_key_share_one_batch)
{
    for (int32_t round = 0; round < 50; ++round) {
        pass.begin();
        std::atomic<int32_t> ready{0};
        const auto add = [&](uint32_t count) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            rl_batched_pass_add_batch(&pass, 6, &instances[0], 2, 1, count);
        };
        std::thread a(add, 3u);
        std::thread b(add, 4u);
        a.join();
        b.join();
        int32_t live = 0;
        for (int32_t i = 0; i < pass.batch_count; ++i) {
            if (pass.batches[i].material != RL_BATCHED_DROPPED) {
                ++live;
                EXPECT_EQ(pass.batches[i].count, 7u);
            }
        }
        ASSERT_EQ(live, 1) << round;
    }
}

TEST_F(batched_pass, every_capacity_refuses_and_sets_its_flag)
{
    std::vector<rl_batch_record> records(RL_BATCHED_INSTANCES + 10,
                                         rl_batch_record{0, 1, &instances[0], 0, 0, &parts[0][0]});
    std::vector<rl_batch_instance> data(records.size());
    EXPECT_EQ(rl_batched_pass_add_instances(&pass, records.data(), data.data(), int32_t(records.size())),
              RL_BATCHED_INSTANCES);
    EXPECT_EQ(rl_batched_pass_add_instance(&pass, 1, &instances[0], 0, 0), nullptr);
    std::vector<rl_batch_screen_entry> screen(RL_BATCHED_SCREEN_ENTRIES + 1);
    EXPECT_EQ(rl_batched_pass_add_screen_entries(&pass, screen.data(), int32_t(screen.size())),
              RL_BATCHED_SCREEN_ENTRIES);
    std::vector<rl_batch_small_entry> small(RL_BATCHED_SMALL_ENTRIES + 1);
    EXPECT_EQ(rl_batched_pass_add_small_entries(&pass, small.data(), int32_t(small.size())), RL_BATCHED_SMALL_ENTRIES);
    for (int32_t i = 0; i < RL_BATCHED_RENDERABLES; ++i) {
        ASSERT_TRUE(rl_batched_pass_add_renderable(&pass, &instances[0]));
    }
    EXPECT_FALSE(rl_batched_pass_add_renderable(&pass, &instances[0]));
    EXPECT_EQ(renderer_metrics()->warnings,
              RL_METRICS_INSTANCES_FULL | RL_METRICS_SCREEN_ENTRIES_FULL | RL_METRICS_RENDERABLES_FULL)
        << "8-byte entries clamp without a flag";
    pass.publish();
    EXPECT_EQ(pass.instance_count, RL_BATCHED_INSTANCES);
    EXPECT_EQ(pass.renderable_count, RL_BATCHED_RENDERABLES);

    // Batches: the 6,145th key is refused with 0x400.
    pass.begin();
    std::vector<rl_mesh_part> many(RL_BATCHED_BATCHES + 1);
    rl_mesh big;
    big.parts = many.data();
    big.lod_count = 1;
    big.part_count = int32_t(many.size());
    test_instance holder;
    holder.mesh = &big;
    for (int32_t i = 0; i <= RL_BATCHED_BATCHES; ++i) {
        rl_batched_pass_add_batch(&pass, 1, &holder, i, 0, 1);
    }
    EXPECT_NE(renderer_metrics()->warnings & RL_METRICS_BATCHES_FULL, 0u);
    pass.publish();
    EXPECT_EQ(pass.batch_count, RL_BATCHED_BATCHES);
}

}  // namespace
