#include "lib/render_lib/rl_primitive_renderer.h"

#include <cstring>
#include <new>

#include "lib/jolib/util/threads/thread.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "platform/gpu/gpu.h"
#include "platform/os/os.h"

namespace {

constexpr const char* k_family_names[RL_PRIMITIVE_FAMILIES] = {"rl_prim_2d", "rl_prim_2d_tex", "rl_prim_3d",
                                                               "rl_prim_3d_tex", "rl_prim_2d_bink"};
// The family of each type; -1 for the types that draw with the state's
// material id.
constexpr int32_t k_type_family[RL_PRIMITIVE_TYPES] = {0, 1, 2,  3,  0, 1, 2, 3, 0, 1,  2,
                                                       3, 4, -1, -1, 0, 1, 2, 3, 4, -1, -1};

// Vertex element usage and type codes of the two primitive vertices.
constexpr int32_t k_usage_position = 0;
constexpr int32_t k_usage_texcoord = 8;
constexpr int32_t k_usage_color = 40;
constexpr int32_t k_float4 = 3;
constexpr int32_t k_float3 = 2;
constexpr int32_t k_float2 = 1;
constexpr int32_t k_bgra8 = 14;
constexpr uint8_t k_append = 255;

std::atomic<int32_t> g_sequence{0};

// Looks at the ring before the consumer sleeps (about 20 µs).
constexpr int32_t k_pop_spins = 1000;

// The state word's fields.
uint32_t blend_mode(uint32_t word)
{
    return word & 0x1F;
}
uint32_t depth_mode(uint32_t word)
{
    return (word >> 8) & 0xF;
}
uint32_t stencil_mode(uint32_t word)
{
    return (word >> 12) & 0xF;
}
uint32_t cull_mode(uint32_t word)
{
    return (word >> 16) & 0xF;
}
uint32_t alpha_reference(uint32_t word)
{
    return word >> 20;
}

// Render-state ids and codes of the state block.
enum : uint32_t {
    k_blend_enable = 0,
    k_source = 1,
    k_destination = 2,
    k_operation = 3,
    k_alpha_reference = 4,
    k_alpha_test = 5,
    k_alpha_compare = 6,
    k_depth_enable = 7,
    k_depth_write = 8,
    k_depth_compare = 9,
    k_stencil_enable = 12,
    k_stencil_writes = 13,
    k_stencil_compare = 14,
    k_stencil_fail = 15,
    k_stencil_pass = 16,
    k_stencil_depth_fail = 17,
    k_stencil_reference = 18,
    k_two_sided = 21,
    k_cull = 26,
    k_color_writes = 29,
    k_separate_alpha = 31,
    k_source_alpha = 32,
    k_destination_alpha = 33,
};
enum : uint32_t {
    f_zero = 0,
    f_one,
    f_src_alpha,
    f_dst_alpha,
    f_inv_src_alpha,
    f_inv_dst_alpha,
    f_src_color,
    f_dst_color
};
enum : uint32_t { op_add = 0, op_subtract, op_reverse_subtract };
enum : uint32_t { c_less = 0, c_equal, c_less_equal, c_greater, c_greater_equal, c_not_equal, c_always };
enum : uint32_t { s_keep = 0, s_replace };
constexpr uint32_t k_all_channels = 15;
constexpr uint32_t k_cull_none = 2;
constexpr uint32_t k_cull_back = 3;

struct blend_row {
    bool on;
    uint32_t source, destination, operation;
};

void add_blend(rl_state_list* out, uint32_t mode, uint32_t reference)
{
    // Modes that turn blending on, by mode; the others are handled below.
    static const blend_row k_rows[18] = {
        {false, 0, 0, 0},                                 // 0
        {true, f_one, f_one, op_add},                     // 1
        {true, f_src_alpha, f_one, op_add},               // 2
        {false, 0, 0, 0},                                 // 3 unchanged
        {true, f_dst_alpha, f_one, op_add},               // 4
        {true, f_src_alpha, f_inv_src_alpha, op_add},     // 5
        {true, f_dst_alpha, f_inv_dst_alpha, op_add},     // 6
        {true, f_inv_dst_alpha, f_dst_alpha, op_add},     // 7
        {false, 0, 0, 0},                                 // 8 unchanged
        {true, f_one, f_one, op_reverse_subtract},        // 9
        {true, f_src_alpha, f_one, op_reverse_subtract},  // 10
        {false, 0, 0, 0},                                 // 11 unchanged
        {true, f_dst_color, f_zero, op_add},              // 12
        {true, f_zero, f_src_alpha, op_add},              // 13
        {true, f_one, f_inv_src_alpha, op_add},           // 14
        {false, 0, 0, 0},                                 // 15 alpha test
        {true, f_dst_color, f_zero, op_add},              // 16 as 12, separate alpha
        {true, f_src_alpha, f_inv_src_alpha, op_add},     // 17 as 5, separate alpha
    };
    if (mode == 0) {
        rl_state_list_add(out, k_blend_enable, 0);
        rl_state_list_add(out, k_alpha_test, 0);
        return;
    }
    if (mode == 15) {
        rl_state_list_add(out, k_blend_enable, 0);
        rl_state_list_add(out, k_alpha_test, 1);
        rl_state_list_add(out, k_alpha_compare, c_greater_equal);
        rl_state_list_add(out, k_alpha_reference, reference);
        return;
    }
    if (mode >= 18 || !k_rows[mode].on) {
        return;  // unchanged
    }
    const blend_row& row = k_rows[mode];
    rl_state_list_add(out, k_blend_enable, 1);
    rl_state_list_add(out, k_source, row.source);
    rl_state_list_add(out, k_destination, row.destination);
    rl_state_list_add(out, k_operation, row.operation);
    rl_state_list_add(out, k_alpha_test, 0);
    if (mode == 16 || mode == 17) {
        rl_state_list_add(out, k_separate_alpha, 1);
        rl_state_list_add(out, k_source_alpha, f_one);
        rl_state_list_add(out, k_destination_alpha, f_one);
    }
}

void add_depth(rl_state_list* out, uint32_t mode)
{
    switch (mode) {
        case 0:
            rl_state_list_add(out, k_depth_enable, 0);
            break;
        case 1:
        case 2:
        case 4:
            rl_state_list_add(out, k_depth_enable, 1);
            rl_state_list_add(out, k_depth_compare, mode == 2 ? c_equal : c_less_equal);
            rl_state_list_add(out, k_depth_write, mode == 4 ? 1 : 0);
            break;
        default:
            break;  // unchanged
    }
}

void add_stencil(rl_state_list* out, uint32_t mode)
{
    switch (mode) {
        case 0:
            rl_state_list_add(out, k_stencil_enable, 0);
            break;
        case 1:
        case 4:
        case 5:
            // Marks the stencil where alpha passes (> 0); 4 and 5 write no colour.
            rl_state_list_add(out, k_stencil_enable, 1);
            rl_state_list_add(out, k_stencil_compare, c_always);
            rl_state_list_add(out, k_stencil_pass, s_replace);
            rl_state_list_add(out, k_stencil_reference, mode == 4 ? 0 : 1);
            rl_state_list_add(out, k_stencil_writes, 1);
            rl_state_list_add(out, k_alpha_test, 1);
            rl_state_list_add(out, k_alpha_compare, c_greater);
            rl_state_list_add(out, k_alpha_reference, 0);
            if (mode != 1) {
                rl_state_list_add(out, k_color_writes, 0);
            }
            break;
        case 2:
        case 3:
            rl_state_list_add(out, k_stencil_enable, 1);
            rl_state_list_add(out, k_stencil_compare, mode == 2 ? c_equal : c_not_equal);
            rl_state_list_add(out, k_stencil_reference, 1);
            rl_state_list_add(out, k_stencil_fail, s_keep);
            rl_state_list_add(out, k_stencil_depth_fail, s_keep);
            rl_state_list_add(out, k_stencil_pass, s_keep);
            rl_state_list_add(out, k_stencil_writes, 0);
            break;
        default:
            break;  // unchanged
    }
}

void add_cull(rl_state_list* out, uint32_t mode)
{
    if (mode == 0) {
        rl_state_list_add(out, k_cull, k_cull_none);
    } else if (mode == 1) {
        rl_state_list_add(out, k_cull, k_cull_back);
    }
}

rl_primitive_renderer_state* thread_state()
{
    return rl_primitive_renderer_thread_state();
}

// The vertices a strip or polyline join adds before a new run.
int32_t join_vertices(const rl_primitive_renderer_state* s)
{
    if (s->vertex_count <= 0) {
        return 0;
    }
    switch (rl_primitive_topology(s->type)) {
        case rl_prim_topology::line_strip:
            return 1;
        case rl_prim_topology::triangle_strip:
            return (s->vertex_count & 1) == 0 ? 2 : 3;
        default:
            return 0;
    }
}

// The join slot receives its copy of the newest run's first vertex once
// the caller has written that run.
void complete_join(rl_primitive_renderer_state* s)
{
    if (s->join_slot != nullptr && s->last_vertex != nullptr) {
        std::memcpy(s->join_slot, s->last_vertex, size_t(s->vertex_size));
        s->join_slot = nullptr;
        s->last_vertex = nullptr;
    }
}

void open_batch(rl_primitive_renderer_state* s, int32_t type, uint32_t word)
{
    s->vertex_count = 0;
    s->reservations = 0;
    s->start_offset = -1;
    s->end_offset = 0;
    s->type = type;
    s->state_word = word;
    s->vertex_size = rl_primitive_vertex_size(type);
    s->last_vertex = nullptr;
    s->join_slot = nullptr;
}

void close_batch(rl_primitive_renderer_state* s)
{
    s->vertex_count = -1;
    s->reservations = 0;
    s->start_offset = -1;
    s->type = -1;
    s->vertex_size = 0;
    s->state_word = RL_PRIMITIVE_WORD_NONE;
    s->last_vertex = nullptr;
    s->join_slot = nullptr;
}

// Whether the state manager holds changes no snapshot has captured yet.
bool state_changed(rl_state_manager* manager)
{
    return manager != nullptr && (manager->dirty != 0 || manager->state_data_changed != 0);
}

uint32_t pack_color(const uint8_t color[4])
{
    return uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 | uint32_t(color[3]) << 24;
}

void clear_now(uint32_t packed, uint32_t flags)
{
    if (rl_renderer* renderer = rl_renderer::instance()) {
        renderer->clear_targets_packed(packed, flags, 1.0f, 0);
    }
}

void flush_batch(rl_primitive_renderer* renderer, rl_primitive_renderer_state* s)
{
    if (s->vertex_count > 0) {
        complete_join(s);
        s->join_slot = nullptr;
        s->last_vertex = nullptr;
        const int32_t primitives = rl_primitive_count_for(s->type, s->vertex_count);
        if (s->mode == RL_PRIMITIVE_MODE_DIRECT) {
            renderer->draw_batch(s->type, s->start_offset, primitives, s->reservations, false);
        } else {
            if (state_changed(rl_get_state_manager())) {
                renderer->snapshot_state();
            }
            rl_prim_command command = {};
            command.kind = RL_PRIM_COMMAND_DRAW;
            command.values[0] = s->start_offset;
            command.values[1] = s->reservations;
            command.values[2] = primitives;
            command.values[3] = s->type;
            renderer->push_command(command);
        }
    }
    close_batch(s);
}

}  // namespace

