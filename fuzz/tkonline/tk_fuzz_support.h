// Shared by the online library's fuzz targets: the allocator's arena, the
// assertion handler, and a count of free blocks to show that a run gave
// back every block it took.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tkonline/core/dassert.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

// Gives the allocator its arena, once per process; the arena lives until exit.
inline void tk_fuzz_init_arena()
{
    static std::unique_ptr<uint8_t[]> arena(new uint8_t[tk::utilities::DAllocator::Get().RequiredMemorySize()]);
    tk::utilities::DAllocator::Get().InitializeMemory(arena.get());
}

// Stops the run on an assertion no input may reach.
[[noreturn]] inline void tk_fuzz_assertion_failed(const char* expression, const char* function, const char* message)
{
    std::fprintf(stderr, "assertion '%s' in %s: %s\n", expression, function, message);
    std::abort();
}

// Every block still free: takes them all, then gives them back.
inline uint32_t tk_fuzz_free_blocks()
{
    using tk::utilities::DAllocator;
    static tk::utilities::DMemoryHandle taken[4096];
    uint32_t count = 0;
    for (; count < 4096; ++count) {
        DAllocator::Get().Allocate(taken[count], 0);
        if (!taken[count].IsValid()) {
            break;
        }
    }
    for (uint32_t i = count; i-- > 0;) {
        DAllocator::Get().Free(taken[i]);
    }
    return count;
}

// The arena and the handler installed; gives the number of free blocks a run
// must leave.
inline uint32_t tk_fuzz_setup(tk::core::AssertHandler handler)
{
    tk_fuzz_init_arena();
    tk::core::SetAssertHandler(handler);
    return tk_fuzz_free_blocks();
}

// Stops the run when fewer than `all_blocks` blocks are free.
inline void tk_fuzz_check_blocks(uint32_t all_blocks)
{
    if (tk_fuzz_free_blocks() != all_blocks) {
        std::fprintf(stderr, "memory blocks were not given back\n");
        std::abort();
    }
}
