// The scene renderer: turns a scene into draw calls. It owns the per-view
// category lists the visibility pass fills, builds the frame's render
// lists from the visible entities (on jobs when there are many), sorts
// and draws them through render passes, and sets up per-draw forward
// lights, cube maps and distance fading. It is abstract: every scene
// creates the frame pipeline's rl_ngen_scene_renderer, which fills the
// frame-level operations and calls the ones here.
//
// Threads: the render-list appends may run on any thread (the counts are
// atomic); everything else runs on the render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_render_pass.h"
#include "lib/render_lib/rl_render_settings.h"

namespace gpu {
class ShaderResourceView;
}

class mempool;
class rl_batched_pass;
class rl_camera;
class rl_cubemap;
class rl_generic_raycast_renderer;
class rl_generic_terrain_renderer;
class rl_metrics;
class rl_render_pass;
class rl_renderable_instance;
class rl_scene;
class rl_scene_entity;
class rl_scene_renderer;
class rl_undergrowth_renderer;
struct rl_floating_decal;
struct rl_shadowcaster_material;

constexpr int32_t RL_MAIN_LIST_CAPACITY = 9216;
constexpr int32_t RL_KIND_LIST_CAPACITY = 200;
constexpr int32_t RL_UI_LIST_CAPACITY = 210;
constexpr int32_t RL_SCRATCH_LIST_CAPACITY = 1024;
constexpr int32_t RL_COLLECTED_CAPACITY = 50;
constexpr int32_t RL_FORWARD_LIGHTS = 130;
constexpr int32_t RL_FORWARD_LIGHTS_SELECTED = 8;
// Two entries whose squared distances are closer than this order by key.
constexpr float RL_SORT_DISTANCE_EPSILON = 0.0001f;

/// One drawable item an instance collected: its material, distance and the
/// part it draws.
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

/// What a gathering entity sees of the view: the renderer whose lists it
/// appends to, the pass current when it gathers, the frame's batched pass,
/// the view mask, the camera, and the collection lists of the
/// material-batch path.
struct rl_pass_context {
    rl_scene_renderer* renderer;
    rl_render_pass* pass;
    rl_batched_pass* batched;
    uint32_t pass_mask;
    const rl_camera* camera;
    rl_batch_item_list general_items;
    rl_batch_item_list fast_items;
    rl_instance_list general_instances;
    rl_instance_list fast_instances;
};

/// One entry of a render list.
struct rl_render_entry {
    rl_renderable_instance* entity;
    uint32_t kind;     // 0-2 main list, 3 and 4 their own lists
    int32_t part;      // -1: the whole entity
    int32_t sort_key;  // larger first among equal distances
    float distance;    // squared, from the camera to the world box
    rl_render_pass* pass;
    int32_t reserved;  // -1
    int32_t fade;      // 0: none; a negative value reverses the fade
};

/// A render list: an atomic count that may run past the capacity (appends
/// past it are dropped; every reader clamps) and its inline entries.
template <int32_t Capacity>
struct rl_render_list {
    static constexpr int32_t capacity = Capacity;
    std::atomic<int32_t> count{0};
    rl_render_entry entries[Capacity];

    int32_t size() const
    {
        const int32_t n = count.load(std::memory_order_acquire);
        return n < Capacity ? n : Capacity;
    }
};

/// A category list the visibility pass fills.
struct rl_category_list {
    rl_scene_entity** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    uint8_t owns_storage = 0;
};

/// A part an entity listed while gathering.
struct rl_scratch_record {
    int32_t part;
    float distance;
    int32_t fade;
};

struct rl_scratch_list {
    rl_scratch_record* items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

/// A forward light's 64-byte record (a 4x4 block of floats; which elements
/// hold what is given where the renderer fills and reads them).
struct rl_forward_light {
    float m[4][4];
};

constexpr int32_t RL_GATHER_ENTITIES = 10000;
constexpr int32_t RL_GATHER_JOBS = 200;

/// One gather job: a run of self-gathering entities and the pass current
/// when it was queued.
struct rl_gather_job {
    rl_scene_renderer* renderer;
    rl_renderable_instance* const* entities;
    int32_t count;
    rl_render_pass* pass;
};

/// The object told when the UI scene is drawn (`draw_category_list` with
/// (0, 0), the non-selected category pass with (0, 1) when it notifies).
class rl_scene_attachment {
public:
    virtual ~rl_scene_attachment() = default;
    virtual void draw(int32_t a, int32_t b) = 0;
};

class rl_scene_renderer : public rl_base_object {
public:
    // The field defaults; makes the metrics record.
    rl_scene_renderer();
    // Releases the metrics record and the category lists it owns.
    ~rl_scene_renderer() override;