rl_prim_topology rl_primitive_topology(int32_t type)
{
    if (type < 4) {
        return rl_prim_topology::line_strip;
    }
    if (type < 8) {
        return rl_prim_topology::line_list;
    }
    return type < 15 ? rl_prim_topology::triangle_strip : rl_prim_topology::triangle_list;
}

bool rl_primitive_is_3d(int32_t type)
{
    switch (type) {
        case 2:
        case 3:
        case 6:
        case 7:
        case 10:
        case 11:
        case 14:
        case 17:
        case 18:
        case 21:
            return true;
        default:
            return false;
    }
}

int32_t rl_primitive_vertex_size(int32_t type)
{
    return rl_primitive_is_3d(type) ? RL_PRIMITIVE_VERTEX_3D : RL_PRIMITIVE_VERTEX_2D;
}

int32_t rl_primitive_vertices_for(int32_t type, int32_t primitives)
{
    switch (rl_primitive_topology(type)) {
        case rl_prim_topology::line_strip:
            return primitives + 1;
        case rl_prim_topology::line_list:
            return primitives * 2;
        case rl_prim_topology::triangle_strip:
            return primitives + 2;
        default:
            return primitives * 3;
    }
}

int32_t rl_primitive_count_for(int32_t type, int32_t vertices)
{
    switch (rl_primitive_topology(type)) {
        case rl_prim_topology::line_strip:
            return vertices - 1;
        case rl_prim_topology::line_list:
            return vertices / 2;
        case rl_prim_topology::triangle_strip:
            return vertices - 2;
        default:
            return vertices / 3;
    }
}

