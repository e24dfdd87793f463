// Common base of the allocators that free single allocations (page and
// compacting pools): the stack-only operations answer "no".
#pragma once

#include "lib/jolib/util/memory/allocator.h"

/// Base of the freeing allocators.
class v_memmgr_base : public v_allocator {
public:
    using v_allocator::v_allocator;

    bool is_stack_pool() override { return false; }
    bool supports_free() override { return true; }
    bool reserved_1() override { return false; }
    bool is_split() override { return false; }
    void* reserved_2() override { return nullptr; }
    uint64_t largest_free_block() override { return free_bytes(); }
    void reset(const char* file = nullptr, int line = 0) override { release_all(file, line); }
    void notify(uint64_t, uint64_t, uint64_t) override {}
    uint64_t default_alignment() override { return 0; }
    void* alloc_rest(uint64_t, const char* = nullptr, int = 0) override { return nullptr; }
    bool align_top(uint64_t, const char* = nullptr, int = 0) override { return false; }
    bool release_bytes(uint64_t, const char* = nullptr, int = 0) override { return false; }
    uint64_t set_mark() override { return 0; }
    bool release_to(uint64_t, const char* = nullptr, int = 0) override { return false; }
    void* reserved_3() override { return nullptr; }
    void reserved_4() override {}
    void set_second_pool(v_allocator*) override {}
    v_allocator* second_pool() override { return nullptr; }
    bool can_alloc_pair(uint64_t, uint64_t, uint64_t, uint64_t) override { return false; }
    bool accepts(uint64_t) override { return true; }
};
