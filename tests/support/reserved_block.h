// Address space reserved and committed the way the game makes its windows
// (nothing is touched until an allocation uses it), released with the block:
// memory of a test's own for code that is given a window to manage.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

struct reserved_block {
    explicit reserved_block(uint64_t bytes) : size(bytes)
    {
        base = static_cast<uint8_t*>(os_vm_reserve(size));
        if (base != nullptr && !os_vm_commit(base, size)) {
            os_vm_release(base, size);
            base = nullptr;
        }
    }
    ~reserved_block()
    {
        if (base != nullptr) {
            os_vm_release(base, size);
        }
    }
    reserved_block(const reserved_block&) = delete;
    reserved_block& operator=(const reserved_block&) = delete;

    uint8_t* base = nullptr;  // null when the system refused the memory
    uint64_t size;
};