uint32_t rl_primitive_device_topology(int32_t type)
{
    if (type < 0 || type >= RL_PRIMITIVE_TYPES) {
        return 0;
    }
    switch (rl_primitive_topology(type)) {
        case rl_prim_topology::line_strip:
            return gpu::D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
        case rl_prim_topology::line_list:
            return gpu::D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
        case rl_prim_topology::triangle_strip:
            return gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        default:
            return gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    }
}

void rl_primitive_state_pairs(uint32_t word, rl_state_list* out)
{
    *out = rl_state_list{};
    rl_state_list_add(out, k_alpha_compare, c_always);
    rl_state_list_add(out, k_two_sided, 0);
    rl_state_list_add(out, k_color_writes, k_all_channels);
    add_blend(out, blend_mode(word), alpha_reference(word));
    add_depth(out, depth_mode(word));
    add_stencil(out, stencil_mode(word));
    add_cull(out, cull_mode(word));
}

rl_primitive_renderer_state* rl_primitive_renderer_state::create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_primitive_renderer_state), 8);
    return memory != nullptr ? new (memory) rl_primitive_renderer_state() : nullptr;
}

void rl_primitive_renderer_state::release()
{
    rl_destroy_and_free(this);
}

rl_primitive_renderer::rl_primitive_renderer() : rl_singleton<rl_primitive_renderer>(this)
{
    for (uint32_t& id : type_material) {
        id = RL_MATERIAL_ID_NONE;
    }
    for (rl_prim_family_material& f : families) {
        f = {};
        f.id = RL_MATERIAL_ID_NONE;
    }
}

