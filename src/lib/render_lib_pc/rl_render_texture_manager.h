// The render-texture manager of the frame pipeline, owned by the renderer.
// For now the window-sized subset the device side needs: per window
// context, target 0 (the main colour target, window-sized R8G8B8A8 with
// render-target and shader-resource views); shared by the manager, the
// main depth target 51 (window-sized D24S8, typeless so that it can be
// sampled). The other targets come with the frame pipeline.
//
// Main thread (start-up and display-mode changes, with no frame in flight).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "platform/gpu/gpu.h"

class rl_generic_window_context;

constexpr int32_t RL_RENDER_TARGETS = 84;
constexpr int32_t RL_RENDER_TEXTURE_MAIN_HDR = 0;
constexpr int32_t RL_RENDER_TEXTURE_GBUFFER_DEPTH = 51;
// Three shared window-sized colour targets, each with a paired texture of its
// size that a copy fills (the game clears them after a display-mode change).
constexpr int32_t RL_RENDER_TEXTURE_WINDOW_FIRST = 73;
constexpr int32_t RL_RENDER_TEXTURE_WINDOW_COUNT = 3;

// Engine format codes of rl_texture_create that the targets use.
constexpr uint32_t RL_TARGET_FORMAT_DEPTH_STENCIL = 4;
constexpr uint32_t RL_TARGET_FORMAT_RGBA8 = 7;

/// A render target: its texture (a renderer-texture handle) and size.
struct rl_render_target_record {
    uint32_t texture;
    int32_t width;
    int32_t height;
};

void rl_render_target_record_init(rl_render_target_record* record);
/// Releases what the record holds, then makes its texture (rl_texture_create
/// flags); false when no texture could be made.
bool rl_render_target_record_create(rl_render_target_record* record, int32_t width, int32_t height,
                                    uint32_t format_code, uint32_t flags, uint32_t mip_count);
void rl_render_target_record_release(rl_render_target_record* record);

class rl_generic_render_texture_manager : public rl_base_object {
public:
    // Releases the shared targets.
    ~rl_generic_render_texture_manager() override;
    void release() override { rl_destroy_and_free(this); }
    // Makes the window-sized shared targets for the thread's window context.
    virtual void initialize();

    rl_render_target_record shared[RL_RENDER_TARGETS] = {};
    rl_render_target_record window_pairs[RL_RENDER_TEXTURE_WINDOW_COUNT] = {};
};

/// A manager from the renderer allocator; null without room.
rl_generic_render_texture_manager* rl_render_texture_manager_create();
rl_generic_render_texture_manager* rl_render_texture_manager_get();

/// The per-window targets of a context, at its size; false when one cannot
/// be made.
bool rl_render_texture_manager_create_window_targets(rl_generic_render_texture_manager* manager,
                                                     rl_generic_window_context* context);
void rl_render_texture_manager_release_window_targets(rl_generic_render_texture_manager* manager,
                                                      rl_generic_window_context* context);
/// The shared targets whose size follows the window.
void rl_render_texture_manager_release_sized_targets(rl_generic_render_texture_manager* manager);
/// Makes them again at the size of the thread's window context; false when
/// there is none or a target cannot be made.
bool rl_render_texture_manager_recreate_sized_targets(rl_generic_render_texture_manager* manager);
/// Makes one shared target again (after an anti-aliasing change). For now
/// records its call; the targets come with the frame pipeline.
void rl_render_texture_manager_recreate_target(int32_t target);
/// The record of a target: per-window ids from the context (the thread's
/// window context when null), shared ones from the manager; null for ids
/// out of range.
rl_render_target_record* rl_render_target_get(rl_generic_render_texture_manager* manager, int32_t id,
                                              rl_generic_window_context* context);

/// The paired texture of targets 73-75; null for other ids or without a
/// manager.
rl_render_target_record* rl_render_target_pair_get(rl_generic_render_texture_manager* manager, int32_t id);
/// Clears a target's colour on the immediate context; false when the target
/// has no texture or view.
bool rl_render_target_clear(rl_generic_render_texture_manager* manager, int32_t id, const float rgba[4]);
/// Copies a target into its paired texture; false without both.
bool rl_render_target_copy_to_pair(rl_generic_render_texture_manager* manager, int32_t id);

/// The shader-resource view of a texture id. For now: -1 gives none, a
/// bitmap handle the linear view of its peg texture (through the bitmap
/// manager's entry), other ids none until dynamic textures exist.
gpu::ShaderResourceView* rl_texture_id_to_view(int32_t texture);
