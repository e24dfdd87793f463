#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "tkonline/memory/utilities/darray.h"
#include "tkonline/memory/utilities/dbasicstring.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {
DAllocator& Mem()
{
    return DAllocator::Get();
}

int IgnoreAssert(const char*, const char*, const char*, int, const char*)
{
    return 0;
}
}  // namespace

TEST(tk_memory, ArenaSizeAndUninitialisedManager)
{
    EXPECT_EQ(Mem().RequiredMemorySize(), 12'400'976u);
    EXPECT_FALSE(Mem().IsMemoryInitialized());
    DMemoryHandle block;
    Mem().Allocate(block, 16);
    EXPECT_FALSE(block.IsValid());
    DString text("abc");
    EXPECT_FALSE(text.IsValid());
}

TEST_F(tk_arena, FullPoolPassesTheRequestToTheNextSize)
{
    std::vector<DMemoryHandle> blocks(1920);
    for (DMemoryHandle& block : blocks) {
        Mem().Allocate(block, 16);
        ASSERT_TRUE(block.IsValid());
        ASSERT_EQ(Mem().BlockSize(block), 16u);
    }
    DMemoryHandle spill;
    Mem().Allocate(spill, 16);
    ASSERT_TRUE(spill.IsValid());
    EXPECT_EQ(Mem().BlockSize(spill), 32u);
    Mem().Free(spill);
    for (DMemoryHandle& block : blocks) {
        Mem().Free(block);
    }
}

TEST_F(tk_arena, LargestBlocksAndOversizedRequests)
{
    DMemoryHandle blocks[5];
    for (int i = 0; i < 4; ++i) {
        Mem().Allocate(blocks[i], 2'000'016);
        EXPECT_TRUE(blocks[i].IsValid()) << i;
    }
    Mem().Allocate(blocks[4], 2'000'016);
    EXPECT_FALSE(blocks[4].IsValid());
    for (int i = 0; i < 4; ++i) {
        Mem().Free(blocks[i]);
        EXPECT_FALSE(blocks[i].IsValid());
    }
    DMemoryHandle too_big;
    Mem().Allocate(too_big, 2'000'017);
    EXPECT_FALSE(too_big.IsValid());
}

TEST_F(tk_arena, BlocksComeBackLastInFirstOut)
{
    DMemoryHandle a, b;
    Mem().Allocate(a, 40);
    Mem().Allocate(b, 40);
    void* const freed = b.Get();
    Mem().Free(b);
    DMemoryHandle again;
    Mem().Allocate(again, 33);
    EXPECT_EQ(again.Get(), freed);

    // Pointers that are not blocks of the arena are ignored.
    int outside = 0;
    DMemoryHandle foreign(&outside);
    Mem().Free(foreign);
    EXPECT_FALSE(foreign.IsValid());
    DMemoryHandle inside(static_cast<char*>(a.Get()) + 8);
    EXPECT_FALSE(Mem().Owns(inside));
    EXPECT_EQ(Mem().BlockSize(inside), 0u);
    Mem().Free(inside);
    DMemoryHandle next;
    Mem().Allocate(next, 33);
    EXPECT_NE(next.Get(), static_cast<char*>(a.Get()) + 8);
    Mem().Free(a);
    Mem().Free(again);
    Mem().Free(next);
}

// Every pool, whatever its block size, knows its blocks' starts and nothing
// in between: blocks are found by multiplying with the size's reciprocal.
TEST_F(tk_arena, OnlyBlockStartsAreBlocksInEveryPool)
{
    for (const uint32_t size : {16u, 48u, 80u, 96u, 112u, 256u, 8192u, 65536u, 2'000'016u}) {
        DMemoryHandle block;
        Mem().Allocate(block, size);
        ASSERT_TRUE(block.IsValid()) << size;
        EXPECT_TRUE(Mem().Owns(block)) << size;
        EXPECT_EQ(Mem().BlockSize(block), size);
        for (const uint32_t into : {1u, 8u, size / 2, size - 1}) {
            EXPECT_FALSE(Mem().Owns(DMemoryHandle(static_cast<char*>(block.Get()) + into))) << size << " " << into;
        }
        // The first block taken from a pool has a neighbour.
        EXPECT_TRUE(Mem().Owns(DMemoryHandle(static_cast<char*>(block.Get()) + size))) << size;
        Mem().Free(block);
    }
}

