#include "lib/audio/audiolib_slot_allocator.h"

#include "lib/jolib/util/strings/string_pool.h"

namespace {

// Holds the bank names the allocators are given by name.
alignas(16) char g_name_block[8192];
string_pool g_names;

}  // namespace

void soundbank_slot_allocator_step(soundbank_slot_allocator*) {}

const v_wwise_gameside_file_lookup_data* soundbank_slot_allocator_find_file(soundbank_slot_allocator*, uint32_t)
{
    return nullptr;
}

bool audiolib_bank_name_pool_init()
{
    string_pool_init(&g_names, g_name_block, sizeof(g_name_block), "bank names");
    return true;
}
