// Soundbank slot allocators: fixed slots of memory into which the game loads
// banks on demand.
#pragma once

#include <cstdint>

struct v_wwise_gameside_file_lookup_data;

class soundbank_slot_allocator {
public:
    virtual ~soundbank_slot_allocator() = default;
    virtual bool load(uint32_t bank_id) = 0;
    virtual bool load_by_name(const char* name) = 0;
    virtual bool unload(uint32_t bank_id) = 0;
    virtual bool unload_by_name(const char* name) = 0;
    virtual bool unload_all() = 0;
    // 100 not loaded, 101 loading, 102 loaded.
    virtual int32_t status(uint32_t bank_id) = 0;
    virtual int32_t status_by_name(const char* name) = 0;
};

// Run by the soundbank task for every registered allocator (none is made yet).
void soundbank_slot_allocator_step(soundbank_slot_allocator* allocator);
// The lookup entry of a file in the allocator's loaded banks (none yet).
const v_wwise_gameside_file_lookup_data* soundbank_slot_allocator_find_file(soundbank_slot_allocator* allocator,
                                                                            uint32_t file_id);
// The pool of bank names; created empty at start-up.
bool audiolib_bank_name_pool_init();