TEST_F(tk_arena, ReallocateKeepsOrMovesTheBlock)
{
    DMemoryHandle block;
    Mem().Allocate(block, 20);
    std::memcpy(block.Get(), "0123456789abcdefghijklmnopqrstu", 32);
    DMemoryHandle same;
    Mem().Reallocate(same, block, 30);
    EXPECT_EQ(same.Get(), block.Get());

    DMemoryHandle moved;
    Mem().Reallocate(moved, block, 100);
    ASSERT_TRUE(moved.IsValid());
    EXPECT_NE(moved.Get(), block.Get());
    EXPECT_EQ(Mem().BlockSize(moved), 112u);
    EXPECT_EQ(std::memcmp(moved.Get(), "0123456789abcdefghijklmnopqrstu", 32), 0);
    // The old block went back: the next 32-byte request gets it.
    DMemoryHandle reuse;
    Mem().Allocate(reuse, 32);
    EXPECT_EQ(reuse.Get(), block.Get());
    Mem().Free(moved);
    Mem().Free(reuse);
}

TEST_F(tk_arena, SecondInitialisationFails)
{
    std::vector<uint8_t> other(Mem().RequiredMemorySize());
    EXPECT_FALSE(Mem().InitializeMemory(other.data()));
}

#if defined(SKYLINE_ASAN)
// Blocks not handed out are poisoned, so a use after Free is caught like one
// on the heap.
TEST_F(tk_arena, FreedBlockIsPoisoned)
{
    EXPECT_DEATH(
        {
            DMemoryHandle block;
            Mem().Allocate(block, 64);
            volatile char* const p = static_cast<char*>(block.Get());
            Mem().Free(block);
            p[8] = 1;
        },
        "use-after-poison");
}
#endif

TEST_F(tk_arena, StringsFromText)
{
    const DString measured("abc", DString::kMeasure);
    EXPECT_EQ(measured.Length(), 3u);
    EXPECT_EQ(measured.Capacity(), 4u);
    EXPECT_STREQ(measured.Data(), "abc");
    const DString one("xyz", 1);
    EXPECT_EQ(one.Length(), 1u);
    EXPECT_STREQ(one.Data(), "x");
    const DString cut("abcdef", 2);
    EXPECT_STREQ(cut.Data(), "ab");
    // A text of a known length is read no further than that length: four
    // bytes with no terminator after them (ASan reports a read past them).
    const std::unique_ptr<char[]> unterminated(new char[4]{'w', 'x', 'y', 'z'});
    const DString exact(unterminated.get(), 4);
    EXPECT_STREQ(exact.Data(), "wxyz");
    const DString none(static_cast<const char*>(nullptr), DString::kMeasure);
    EXPECT_FALSE(none.IsValid());
    const DString copy(measured);
    EXPECT_STREQ(copy.Data(), "abc");
    EXPECT_NE(copy.Data(), measured.Data());
    EXPECT_EQ(copy.Capacity(), 4u);

    const DWideString wide(u"h\u00e9", DWideString::kMeasure);
    EXPECT_EQ(wide.Length(), 2u);
    EXPECT_EQ(wide.Capacity(), 3u);
    EXPECT_EQ(wide.Data()[1], u'\u00e9');
}

