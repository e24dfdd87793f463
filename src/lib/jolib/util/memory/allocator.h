// The interface every allocator of the engine implements. Code that only
// needs "somewhere to put bytes" takes a v_allocator* and never cares whether
// the memory comes from a stack pool, a virtual pool or a freeing allocator.
#pragma once

#include <cstdint>

// Bits of v_allocator::flags.
constexpr uint32_t ALLOCATOR_FLAG_SINGLE = 0x00000001;       // one allocation at a time
constexpr uint32_t ALLOCATOR_FLAG_CHECKING = 0x00000002;     // set_checking
constexpr uint32_t ALLOCATOR_FLAG_VIRTUAL = 0x00000010;      // marker: virtual pools
constexpr uint32_t ALLOCATOR_FLAG_OWNER_BLOCK = 0x00000020;  // marker: block supplied by the owner
constexpr uint32_t ALLOCATOR_FLAG_STREAMING = 0x00000100;    // marker: owned by a streaming allocator
constexpr uint32_t ALLOCATOR_FLAG_USER = 0x01000000;         // set_user_flag

constexpr uint8_t ALLOCATOR_STATE_OPEN = 0;
constexpr uint8_t ALLOCATOR_STATE_LOCKED = 1;  // every alloc, release and resize fails

// release_to() with this offset goes back to the saved mark.
constexpr uint64_t ALLOCATOR_MARK = 0xFFFFFFFFu;

// What a stack pool returns for a zero-size request: not null (so callers
// do not take it for a failure), never to be dereferenced or freed.
inline void* const ALLOCATOR_EMPTY_ALLOC = reinterpret_cast<void*>(uintptr_t{0xFF});

constexpr uint32_t ALLOCATOR_NAME_SIZE = 32;  // 31 characters and the terminator

/// Interface of every allocator. Not internally locked unless a derived
/// class says so. Destruction frees nothing: blocks belong to their supplier.
class v_allocator {
public:
    v_allocator();  // "Untitled Allocator", flags 0
    v_allocator(const char* name, uint32_t flags);
    v_allocator(const v_allocator&) = delete;
    v_allocator& operator=(const v_allocator&) = delete;
    virtual ~v_allocator();

    virtual bool is_ready() = 0;
    virtual void set_checking(bool on);
    virtual void set_user_flag(bool on);
    virtual void* get_base() = 0;
    virtual bool owns(const void* pointer) = 0;
    virtual bool is_stack_pool() = 0;
    virtual bool supports_free() = 0;
    virtual bool reserved_1() = 0;
    virtual bool is_split() = 0;
    virtual uint64_t free_bytes() = 0;
    virtual uint64_t used_bytes() = 0;
    virtual uint64_t peak_bytes() = 0;
    virtual uint64_t total_bytes() = 0;
    virtual void* reserved_2() = 0;
    virtual uint64_t largest_free_block() = 0;
    virtual bool can_alloc(uint64_t size, uint64_t alignment) = 0;
    // Alignment 0 asks for the allocator's default. file/line are diagnostic.
    virtual void* alloc(uint64_t size, uint64_t alignment = 0, const char* file = nullptr, int line = 0) = 0;
    virtual void* resize_last(void* pointer, uint64_t new_size, uint64_t alignment) = 0;
    virtual bool release_all(const char* file = nullptr, int line = 0) = 0;
    virtual void reset(const char* file = nullptr, int line = 0) = 0;
    virtual void notify(uint64_t a, uint64_t b, uint64_t c) = 0;
    virtual uint64_t default_alignment() = 0;
    virtual void* alloc_rest(uint64_t alignment, const char* file = nullptr, int line = 0) = 0;
    virtual bool align_top(uint64_t alignment, const char* file = nullptr, int line = 0) = 0;
    virtual bool release_bytes(uint64_t count, const char* file = nullptr, int line = 0) = 0;
    virtual uint64_t set_mark() = 0;
    virtual bool release_to(uint64_t offset, const char* file = nullptr, int line = 0) = 0;
    virtual uint64_t block_size(const void* pointer) = 0;
    virtual void* reserved_3() = 0;
    virtual void free(void* pointer, const char* file = nullptr, int line = 0) = 0;
    virtual void reserved_4() = 0;
    virtual void set_second_pool(v_allocator* pool) = 0;
    virtual v_allocator* second_pool() = 0;
    virtual bool can_alloc_pair(uint64_t size, uint64_t second_size, uint64_t alignment, uint64_t second_alignment) = 0;
    virtual bool accepts(uint64_t value) = 0;

    // Copies the name, cut to 31 characters; null gives an empty name.
    void set_name(const char* new_name);

    uint8_t state;
    uint32_t flags;
    char name[ALLOCATOR_NAME_SIZE];
};
