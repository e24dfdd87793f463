// A test fixture that hands the online library's memory manager an arena
// owned by the test, so that every test starts from full pools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tkonline/core/dassert.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

class tk_arena : public ::testing::Test {
protected:
    void SetUp() override
    {
        tk::utilities::DAllocator& allocator = tk::utilities::DAllocator::Get();
        m_arena = std::make_unique_for_overwrite<uint8_t[]>(allocator.RequiredMemorySize());
        ASSERT_TRUE(allocator.InitializeMemory(m_arena.get()));
    }
    void TearDown() override
    {
        tk::utilities::DAllocator::Get().ShutdownMemory();
        tk::core::SetAssertHandler(nullptr);
        tk::core::SetLogHandler(nullptr);
    }

    // Every block of the arena still free: allocate until the pools run dry,
    // then give everything back. Equal before and after an operation means
    // the operation returned all it took.
    static uint32_t FreeBlocks()
    {
        tk::utilities::DAllocator& allocator = tk::utilities::DAllocator::Get();
        std::unique_ptr<tk::utilities::DMemoryHandle[]> taken(new tk::utilities::DMemoryHandle[4000]);
        uint32_t count = 0;
        for (;;) {
            tk::utilities::DMemoryHandle block;
            allocator.Allocate(block, 0);
            if (!block.IsValid()) {
                break;
            }
            taken[count++] = std::move(block);
        }
        for (uint32_t i = count; i-- > 0;) {
            allocator.Free(taken[i]);
        }
        return count;
    }

private:
    std::unique_ptr<uint8_t[]> m_arena;
};