rl_primitive_renderer::~rl_primitive_renderer()
{
    states.release_all();
    rl_free(snapshot_base);
    rl_free(commands);
    release_materials();
}

void rl_primitive_renderer::release_materials()
{
    for (rl_prim_family_material& f : families) {
        if (f.material != nullptr) {
            rl_material_library_release(f.material);
            f.material->release();
        }
        f = {};
        f.id = RL_MATERIAL_ID_NONE;
    }
}

void rl_primitive_renderer::create_materials()
{
    release_materials();
    rl_shader_library* const library = rl_shader_library::instance();
    for (int32_t i = 0; i < RL_PRIMITIVE_FAMILIES; ++i) {
        const int32_t technique =
            library != nullptr ? rl_shader_library_find_technique(library, k_family_names[i]) : -1;
        if (technique < 0) {
            continue;  // the family draws with no material
        }
        rl_prim_family_material& f = families[i];
        // The primitive's state word owns the alpha test: binding the
        // material keeps the state manager's alpha-tested flag as it is.
        f.data.technique = uint32_t(technique);
        f.data.flags = RL_MATERIAL_DATA_KEEP_ALPHA_FLAG;
        f.material = rl_static_material_alloc();
        if (f.material == nullptr) {
            continue;
        }
        rl_static_material_set_data(f.material, &f.data);
        f.id = rl_material_library_register(f.material);
    }
}

bool rl_primitive_renderer::init()
{
    create_materials();
    if (commands == nullptr) {
        commands =
            static_cast<rl_prim_command*>(rl_alloc_aligned(sizeof(rl_prim_command) * size_t(command_capacity), 4));
    }
    if (snapshot_base == nullptr) {
        snapshot_base = static_cast<uint8_t*>(rl_alloc_aligned(uint64_t(snapshot_size), 16));
    }
    if (commands == nullptr || snapshot_base == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < command_capacity; ++i) {
        commands[i] = {};
    }
    command_write.store(0);
    command_read.store(0);
    snapshot_write.store(snapshot_base);
    snapshot_read.store(snapshot_base);
    pending_snapshots.store(0);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    for (int32_t t = 0; t < RL_PRIMITIVE_TYPES; ++t) {
        type_material[t] = k_type_family[t] >= 0 ? families[k_type_family[t]].id : RL_MATERIAL_ID_NONE;
    }
    if (rl_vertex_format_library* formats = rl_vertex_format_library::instance()) {
        const rl_vertex_element vertex_2d[] = {{k_usage_position, k_float4, 0, k_append, 0},
                                               {k_usage_texcoord, k_float2, 0, k_append, 0},
                                               {k_usage_color, k_bgra8, 0, k_append, 0}};
        const rl_vertex_element vertex_3d[] = {{k_usage_position, k_float3, 0, k_append, 0},
                                               {k_usage_texcoord, k_float2, 0, k_append, 0},
                                               {k_usage_color, k_bgra8, 0, k_append, 0}};
        format_2d = formats->add_format({vertex_2d, 3});
        format_3d = formats->add_format({vertex_3d, 3});
    }
    initialised = true;
    return true;
}

