// The base class of everything the scene draws. An instance joins the
// current scene when it is constructed and leaves it when it is destroyed,
// through the deferred scene operations; it carries its layer, the hidden
// flag, a colour block, a scale, the mesh it draws, the decals projected
// onto it and the bounds from which submit computes its distance.
//
// Threads: constructed, destroyed, shown and hidden on the thread that owns
// the scene. Construction and destruction go through the scene-operation
// queue; rl_renderable_instance_set_visible and the layer setters change
// the group at once and may be called only while scene operations are not
// deferred (asserted in debug builds).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_scene_entity.h"

class rl_material_map;
class rl_mesh;
struct rl_decal;
struct rl_decal_description;
struct rl_scratch_list;

// Flag bits that instances use (besides those of rl_scene_entity).
constexpr uint32_t RL_INSTANCE_CONSTRUCTED = 0x1;
constexpr uint32_t RL_INSTANCE_CLEARED_AT_CONSTRUCTION = 0x2;
constexpr uint32_t RL_INSTANCE_SPECIAL_LAYER = 0x400;
constexpr uint32_t RL_INSTANCE_NO_BATCH = 0x2000;
constexpr uint32_t RL_INSTANCE_SET_AT_CONSTRUCTION = 0x4000;
constexpr uint32_t RL_INSTANCE_FAST_BATCH = 0x20000;
constexpr uint32_t RL_INSTANCE_LAYER5 = 0x40000;
constexpr uint32_t RL_INSTANCE_MATERIAL_PROPERTY = 0x200000;
constexpr uint32_t RL_INSTANCE_DEFAULT_DRAW = 0x400000;
constexpr uint32_t RL_INSTANCE_ALTERNATE_DRAW = 0x800000;
constexpr uint32_t RL_INSTANCE_MATERIAL_PROPERTY_B = 0x1000000;

// The material-record bits behind the two material flags.
constexpr uint32_t RL_MATERIAL_FLAG_PROPERTY_A = 0x40000;
constexpr uint32_t RL_MATERIAL_FLAG_PROPERTY_B = 0x80000;

/// Process-wide switches the instances read.
struct rl_renderable_instance_switches {
    bool bounds_tracking = true;  // set_mesh updates the instance's place in its group
    bool alpha_path = false;      // instances whose alpha is not 1 take the general batch path
};
rl_renderable_instance_switches& rl_renderable_instance_get_switches();

/// Virtual operations after rl_scene_entity's update (here: update_decals,
/// which ages the decals) and gather (here: submit).
class rl_renderable_instance : public rl_scene_entity {
public:
    // Joins the current scene (scene operation 0: queued while deferred).
    rl_renderable_instance();
    // Leaves the scene (scene operation 2) and releases the decals.
    ~rl_renderable_instance() override;

    void update(rl_pass_context* context) override;
    // Submit: hands the instance's draw entries to the scene renderer.
    void gather(rl_pass_context* context) override;

    virtual void render(uint32_t render_flags) = 0;
    virtual void mesh_hook_a() {}
    virtual void render_variant(int32_t variant, uint32_t render_flags);
    virtual void compound_hook() {}
    virtual void draw() = 0;
    virtual void mesh_hook_b() {}
    virtual void mesh_hook_c() {}
    virtual int32_t mesh_query() const { return -1; }
    virtual void mesh_hook_d() {}
    // The drawing classes collect their batch items into the pass's lists.
    virtual void collect_batch_items(rl_pass_context* context);
    virtual void per_submit_update(rl_pass_context* context) { update(context); }
    virtual void collect_fast_items(rl_pass_context* context);
    // Answers the id, or -1 when no decal record was available.
    virtual int32_t add_decal(const rl_decal_description& description, int32_t id);
    // Moves this instance's decals of one id (all for -1) to the target.
    virtual void move_decals(rl_renderable_instance* target, int32_t id);
    virtual bool skin_query() const { return true; }
    virtual void remove_decal(rl_decal* decal);
    virtual void remove_all_decals();
    virtual void render_decals(int32_t count, rl_decal* const* sorted);
    virtual void set_mesh(rl_mesh* resource);
    virtual rl_mesh* get_mesh() const { return mesh; }
    virtual void set_material_map(const rl_material_map* map);
    virtual int32_t material_query() const { return 0; }
    virtual void update_material_flags(const rl_material_map* map);
    // Draws one part for a render pass (mode 2 for a secondary pass, else
    // 0); the drawing classes fill it.
    virtual void draw_part(int32_t part, int32_t mode, int32_t value)
    {
        (void)part;
        (void)mode;
        (void)value;
    }
    // Lists the parts to draw for a view mask into the scratch list (the
    // drawing classes fill it).
    virtual void list_parts(rl_scratch_list* list, uint32_t mask)
    {
        (void)list;
        (void)mask;
    }
    // The self-gathering classes' own gather into a local part list, run
    // on a gather job.
    virtual void self_gather(rl_pass_context* context, rl_scratch_list* list)
    {
        (void)context;
        (void)list;
    }

    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float color_params[8] = {1.0f / 255.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    rl_mesh* mesh = nullptr;
    float alpha = 1.0f;
    // The meaning of the next four is the drawing classes' business.
    uint16_t draw_word = 1;
    uint8_t draw_byte = 0;
    uint8_t phase = 0;           // 0-3, drawn at construction
    rl_decal* decals = nullptr;  // first of the decal ring
    uint32_t material_bits = 0;  // low bytes of the first four material ids
    matrix43 last_transform = rl_identity_transform;
    int32_t draw_index = -1;
    int32_t submit_mode = 0;  // 0: material batches; else the render-list kind of its entry
    uint16_t draw_word_b = 0;
};

/// Shows or hides the instance; true only when a hidden instance with a
/// group was shown again.
bool rl_renderable_instance_set_visible(rl_renderable_instance* instance, bool show);
/// On: render layer 5 and the layer-5 flag from `flag`. Off: layer 1 and the
/// flag cleared.
void rl_renderable_instance_set_layer5(rl_renderable_instance* instance, bool on, bool flag);
bool rl_renderable_instance_has_layer5_flag(const rl_renderable_instance* instance);
/// Copies up to `capacity` decals in ring order and sorts them; answers the
/// count.
int32_t rl_renderable_instance_sorted_decals(const rl_renderable_instance* instance, rl_decal** out, int32_t capacity);
/// By kind, then by sort key.
void rl_renderable_instance_sort_decals(rl_decal** decals, int32_t count);