    // Allocates the category lists from the pool (or the renderer
    // allocator without one).
    virtual void initialise(mempool* scene_pool);
    virtual void set_view_camera(rl_camera* camera);
    virtual int32_t render_frame() { return 0; }
    virtual int32_t render_view(int32_t view, int32_t a, uint8_t b);
    virtual int32_t get_frame_option() { return 0; }
    virtual void set_frame_option(int32_t value) { (void)value; }
    virtual int32_t view_id(int32_t a, int32_t b);
    virtual void render_to_target(int32_t target) { (void)target; }
    virtual void collect_forward_lights() {}
    virtual void reset_light_counter() {}
    virtual void* aux_object() { return nullptr; }
    virtual void set_render_settings(const rl_render_settings* settings);
    virtual rl_render_settings* get_render_settings();
    virtual int32_t cubemap_slot(int32_t index, int32_t count, rl_cubemap* cubemap);
    virtual void draw_list_depth_only(rl_render_entry* list, int32_t count);
    virtual void request_capture() {}
    virtual void begin_view(bool secondary);
    virtual void end_view();
    virtual void update_visibility();
    virtual void reset_scratch_list();
    virtual void gather_render_lists(bool secondary);
    virtual void prepare_lights();
    virtual void draw_batched_secondary(bool prepass);
    virtual void draw_batched_primary();
    virtual void draw_extra() {}
    virtual void draw_wireframe_overlay();
    virtual void draw_lists(int32_t ignored, bool depth_only, bool preview);
    virtual void set_target_size_constant();
    virtual void reset_intensity();
    virtual void begin_depth_only();
    virtual void end_depth_only();
    virtual void draw_category_list(int32_t ignored, bool parts, int32_t mode, uint32_t flags, bool preview);
    virtual void draw_scene_attachment(int32_t a, int32_t b);
    virtual void draw_list(rl_render_entry* list, int32_t count, bool depth_only, bool preview);
    virtual void collect_flagged(const rl_render_entry* list, int32_t count);

    // Copied into every pass the renderer starts while enabled.
    rl_pass_override view_override;