void rl_primitive_renderer::begin_frame()
{
    rl_primitive_renderer_state* const s = thread_state();
    if (s == nullptr || s->mode != RL_PRIMITIVE_MODE_QUEUED) {
        return;
    }
    rl_prim_command command = {};
    command.kind = RL_PRIM_COMMAND_BEGIN;
    frames_open.fetch_add(1, std::memory_order_acq_rel);
    frames_in_flight.fetch_add(1, std::memory_order_acq_rel);
    push_command(command);
    s->in_frame = true;
}

void rl_primitive_renderer::end_frame()
{
    rl_primitive_renderer_state* const s = thread_state();
    if (s == nullptr || s->mode != RL_PRIMITIVE_MODE_QUEUED || frames_open.load(std::memory_order_acquire) <= 0) {
        return;
    }
    rl_prim_command command = {};
    command.kind = RL_PRIM_COMMAND_END;
    frames_open.fetch_sub(1, std::memory_order_acq_rel);
    push_command(command);
    s->in_frame = false;
}

void rl_primitive_renderer::end_open_frames()
{
    int32_t open = frames_open.load(std::memory_order_acquire);
    while (open > 0) {
        if (frames_open.compare_exchange_weak(open, open - 1, std::memory_order_acq_rel)) {
            rl_prim_command command = {};
            command.kind = RL_PRIM_COMMAND_END;
            push_command(command);
            open = frames_open.load(std::memory_order_acquire);
        }
    }
    if (rl_primitive_renderer_state* s = thread_state()) {
        s->in_frame = false;
    }
}

void rl_primitive_renderer::push_command(const rl_prim_command& command)
{
    const uint32_t write = command_write.load(std::memory_order_relaxed);
    while (write - command_read.load(std::memory_order_acquire) >= uint32_t(command_capacity)) {
        thread_yield();  // full: the render thread is behind
    }
    rl_prim_command& slot = commands[write % uint32_t(command_capacity)];
    slot = command;
    slot.sequence = g_sequence.fetch_add(1, std::memory_order_relaxed);
    // Sequentially consistent with the consumer's announcement below: a
    // consumer that did not see this command has announced its sleep, so
    // the signal is given; one that is still looking needs none (a signal
    // wakes a sleeping thread through the kernel).
    command_write.store(write + 1, std::memory_order_seq_cst);
    if (consumer_waiting.load(std::memory_order_seq_cst)) {
        command_signal.release();
    }
}

rl_prim_command rl_primitive_renderer::pop_command()
{
    const uint32_t read = command_read.load(std::memory_order_relaxed);
    // Commands of a frame come close together: look for a while before
    // sleeping.
    for (int32_t spin = 0; spin < k_pop_spins && command_write.load(std::memory_order_acquire) == read; ++spin) {
        os_cpu_pause();
    }
    while (command_write.load(std::memory_order_acquire) == read) {
        consumer_waiting.store(true, std::memory_order_seq_cst);
        if (command_write.load(std::memory_order_seq_cst) == read) {
            command_signal.acquire();
        }
        consumer_waiting.store(false, std::memory_order_relaxed);
    }
    const rl_prim_command command = commands[read % uint32_t(command_capacity)];
    command_read.store(read + 1, std::memory_order_release);
    return command;
}

