#include "lib/gamelib/world/texture_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A heap whose blocks are laid out from `sizes` in order, every one
// allocated; the caller frees the ones that should be free.
struct heap_layout {
    explicit heap_layout(const std::vector<uint64_t>& sizes)
    {
        uint64_t total = 0;
        for (const uint64_t s : sizes) {
            total += s;
        }
        memory.resize(total);
        gamelib_texture_heap_setup(&heap, memory.data(), total);
        for (const uint64_t s : sizes) {
            blocks.push_back(gamelib_texture_heap_alloc(&heap, s));
        }
    }
    uint64_t offset_of(const gamelib_texture_heap_block* b) const { return b == nullptr ? ~0ull : b->offset; }

    std::vector<uint8_t> memory;
    gamelib_texture_heap heap;
    std::vector<gamelib_texture_heap_block*> blocks;
};

}  // namespace

TEST(texture_heap, sizes_are_raised_to_16_and_an_exact_fit_wins)
{
    heap_layout h({112, 16, 4096, 16, 65536, 16});
    ASSERT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 0u);
    for (const int i : {0, 2, 4}) {
        gamelib_texture_heap_free(&h.heap, h.blocks[i]);
    }
    gamelib_texture_heap_block* const b = gamelib_texture_heap_alloc(&h.heap, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 112u);
    EXPECT_EQ(b->offset, 0u) << "the free block of exactly 112 bytes";
    EXPECT_EQ(gamelib_texture_heap_address_of(&h.heap, b), h.memory.data());
}

TEST(texture_heap, without_an_exact_fit_the_largest_block_is_split)
{
    heap_layout h({208, 16, 65536});
    gamelib_texture_heap_free(&h.heap, h.blocks[0]);
    gamelib_texture_heap_free(&h.heap, h.blocks[2]);
    gamelib_texture_heap_block* const b = gamelib_texture_heap_alloc(&h.heap, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->offset, 224u) << "taken from the front of the 65,536-byte block, not the 208-byte one";
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 208u + 65536u - 112u);
    EXPECT_FALSE(gamelib_texture_heap_compaction_wanted(&h.heap));
    EXPECT_EQ(gamelib_texture_heap_alloc(&h.heap, 70000), nullptr);
    EXPECT_TRUE(gamelib_texture_heap_compaction_wanted(&h.heap));
}

TEST(texture_heap, a_tied_block_is_free_from_the_third_frame_after_its_release)
{
    heap_layout h({256});
    gamelib_texture_heap_tie(&h.heap, h.blocks[0], &h);
    gamelib_texture_heap_new_frame(&h.heap, 10);
    gamelib_texture_heap_free(&h.heap, h.blocks[0]);
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 0u);
    gamelib_texture_heap_new_frame(&h.heap, 12);
    EXPECT_EQ(gamelib_texture_heap_alloc(&h.heap, 256), nullptr) << "frame 12";
    gamelib_texture_heap_new_frame(&h.heap, 13);
    EXPECT_NE(gamelib_texture_heap_alloc(&h.heap, 256), nullptr) << "frame 13";
}

TEST(texture_heap, neighbours_released_in_one_frame_merge_and_free_ones_merge)
{
    heap_layout h({256, 256, 256});
    gamelib_texture_heap_tie(&h.heap, h.blocks[0], &h);
    gamelib_texture_heap_tie(&h.heap, h.blocks[1], &h);
    gamelib_texture_heap_new_frame(&h.heap, 5);
    gamelib_texture_heap_free(&h.heap, h.blocks[0]);
    gamelib_texture_heap_free(&h.heap, h.blocks[1]);
    ASSERT_EQ(h.heap.blocks.size(), 2u) << "one released block of 512 bytes and the allocated one";
    EXPECT_EQ(h.heap.blocks.begin()->second.size, 512u);
    EXPECT_EQ(h.heap.blocks.begin()->second.state, TEXTURE_HEAP_RELEASED);
    gamelib_texture_heap_free(&h.heap, h.blocks[2]);
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 256u) << "a free block does not merge with released ones";
    gamelib_texture_heap_new_frame(&h.heap, 8);
    EXPECT_EQ(h.heap.blocks.size(), 1u);
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 768u);
}

TEST(texture_heap, trim_front_splits_an_allocated_block)
{
    heap_layout h({1024});
    gamelib_texture_heap_block* const front = h.blocks[0];
    EXPECT_EQ(gamelib_texture_heap_trim_front(&h.heap, front, 0), nullptr);
    EXPECT_EQ(gamelib_texture_heap_trim_front(&h.heap, front, 1024), nullptr);
    gamelib_texture_heap_block* const back = gamelib_texture_heap_trim_front(&h.heap, front, 1000);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(front->size, 1000u);
    EXPECT_EQ(back->size, 24u);
    EXPECT_EQ(gamelib_texture_heap_address_of(&h.heap, back), h.memory.data() + 1000);
    gamelib_texture_heap_free(&h.heap, back);
    gamelib_texture_heap_free(&h.heap, front);
    EXPECT_EQ(gamelib_texture_heap_free_bytes(&h.heap), 1024u);
    EXPECT_EQ(h.heap.blocks.size(), 1u);
}