    rl_camera* camera = nullptr;
    rl_metrics* metrics = nullptr;
    rl_scene* scene = nullptr;
    mempool* pool = nullptr;
    rl_render_settings settings;
    rl_generic_terrain_renderer* terrain = nullptr;
    rl_undergrowth_renderer* undergrowth = nullptr;
    rl_category_list instances;
    rl_category_list lights;
    rl_category_list decals;
    rl_category_list flagged_decals;
    rl_category_list plain_decals;
    rl_category_list category5;
    rl_category_list ui_scene;
    // Owns the visibility pass's category slot 8.
    rl_generic_raycast_renderer* raycast = nullptr;
    rl_batched_pass* batched = nullptr;
    rl_render_pass* current_pass = nullptr;
    rl_render_list<RL_MAIN_LIST_CAPACITY> main_list;
    rl_render_list<RL_KIND_LIST_CAPACITY> kind3_list;
    rl_render_list<RL_KIND_LIST_CAPACITY> kind4_list;
    rl_render_list<RL_UI_LIST_CAPACITY> ui_list;
    uint8_t camera_set = 0;
    uint8_t batched_drawing = 1;
    uint8_t unbatched_drawing = 0;
    int32_t override_technique = -1;
    int32_t wireframe_technique = -1;
    rl_forward_light point_lights[RL_FORWARD_LIGHTS];
    rl_forward_light spot_lights[RL_FORWARD_LIGHTS];
    int32_t point_light_count = 0;
    int32_t spot_light_count = 0;
    // Forward lights chosen by the last set-up (the front of each table).
    int32_t selected_points = 0;
    int32_t selected_spots = 0;
    rl_scratch_list scratch;
    uint8_t reuse_visibility = 0;
    uint8_t shadowcaster_view = 0;
    rl_shadowcaster_material* shadowcaster = nullptr;  // made by the first debug view
    uint8_t wireframe_view = 0;
    uint8_t option_byte = 0;
    rl_scene_entity* collected_items[RL_COLLECTED_CAPACITY] = {};
    int32_t collected_count = 0;
    rl_scene_attachment* attachment = nullptr;
    float specular_powers[2][4] = {};
    // The pass kind the list drawing reads (1: late entries; 2: forward
    // lit) and the two values uploaded with the cube maps' constant 80.
    int32_t pass_kind = 0;
    float cubemap_values[2] = {0.5f, 2.0f};
    // The cached draw state of the frame pipeline: a history byte and index.
    uint8_t pipeline_history = 0;
    int32_t history_index = -1;
    // The self-gathering entities of a gather (cheap runs from the front,
    // costly ones from the back) and its jobs.
    rl_renderable_instance* gather_array[RL_GATHER_ENTITIES];
    rl_gather_job gather_jobs[RL_GATHER_JOBS];
    int32_t gather_jobs_queued = 0;  // by the last gather
    // Scratch space for the merge sort of the main list.
    rl_render_entry sort_scratch[RL_MAIN_LIST_CAPACITY];
};

/// Adds an entry: sort key -1 takes the entity's own; kinds 0-2 go to the
/// main list, 3 and 4 to theirs (other kinds are ignored). The slot is taken
/// with an atomic increment and written only below the capacity.
void rl_scene_renderer_add_entry(rl_scene_renderer* renderer, rl_renderable_instance* entity, rl_render_pass* pass,
                                 float distance, uint32_t kind, int32_t part, int32_t fade, int32_t sort_key,
                                 int32_t reserved);
/// The same for gathering code, which may run on several threads at once:
/// on a thread with a render-task context for this renderer the entry goes
/// to that context (handed over in bulk when it ends or fills).
void rl_scene_renderer_add_entry_gathered(rl_scene_renderer* renderer, rl_renderable_instance* entity,
                                          rl_render_pass* pass, float distance, uint32_t kind, int32_t part,
                                          int32_t fade, int32_t sort_key, int32_t reserved);
/// Bulk appends: one atomic add of n; past the capacity the count becomes
/// the capacity and only what fits is copied. Answer how many were copied.
int32_t rl_scene_renderer_append_main(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n);
int32_t rl_scene_renderer_append_kind3(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n);
int32_t rl_scene_renderer_append_kind4(rl_scene_renderer* renderer, const rl_render_entry* entries, int32_t n);
/// The floating decal renderer's list: n records at once (one at a time);
/// false, with warning 0x100000 set, when any was dropped.
bool rl_scene_renderer_append_floating_decals(rl_scene_renderer* renderer, const rl_floating_decal* records, int32_t n);
bool rl_scene_renderer_add_floating_decal(rl_scene_renderer* renderer, const rl_floating_decal& record);
/// Main, kind-3 and kind-4 counts to 0; the collected list emptied.
void rl_scene_renderer_clear_lists(rl_scene_renderer* renderer);

/// The object told when the UI scene is drawn, and its accessors.
void rl_scene_renderer_set_attachment(rl_scene_renderer* renderer, rl_scene_attachment* object);
rl_scene_attachment* rl_scene_renderer_get_attachment(const rl_scene_renderer* renderer);
/// A configuration byte the frame pipeline reads.
void rl_scene_renderer_set_option_byte(rl_scene_renderer* renderer, uint8_t value);
/// The two four-float specular-power values the frame pipeline reads.
const float (*rl_scene_renderer_specular_powers(const rl_scene_renderer* renderer))[4];
void rl_scene_renderer_set_specular_powers(rl_scene_renderer* renderer, const float first[4], const float second[4]);
/// Whether the frame pipeline prepares lights (on).
bool rl_scene_renderer_lighting_enabled();
/// The thread state's lighting flag; true without a state.
bool rl_scene_renderer_thread_lighting();

/// Farthest first; squared distances closer than 0.0001 order by sort key,
/// larger first. Stays within the list whatever the comparison answers.
void rl_scene_renderer_sort_by_distance(rl_render_entry* entries, int32_t n, rl_render_entry* scratch);
/// Larger sort key first.
void rl_scene_renderer_sort_by_key(rl_render_entry* entries, int32_t n, rl_render_entry* scratch);
/// The distance rule of the list sort: whether a is drawn before b.
bool rl_scene_renderer_draws_before(const rl_render_entry& a, const rl_render_entry& b);

/// The sort and the drawing of a list: n clamped to the main list's
/// capacity; the kind lists take part unless `without_kind_lists` or
/// `preview`.
void rl_scene_renderer_sort_and_draw(rl_scene_renderer* renderer, rl_render_entry* list, int32_t count, bool sort,
                                     bool without_kind_lists, bool depth_only, bool preview);
/// The same in state mode A (2 x depth-only - 1) with constant 36 zeroed,
/// the targets kept and the time added to the render-time total.
void rl_scene_renderer_draw_lists_timed(rl_scene_renderer* renderer, rl_render_entry* list, int32_t count,
                                        bool without_kind_lists, bool depth_only, bool preview);
/// The depth-only entries of a list into colour target 10 and depth 52, at
/// target 52's size.
void rl_scene_renderer_draw_late_entries(rl_scene_renderer* renderer, rl_render_entry* list, int32_t count);
/// The per-entry work of list drawing; `pass` is the pass begun, changed
/// when the renderer's current pass changes meanwhile.
void rl_scene_renderer_draw_entries(rl_scene_renderer* renderer, rl_render_entry* list, int32_t count, bool depth_only,
                                    bool preview, rl_render_pass** pass);
/// clamp((sqrt(d) - start) / (end - start + 1e-7), 0, 1), negated when
/// reversed.
float rl_scene_renderer_fade_factor(float distance, float start, float end, bool reversed);
/// The UI scene in its depth and colour-write block (only when it has
/// members).
void rl_scene_renderer_draw_category_pass(rl_scene_renderer* renderer, bool selected, uint32_t flags, bool notify);
/// Plain decals in mode 1 and flagged ones in mode 4, depth write off and
/// depth bias -70.
void rl_scene_renderer_draw_decals(rl_scene_renderer* renderer);

/// Points plus spots collected.
int32_t rl_scene_renderer_forward_light_count(const rl_scene_renderer* renderer);
/// Chooses up to eight point and eight spot lights that reach the box,
/// nearest first (moved to the front of the tables), and uploads them as
/// constants 84 and 85 with (n, points, spots, n) as 83.
void rl_scene_renderer_setup_forward_lights(rl_scene_renderer* renderer, const vector3& box_min,
                                            const vector3& box_max);
/// Chooses an entity's four cube maps (the last registered first: global
/// ones or those whose box overlaps the entity's strictly, then the current
/// global one) and uploads constants 68-71, 72-79, 82 and 80.
void rl_scene_renderer_setup_cubemaps(rl_scene_renderer* renderer, rl_scene_entity* entity);
void rl_scene_renderer_cubemap_params(const rl_cubemap* cubemap, float first[4], float second[4]);
void rl_scene_renderer_cubemap_constants(const rl_cubemap* cubemap, int32_t index, const vector3& origin,
                                         matrix44* out);

/// Pixel-shader slots 0-15: records the view (the slot's texture id
/// forgotten) and binds it unless the thread only records.
void rl_set_ps_texture_view(int32_t slot, gpu::ShaderResourceView* view);

/// The scene's three tints as engine constants 33-35.
void rl_scene_renderer_upload_scene_tints(rl_scene_renderer* renderer);
/// Only with the shadow-caster debug view on: every instance that casts
/// into a shadow cascade drawn (mode 3) with the debug material, coloured
/// by how many cascades it casts into.
void rl_scene_renderer_draw_shadowcaster_view(rl_scene_renderer* renderer, bool apply_pass);
/// The debug view's colour for the cascades an instance casts into (by
/// their count, at most 4).
const float* rl_scene_renderer_shadowcaster_color(uint32_t shared_cascades);
/// The debug material's library id; 0xffff until it is built.
uint32_t rl_scene_renderer_shadowcaster_material_id(const rl_scene_renderer* renderer);
/// Releases the debug material (the renderer's destructor).
void rl_scene_renderer_release_shadowcaster(rl_scene_renderer* renderer);
