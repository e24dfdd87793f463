// A lock-free stack of 32-bit slot indices over a caller-owned link array,
// for free lists and hand-over lists shared between threads. The head keeps a
// 32-bit tag beside the index in one 64-bit atomic and every change bumps the
// tag, so a pop that read a head which was popped and pushed back meanwhile
// fails its exchange and retries (no ABA).
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t LOCKFREE_INDEX_NONE = 0xFFFFFFFFu;

class lockfree_index_stack {
public:
    lockfree_index_stack() = default;
    lockfree_index_stack(const lockfree_index_stack&) = delete;
    lockfree_index_stack& operator=(const lockfree_index_stack&) = delete;

    // Sets the stack over `links` (one per slot, `count` slots) and empties
    // it; with `fill` every slot is pushed so that pops give 0, 1, 2 ...
    void init(std::atomic<uint32_t>* links, uint32_t count, bool fill)
    {
        m_links = links;
        m_head.store(pack(0, LOCKFREE_INDEX_NONE), std::memory_order_relaxed);
        for (uint32_t i = count; fill && i > 0; --i) {
            push(i - 1);
        }
    }

    void push(uint32_t index)
    {
        uint64_t old = m_head.load(std::memory_order_relaxed);
        do {
            m_links[index].store(index_of(old), std::memory_order_relaxed);
        } while (!m_head.compare_exchange_weak(old, pack(tag_of(old) + 1, index), std::memory_order_release,
                                               std::memory_order_relaxed));
    }

    // LOCKFREE_INDEX_NONE when empty.
    uint32_t pop()
    {
        uint64_t old = m_head.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t top = index_of(old);
            if (top == LOCKFREE_INDEX_NONE) {
                return top;
            }
            const uint32_t next = m_links[top].load(std::memory_order_relaxed);
            if (m_head.compare_exchange_weak(old, pack(tag_of(old) + 1, next), std::memory_order_acquire,
                                             std::memory_order_acquire)) {
                return top;
            }
        }
    }

    // Takes the whole stack at once (newest first); walk it with next().
    uint32_t pop_all()
    {
        uint64_t old = m_head.load(std::memory_order_relaxed);
        while (!m_head.compare_exchange_weak(old, pack(tag_of(old) + 1, LOCKFREE_INDEX_NONE), std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
        }
        return index_of(old);
    }

    // The slot after `index` in a chain taken by pop_all.
    uint32_t next(uint32_t index) const { return m_links[index].load(std::memory_order_relaxed); }

    bool empty() const { return index_of(m_head.load(std::memory_order_relaxed)) == LOCKFREE_INDEX_NONE; }

private:
    static uint64_t pack(uint32_t tag, uint32_t index) { return (static_cast<uint64_t>(tag) << 32) | index; }
    static uint32_t tag_of(uint64_t head) { return static_cast<uint32_t>(head >> 32); }
    static uint32_t index_of(uint64_t head) { return static_cast<uint32_t>(head); }

    std::atomic<uint64_t> m_head{pack(0, LOCKFREE_INDEX_NONE)};
    std::atomic<uint32_t>* m_links = nullptr;
};
