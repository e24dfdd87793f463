// The platform batched pass: builds one draw item per settled batch (on
// the calling thread and, when asked, worker threads that claim chunks of
// batches through one atomic counter) and draws them material by material,
// each item one instanced draw of its mesh part with the batch's 16-byte
// instance data in the frame's dynamic vertex buffer. Passes come from a
// class pool. Drawing runs on the thread that holds the immediate context.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_factory.h"

class rl_mesh;

constexpr uint32_t RL_GENERIC_BATCHED_PASS_KEY = 287528979u;
constexpr int32_t RL_BATCHED_DRAW_ITEMS = 5120;
constexpr int32_t RL_BATCHED_CHUNK = 64;             // batches a worker claims at once
constexpr int32_t RL_BATCHED_SCREEN_RUN = 256;       // 32-byte entries drawn together
constexpr uint32_t RL_MATERIAL_SCREEN_FIRST = 0x20;  // record flag: drawn in the first run

struct rl_batch_draw_item {
    uint32_t material;
    uint32_t pass_mask;
    const rl_batch_instance* data;
    uint32_t count;
    const rl_mesh* mesh;
    int32_t part;
};

class rl_generic_batched_pass : public rl_pooled<rl_generic_batched_pass, rl_batched_pass> {
public:
    static rl_factory_registration& registration();

    // The counts clamped, then the draw items: one per batch that is not
    // dropped and has instances (over 5,119: overflow 8), ordered by
    // material and part (descending); the 32-byte entries sorted.
    void publish() override;
    // Items grouped by material: for a group with an item in the mask, each
    // pass of the material draws the group's items in the mask. Without the
    // flag, then engine constant 8 from the camera's planes, the 32-byte
    // entries and the renderables (drawing with fade, each change of fade
    // first sets the stencil reference to fade x 255 with bit 0 set).
    void draw(uint32_t mask, bool flag) override;
    // The same, each material pass only when the material has it for the
    // selector.
    void draw_selected(uint32_t mask, int32_t selector) override;
    // Twice when switched on: first the entries whose material has record
    // flag 0x20, then the others, in runs of up to 256 sharing (material,
    // part), each run with every pass of its material.
    void draw_screen_entries() override;
    // One run of 32-byte entries; what they draw is the mesh renderers'.
    virtual void draw_screen_run(const rl_batch_screen_entry* entries, int32_t count, bool first_run)
    {
        (void)entries;
        (void)count;
        (void)first_run;
    }

    rl_batch_draw_item* items = nullptr;
    std::atomic<int32_t> item_count{0};
    int32_t workers = 0;            // job threads besides the calling one
    uint8_t screen_entries_on = 0;  // a renderer setting
    std::atomic<int32_t> next_chunk{0};

private:
    void draw_items(uint32_t mask, int32_t selector);
    void build_items();
};

/// A pass from its pool; null when the pool is empty.
rl_generic_batched_pass* rl_generic_batched_pass_create();
/// The material of a 32-byte entry (the u32 at byte 16).
uint32_t rl_batch_screen_entry_material(const rl_batch_screen_entry& entry);
