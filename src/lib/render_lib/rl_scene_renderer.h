// What submit hands to the scene renderer. For now the scene renderer's
// batch records the entries it is handed into the lists the caller gives;
// sorting and drawing them come with the scene renderer's issue.
#pragma once

#include <cstdint>

class rl_camera;
class rl_renderable_instance;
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
