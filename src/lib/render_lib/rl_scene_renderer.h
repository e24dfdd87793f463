// The scene renderer: turns a scene into draw calls. For now the class with
// its operations in their order, all doing nothing, the fields the scene
// sets, and what submit hands to it (its batch records the entries it is
// handed into the lists the caller gives). Every scene creates the frame
// pipeline's derived renderer; the lists, sorting and drawing come with the
// scene renderer's issue.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class mempool;
class rl_camera;
class rl_cubemap;
class rl_metrics;
class rl_render_settings;
class rl_renderable_instance;
class rl_scene;
class rl_scene_entity;
struct rl_pass_context;

/// One drawable item an instance collected: its material, distance and draw
/// value.
struct rl_batch_item {
    uint32_t material;
    float distance;
    uint32_t draw_value;
};

struct rl_batch_item_list {
    rl_batch_item* items;
    int32_t count;
    int32_t capacity;
};

struct rl_instance_list {
    rl_renderable_instance** items;
    int32_t count;
    int32_t capacity;
};

/// One entry of the scene renderer's batches.
struct rl_batch_entry {
    rl_renderable_instance* instance;
    const rl_pass_context* context;
    rl_batch_item item;
    int32_t pass_argument;
};

struct rl_batch_lists {
    rl_batch_entry* entries;
    int32_t count;
    int32_t capacity;
};

/// A pass's view of the frame while instances submit themselves: its batch
/// lists, its pass mask, the camera, and the collection lists of the
/// material-batch path.
struct rl_pass_context {
    rl_batch_lists* lists;
    uint32_t pass_mask;
    const rl_camera* camera;
    rl_batch_item_list general_items;
    rl_batch_item_list fast_items;
    rl_instance_list general_instances;
    rl_instance_list fast_instances;
};

/// Adds one draw entry of an instance to the batches; dropped when the
/// lists are full.
void rl_scene_renderer_add_batch(rl_batch_lists* lists, rl_renderable_instance* instance,
                                 const rl_pass_context* context, const rl_batch_item& item, int32_t pass_argument);

/// Abstract: the frame pipeline's class fills the frame-level operations.
/// The operations below are in their fixed order and do nothing here.
class rl_scene_renderer : public rl_base_object {
public:
    // Makes the renderer's metrics record.
    rl_scene_renderer();
    // Releases the metrics record.
    ~rl_scene_renderer() override;

    virtual void initialise(mempool* scene_pool) { (void)scene_pool; }
    virtual void set_view_camera(rl_camera* camera) { (void)camera; }
    virtual int32_t render_frame() { return 0; }
    virtual int32_t render_view(int32_t view, int32_t a, uint8_t b);
    virtual int32_t get_frame_option() { return 0; }
    virtual void set_frame_option(int32_t value) { (void)value; }
    virtual int32_t view_id(int32_t a, int32_t b);
    virtual void render_to_target(int32_t target) { (void)target; }
    virtual void collect_forward_lights() {}
    virtual void reset_light_counter() {}
    virtual void* aux_object() { return nullptr; }
    virtual void set_render_settings(const rl_render_settings* settings) { (void)settings; }
    virtual rl_render_settings* get_render_settings() { return nullptr; }
    virtual int32_t cubemap_slot(int32_t index, int32_t count, rl_cubemap* cubemap);
    virtual void draw_list_depth_only(rl_scene_entity** list, int32_t count);
    virtual void request_capture() {}
    virtual void begin_view(bool secondary) { (void)secondary; }
    virtual void end_view() {}
    virtual void update_visibility() {}
    virtual void reset_scratch_list() {}
    virtual void gather_render_lists(bool secondary) { (void)secondary; }
    virtual void prepare_lights() {}
    virtual void extension_1() {}
    virtual void draw_batched_secondary(bool prepass) { (void)prepass; }
    virtual void draw_batched_primary() {}
    virtual void draw_extra() {}
    virtual void draw_wireframe_overlay() {}
    virtual void draw_lists(int32_t ignored, bool depth_only, bool preview);
    virtual void set_target_size_constant() {}
    virtual void reset_intensity() {}
    virtual void extension_2() {}
    virtual void extension_3() {}
    virtual void begin_depth_only() {}
    virtual void end_depth_only() {}
    virtual void extension_4() = 0;
    virtual void extension_5() = 0;
    virtual void extension_6() = 0;
    virtual void draw_category_list(int32_t ignored, bool parts, int32_t mode, uint32_t flags, bool preview);
    virtual void draw_scene_attachment(int32_t a, int32_t b);
    virtual void draw_list(rl_scene_entity** list, int32_t count, int32_t selector, bool forward);
    virtual void collect_flagged(rl_scene_entity** list, int32_t count);

    rl_scene* scene = nullptr;
    rl_metrics* metrics = nullptr;
    mempool* pool = nullptr;
    // The cached draw state of the frame pipeline: a history byte and index.
    uint8_t pipeline_history = 0;
    int32_t history_index = -1;
};