void rl_primitive_renderer::snapshot_state()
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || snapshot_base == nullptr) {
        return;
    }
    for (;;) {
        uint8_t* const write = snapshot_write.load(std::memory_order_relaxed);
        uint8_t* const read = snapshot_read.load(std::memory_order_acquire);
        const bool full = read == write && pending_snapshots.load(std::memory_order_acquire) > 0;
        // Candidate places, never across the ring's end: behind the write
        // pointer up to the reader (or the end), else at the ring's start.
        uint8_t* places[2] = {nullptr, nullptr};
        size_t limits[2] = {0, 0};
        if (!full) {
            if (read > write) {
                places[0] = write;
                limits[0] = size_t(read - snapshot_base) - 1;
            } else {
                places[0] = write;
                limits[0] = size_t(snapshot_size);
                if (read > snapshot_base) {
                    places[1] = snapshot_base;
                    limits[1] = size_t(read - snapshot_base) - 1;
                }
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (places[i] == nullptr) {
                continue;
            }
            size_t position = size_t(places[i] - snapshot_base);
            const size_t start = position;
            if (rl_state_manager_record_state(manager, snapshot_base, &position, limits[i])) {
                manager->dirty = 0;
                pending_snapshots.fetch_add(1, std::memory_order_acq_rel);
                snapshot_write.store(snapshot_base + position, std::memory_order_release);
                rl_prim_command command = {};
                command.kind = RL_PRIM_COMMAND_STATE;
                command.values[0] = int32_t(start);
                command.values[1] = int32_t(position - start);
                push_command(command);
                return;
            }
        }
        thread_yield();  // the render thread has not applied enough snapshots yet
    }
}

void rl_primitive_renderer::replay()
{
    // With no recorded frame there is nothing to draw and no state to save.
    rl_renderer* const renderer = rl_renderer::instance();
    if (thread_state() == nullptr || frames_in_flight.load(std::memory_order_acquire) <= 0 || renderer == nullptr) {
        return;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr) {
        rl_state_manager_push_snapshot(manager);
    }
    const auto restore = [manager] {
        if (manager != nullptr) {
            rl_state_manager_pop_snapshot(manager);
        }
    };
    renderer->begin_mask_mode(-1);
    const auto finish = [&] {
        renderer->end_mask_mode();
        restore();
        if (manager != nullptr) {
            manager->clear_texture_selection();
        }
    };
    if (pop_command().kind != RL_PRIM_COMMAND_BEGIN) {
        finish();
        return;
    }
    for (;;) {
        const rl_prim_command command = pop_command();
        switch (command.kind) {
            case RL_PRIM_COMMAND_DRAW:
                draw_batch(command.values[3], command.values[0], command.values[2], command.values[1], true);
                break;
            case RL_PRIM_COMMAND_STATE: {
                const size_t offset = size_t(command.values[0]);
                const size_t length = size_t(command.values[1]);
                if (manager != nullptr) {
                    size_t position = offset;
                    rl_state_manager_replay_state(manager, snapshot_base, &position, offset + length);
                }
                pending_snapshots.fetch_sub(1, std::memory_order_acq_rel);
                snapshot_read.store(snapshot_base + offset + length, std::memory_order_release);
                break;
            }
            case RL_PRIM_COMMAND_CLEAR:
                clear_now(uint32_t(command.values[0]), uint32_t(command.values[1]));
                break;
            case RL_PRIM_COMMAND_END:
                frames_in_flight.fetch_sub(1, std::memory_order_acq_rel);
                finish();
                return;
            default:
                break;  // not a command kind: ignored
        }
    }
}

rl_primitive_renderer_state* rl_primitive_renderer::attach_thread()
{
    return states.attach();
}

void rl_primitive_renderer::detach_thread()
{
    states.detach();
}

rl_primitive_renderer_state* rl_primitive_renderer_thread_state()
{
    rl_primitive_renderer* const renderer = rl_primitive_renderer::instance();
    return renderer != nullptr ? renderer->states.current() : nullptr;
}

void rl_primitive_renderer_set_mode(int32_t mode)
{
    if (rl_primitive_renderer_state* state = rl_primitive_renderer_thread_state()) {
        state->mode = mode;
    }
}

void rl_primitive_renderer_use_private_state(bool on)
{
    if (rl_primitive_renderer* renderer = rl_primitive_renderer::instance()) {
        renderer->states.use_private(on);
    }
}

void rl_primitive_renderer_begin(int32_t type, const uint32_t* word)
{
    rl_primitive_renderer_state* const s = thread_state();
    if (s == nullptr || type < 0 || type >= RL_PRIMITIVE_TYPES) {
        return;
    }
    const uint32_t w = word != nullptr ? *word : RL_PRIMITIVE_WORD_NONE;
    if (w != RL_PRIMITIVE_WORD_NONE) {
        rl_primitive_renderer_apply_state_word(&w);
    }
    open_batch(s, type, w);
}

