#include "lib/render_lib/rl_bitmap_texture.h"

#include <cstring>

#include "lib/jolib/bmpman/peg.h"
#include "platform/os/os.h"

namespace {

// The texture lock: the hooks run on any thread that publishes pegs.
os_critical_section g_texture_lock;
std::vector<rl_bitmap_call_record> g_log;

void set_texture_index(peg_entry* entry, uint32_t index)
{
    std::memcpy(entry->runtime + PEG_RUNTIME_TEXTURE_INDEX, &index, sizeof index);
}

// Logs the call. Nothing is created yet: the entry records the failed
// creation, so that no reader takes the cleared field for texture 0.
void record(const rl_bitmap_call_record& call, peg_entry* entry)
{
    g_texture_lock.enter();
    g_log.push_back(call);
    if (entry != nullptr) {
        set_texture_index(entry, RL_INVALID_TEXTURE);
    }
    g_texture_lock.leave();
}

}  // namespace

uint32_t rl_bitmap_texture_create(peg_entry* entry, const char* name, peg_entry*, uint16_t flags)
{
    record({rl_bitmap_call::create, entry, nullptr, name, flags}, entry);
    return RL_INVALID_TEXTURE;
}

void rl_bitmap_texture_release(peg_entry* entry)
{
    record({rl_bitmap_call::release, entry, nullptr, nullptr, 0}, entry);
}

uint32_t rl_bitmap_partner_texture_create(bmpman_slot*, peg_entry* partner, peg_entry* entry, uint16_t flags)
{
    record({rl_bitmap_call::partner_create, entry, partner, nullptr, flags}, entry);
    return RL_INVALID_TEXTURE;
}

std::vector<rl_bitmap_call_record> rl_bitmap_call_log()
{
    g_texture_lock.enter();
    std::vector<rl_bitmap_call_record> copy = g_log;
    g_texture_lock.leave();
    return copy;
}

void rl_bitmap_call_log_clear()
{
    g_texture_lock.enter();
    g_log.clear();
    g_texture_lock.leave();
}

bmpman_hooks bmpman_renderer_hooks()
{
    bmpman_hooks hooks{};
    hooks.bitmap_ready = rl_bitmap_texture_create;
    hooks.bitmap_dropped = rl_bitmap_texture_release;
    hooks.partner_ready = rl_bitmap_partner_texture_create;
    return hooks;
}