TEST_F(tk_arena, StringGrowthDoublesTheRoom)
{
    DString text("abcd");
    ASSERT_EQ(text.Reserve(5).Code, 0);
    ASSERT_EQ(text.Capacity(), 5u);
    EXPECT_EQ(text.Append("xyz", 3).Code, 0);
    EXPECT_EQ(text.Capacity(), 11u);
    EXPECT_STREQ(text.Data(), "abcdxyz");
    EXPECT_EQ(text.Append("", 0).Code, 0);
    EXPECT_EQ(text.Append(static_cast<const char*>(nullptr), 2).Code, -999);
    DString invalid;
    EXPECT_EQ(invalid.Append("a", 1).Code, -979);
    EXPECT_EQ(invalid.Clear().Code, -979);
}

TEST_F(tk_arena, ArrayReserveAndGrowth)
{
    DArray<uint32_t> numbers(10);
    ASSERT_TRUE(numbers.IsValid());
    EXPECT_EQ(numbers.Reserve(8).Code, -999);
    EXPECT_EQ(numbers.Reserve(10).Code, 0);
    for (uint32_t i = 0; i < 11; ++i) {
        ASSERT_EQ(numbers.PushBack(i).Code, 0);
    }
    EXPECT_EQ(numbers.Capacity(), 20u);
    EXPECT_EQ(numbers[10], 10u);

    DArray<uint32_t> moved(std::move(numbers));
    EXPECT_FALSE(numbers.IsValid());
    EXPECT_EQ(moved.Size(), 11u);
    EXPECT_EQ(moved.Clear().Code, 0);
    EXPECT_EQ(moved.Size(), 0u);
    EXPECT_TRUE(moved.IsValid());
}

// Past ArraySize the access is reported; a caller that goes on after the
// handler returns touches a dummy element, never the memory after the array.
TEST_F(tk_arena, OutOfRangeIndexStaysInBounds)
{
    tk::core::SetAssertHandler(&IgnoreAssert);
    DArray<uint64_t> numbers(2);
    numbers.PushBack(uint64_t{5});
    numbers.PushBack(uint64_t{6});
    uint64_t& beyond = numbers[7];
    beyond = 99;
    uint64_t& at_size = numbers[2];  // accepted, but outside the storage
    at_size = 98;
    EXPECT_EQ(numbers[0], 5u);
    EXPECT_EQ(numbers[1], 6u);
    EXPECT_NE(&beyond, numbers.Data() + 7);
    EXPECT_NE(&at_size, numbers.Data() + 2);
    const DString text("ab");
    EXPECT_EQ(text[2], '\0');  // the terminator is addressable
}

TEST_F(tk_arena, ExhaustedPoolsFailWithoutChangingTheObject)
{
    DString text("abc");
    std::vector<DMemoryHandle> taken;
    for (;;) {
        DMemoryHandle block;
        Mem().Allocate(block, 0);
        if (!block.IsValid()) {
            break;
        }
        taken.push_back(std::move(block));
    }
    EXPECT_EQ(text.Append("defgh", 5).Code, -1000);
    EXPECT_STREQ(text.Data(), "abc");
    EXPECT_EQ(text.Capacity(), 4u);
    DString fresh("x");
    EXPECT_FALSE(fresh.IsValid());
    for (DMemoryHandle& block : taken) {
        Mem().Free(block);
    }
}

TEST_F(tk_arena, ThreadsNeverShareABlock)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::vector<void*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kRounds; ++i) {
                DMemoryHandle block;
                Mem().Allocate(block, 24);
                if (block.IsValid()) {
                    // Mark the block as this thread's; a block handed to two
                    // threads at once would show another mark.
                    std::memset(block.Get(), t + 1, 24);
                    for (int k = 0; k < 24; ++k) {
                        if (static_cast<char*>(block.Get())[k] != t + 1) {
                            seen[t].push_back(nullptr);
                        }
                    }
                    Mem().Free(block);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& marks : seen) {
        EXPECT_TRUE(marks.empty());
    }
    EXPECT_EQ(FreeBlocks(), 3336u);
}