uint8_t* rl_primitive_renderer_reserve(int32_t n)
{
    rl_primitive_renderer* const renderer = rl_primitive_renderer::instance();
    rl_primitive_renderer_state* const s = thread_state();
    if (renderer == nullptr || s == nullptr || s->vertex_count < 0 || n < 1) {
        return nullptr;
    }
    complete_join(s);
    const int32_t size = s->vertex_size;
    int32_t e = join_vertices(s);
    int32_t offset = 0;
    uint8_t* memory = nullptr;
    bool accepted = false;
    if ((int64_t(s->vertex_count) + n + e) * size <= RL_PRIMITIVE_BATCH_BYTES) {
        memory = renderer->alloc_vertices((n + e) * size, &offset, false, s->vertex_count == 0);
        accepted = memory != nullptr && (s->vertex_count == 0 || offset == s->end_offset);
    }
    if (!accepted) {
        // Draw what the batch holds and go on in a fresh one of the same
        // type and word; a fresh batch needs no join.
        const int32_t type = s->type;
        const uint32_t word = s->state_word;
        flush_batch(renderer, s);
        if (word != RL_PRIMITIVE_WORD_NONE) {
            rl_primitive_renderer_apply_state_word(&word);
        }
        open_batch(s, type, word);
        if (memory != nullptr) {
            memory += e * size;
            offset += e * size;
        } else {
            if (int64_t(n) * size > INT32_MAX) {
                return nullptr;
            }
            memory = renderer->alloc_vertices(n * size, &offset, true, true);
            if (memory == nullptr) {
                return nullptr;
            }
        }
        e = 0;
    }
    std::memset(memory, 0, size_t(n + e) * size_t(size));
    if (e >= 2) {
        // Degenerate triangles across the join: the batch's last vertex
        // (just before the new space) once or twice, then a slot for the
        // new run's first vertex.
        std::memcpy(memory, memory - size, size_t(size));
        if (e == 3) {
            std::memcpy(memory + size, memory - size, size_t(size));
        }
        s->join_slot = memory + (e - 1) * size;
        s->last_vertex = memory + e * size;
    } else {
        if (e == 1 && s->last_vertex != nullptr) {
            std::memcpy(memory, s->last_vertex, size_t(size));
        }
        s->last_vertex = memory + (n + e - 1) * size;
    }
    if (s->start_offset == -1) {
        s->start_offset = offset;
    }
    s->vertex_count += n + e;
    s->reservations += 1;
    s->end_offset = offset + (n + e) * size;
    return memory + e * size;
}

rl_primitive_renderer_state* rl_primitive_renderer_end()
{
    rl_primitive_renderer* const renderer = rl_primitive_renderer::instance();
    rl_primitive_renderer_state* const s = thread_state();
    if (renderer != nullptr && s != nullptr) {
        flush_batch(renderer, s);
    }
    return s;
}

void rl_primitive_renderer_apply_state_word(const uint32_t* word)
{
    rl_primitive_renderer_state* const s = thread_state();
    rl_state_manager* const manager = rl_get_state_manager();
    if (s == nullptr || manager == nullptr || word == nullptr || *word == RL_PRIMITIVE_WORD_NONE) {
        return;
    }
    if (manager->primitive_states_current != 0 && *word == s->applied_word) {
        return;
    }
    rl_state_list list;
    rl_primitive_state_pairs(*word, &list);
    rl_state_manager_apply_state_data(manager, list);
    manager->primitive_states_current = 1;
    s->applied_word = *word;
}

void rl_primitive_renderer_clear(const uint8_t color[4], uint32_t flags)
{
    rl_primitive_renderer* const renderer = rl_primitive_renderer::instance();
    rl_primitive_renderer_state* const s = thread_state();
    if (renderer == nullptr || s == nullptr || color == nullptr) {
        return;
    }
    if (s->mode == RL_PRIMITIVE_MODE_DIRECT) {
        clear_now(pack_color(color), flags);
        return;
    }
    // The clear applies to the targets bound when it was recorded.
    if (state_changed(rl_get_state_manager())) {
        renderer->snapshot_state();
    }
    rl_prim_command command = {};
    command.kind = RL_PRIM_COMMAND_CLEAR;
    command.values[0] = int32_t(pack_color(color));
    command.values[1] = int32_t(flags);
    renderer->push_command(command);
}

void rl_primitive_renderer_shutdown()
{
    if (rl_primitive_renderer* renderer = rl_primitive_renderer::instance()) {
        renderer->end_open_frames();
    }
}
