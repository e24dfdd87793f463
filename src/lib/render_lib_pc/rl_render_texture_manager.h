// The render-texture manager of the frame pipeline, owned by the renderer.
// For now the subset the device side and the render-to-texture passes use:
// per window context, target 0 (the main colour target, window-sized
// R8G8B8A8 with render-target and shader-resource views); shared by the
// manager, the window-sized targets 10 (colour of late entries), 51 (the
// main depth, D24S8, typeless so that it can be sampled), 52 (depth of late
// entries) and 63 (the capture target, the back buffer's copy), and the
// cube target 72 (256 x 256 R8G8B8A8, six faces) of the water reflection.
// The other targets come with the frame pipeline.
//
// Main thread (start-up and display-mode changes, with no frame in flight).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_render_targets.h"
#include "platform/gpu/gpu.h"

class rl_generic_window_context;

constexpr int32_t RL_RENDER_TARGETS = 84;
constexpr int32_t RL_RENDER_TEXTURE_MAIN_HDR = 0;
constexpr int32_t RL_RENDER_TEXTURE_LATE_COLOR = 10;
constexpr int32_t RL_RENDER_TEXTURE_GBUFFER_DEPTH = 51;
constexpr int32_t RL_RENDER_TEXTURE_LATE_DEPTH = 52;
constexpr int32_t RL_RENDER_TEXTURE_CAPTURE = 63;
constexpr int32_t RL_RENDER_TEXTURE_REFLECTION_CUBE = 72;
constexpr int32_t RL_RENDER_TEXTURE_REFLECTION_CUBE_SIZE = 256;
// Three shared window-sized colour targets, each with a paired texture of its
// size that a copy fills (the game clears them after a display-mode change).
constexpr int32_t RL_RENDER_TEXTURE_WINDOW_FIRST = 73;
constexpr int32_t RL_RENDER_TEXTURE_WINDOW_COUNT = 3;

// Engine format codes of rl_texture_create that the targets use.
constexpr uint32_t RL_TARGET_FORMAT_DEPTH_STENCIL = 4;
constexpr uint32_t RL_TARGET_FORMAT_R8 = 5;
constexpr uint32_t RL_TARGET_FORMAT_RGBA8 = 7;

struct rl_texture_record;

void rl_render_target_record_init(rl_render_target_record* record);
/// Releases what the record holds, then makes its texture (rl_texture_create
/// flags); false when no texture could be made.
bool rl_render_target_record_create(rl_render_target_record* record, int32_t width, int32_t height,
                                    uint32_t format_code, uint32_t flags, uint32_t mip_count);
void rl_render_target_record_release(rl_render_target_record* record);

class rl_generic_render_texture_manager : public rl_render_texture_manager {
public:
    // Releases the shared targets.
    ~rl_generic_render_texture_manager() override;
    void release() override { rl_destroy_and_free(this); }
    // Makes the window-sized shared targets for the thread's window context.
    virtual void initialize();
    rl_render_target_record* target(int32_t id) override;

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
/// Every shared target (renderer shutdown).
void rl_render_texture_manager_release_shared_targets(rl_generic_render_texture_manager* manager);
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

/// The texture record of a target (null without one).
rl_texture_record* rl_render_texture_get(rl_generic_render_texture_manager* manager, int32_t id);
/// The three steps of readying a target for a render-to-texture face:
/// prepare makes the target's texture when it has none; refresh and activate
/// have nothing to do until the frame pipeline pools its targets. Render
/// thread.
void rl_render_texture_manager_prepare(int32_t id);
void rl_render_texture_manager_refresh(int32_t id);
void rl_render_texture_manager_activate(int32_t id);

/// The shader-resource view of a texture id: -1 gives none, a dynamic
/// texture's handle its view, a bitmap handle the linear view of its peg
/// texture (through the bitmap manager's entry), other ids none.
gpu::ShaderResourceView* rl_texture_id_to_view(int32_t texture);
