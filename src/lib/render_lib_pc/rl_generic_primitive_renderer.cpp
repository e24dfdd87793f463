#include "lib/render_lib_pc/rl_generic_primitive_renderer.h"

#include <cstring>

#include "lib/jolib/util/threads/thread.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"

namespace {

constexpr uint32_t k_viewport_constant = 24;

bool queued_thread()
{
    const rl_primitive_renderer_state* const s = rl_primitive_renderer_thread_state();
    return s != nullptr && s->mode == RL_PRIMITIVE_MODE_QUEUED;
}

// Types that take the state's texture on slot 0, and the video types that
// take its three planes on slots 0-2.
bool textured(int32_t type)
{
    switch (type) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 9:
        case 11:
        case 16:
        case 18:
            return true;
        default:
            return false;
    }
}

bool video(int32_t type)
{
    return type == 12 || type == 19;
}

bool material_typed(int32_t type)
{
    return type == 13 || type == 14 || type == 20 || type == 21;
}

// Pass 0 of a material, in the plain form of its technique (type 0,
// variant 0: the primitive vertices carry no skinning or other inputs),
// whatever selection the thread's mesh drawing left. Light volumes and
// other passes bind techniques straight through the shader library, so the
// thread's bound material is ended first: the material binds itself again.
void select_material(rl_state_manager* manager, uint32_t id)
{
    if (id == RL_MATERIAL_ID_NONE) {
        return;
    }
    const int32_t type = manager->technique_type;
    const int32_t variant = manager->technique_variant;
    manager->technique_type = 0;
    manager->technique_variant = 0;
    rl_clear_material();
    rl_set_material(id, 0);
    manager->technique_type = type;
    manager->technique_variant = variant;
}

}  // namespace

rl_generic_primitive_renderer::~rl_generic_primitive_renderer()
{
    rl_free(immediate_area);
    rl_free(ring_area);
    com_release(&immediate_buffer.buffer);
    com_release(&ring_buffer.buffer);
}

bool rl_generic_primitive_renderer::init()
{
    if (immediate_area == nullptr) {
        immediate_area = static_cast<uint8_t*>(rl_alloc_aligned(uint64_t(direct_upload_size), 16));
    }
    if (ring_area == nullptr) {
        ring_area = static_cast<uint8_t*>(rl_alloc_aligned(uint64_t(ring_vertex_size), 16));
    }
    immediate_fill = 0;
    ring_write.store(0);
    ring_read.store(0);
    ring_outstanding.store(0);
    immediate_buffer_position = 0;
    ring_buffer_position = 0;
    bool made = immediate_area != nullptr && ring_area != nullptr;
    if (immediate_buffer.buffer == nullptr) {
        made = rl_vertex_buffer_create(&immediate_buffer, uint64_t(direct_upload_size), nullptr, true) && made;
    }
    if (ring_buffer.buffer == nullptr) {
        made = rl_vertex_buffer_create(&ring_buffer, uint64_t(ring_vertex_size), nullptr, true) && made;
    }
    return rl_primitive_renderer::init() && made;
}

uint8_t* rl_generic_primitive_renderer::alloc_vertices(int32_t bytes, int32_t* offset, bool blocking, bool)
{
    *offset = 0;
    if (bytes < 0) {
        return nullptr;
    }
    if (!queued_thread()) {
        if (immediate_area == nullptr || bytes > direct_upload_size - immediate_fill) {
            return nullptr;
        }
        *offset = immediate_fill;
        immediate_fill += bytes;
        return immediate_area + *offset;
    }
    // More than the whole ring never fits: refused instead of waiting.
    if (ring_area == nullptr || bytes > ring_vertex_size) {
        return nullptr;
    }
    for (;;) {
        const int32_t read = ring_read.load(std::memory_order_acquire);
        int32_t write = ring_write.load(std::memory_order_relaxed);
        int32_t at = -1;
        if (write >= read) {
            // Live bytes are [read, write); free are the tail and the head
            // before read (kept one byte short of it, so that a full ring
            // never looks empty).
            if (bytes <= ring_vertex_size - write) {
                at = write;
            } else if (bytes < read) {
                at = 0;
            } else if (read == write) {
                // Everything was drawn and the render thread does not touch
                // the read cursor again before a new draw: start over.
                ring_read.store(0, std::memory_order_relaxed);
                write = 0;
                at = 0;
            }
        } else if (bytes < read - write) {
            at = write;
        }
        if (at >= 0) {
            ring_write.store(at + bytes, std::memory_order_relaxed);
            ring_outstanding.fetch_add(1, std::memory_order_acq_rel);
            *offset = at;
            return ring_area + at;
        }
        if (!blocking) {
            return nullptr;
        }
        thread_yield();
    }
}

void rl_generic_primitive_renderer::draw_batch(int32_t type, int32_t vertex_offset, int32_t primitive_count,
                                               int32_t reservations, bool from_ring)
{
    if (type < 0 || type >= RL_PRIMITIVE_TYPES) {
        return;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    const int32_t size = rl_primitive_vertex_size(type);
    const int32_t vertices = rl_primitive_vertices_for(type, primitive_count);
    const int64_t bytes = int64_t(vertices) * size;
    const int32_t capacity = from_ring ? ring_vertex_size : direct_upload_size;
    rl_vertex_buffer& buffer = from_ring ? ring_buffer : immediate_buffer;
    int32_t& position = from_ring ? ring_buffer_position : immediate_buffer_position;
    const uint8_t* const source = area_bytes(vertex_offset, from_ring);
    const bool drawable = manager != nullptr && source != nullptr && vertices > 0 && vertex_offset >= 0 &&
                          bytes <= capacity - vertex_offset;
    if (drawable) {
        rl_set_vertex_format(rl_vertex_format_library::instance(), rl_primitive_is_3d(type) ? format_3d : format_2d);
        select_material(manager, type_material[type]);
        if (material_typed(type)) {
            select_material(manager, rl_state_manager_get_material_id(manager));
        } else if (textured(type)) {
            rl_state_manager_set_ps_texture(manager, 0,
                                            rl_get_texture_view(manager, rl_state_manager_get_texture(manager)));
        } else if (video(type)) {
            int32_t planes[3];
            rl_state_manager_get_video_planes(manager, planes);
            for (int32_t i = 0; i < 3; ++i) {
                rl_state_manager_set_ps_texture(manager, i, rl_get_texture_view(manager, planes[i]));
            }
        }
        const bool discard = position == 0 || bytes > capacity - position;
        if (discard) {
            position = 0;
        }
        if (void* const target = rl_vertex_buffer_map(&buffer, uint64_t(position), uint64_t(bytes), discard)) {
            std::memcpy(target, source, size_t(bytes));
            rl_vertex_buffer_unmap(&buffer);
            rl_state_manager_set_vertex_stream(manager, 0, {buffer.buffer, uint32_t(position), uint32_t(size)});
            position += int32_t(bytes);
            if (!rl_primitive_is_3d(type)) {
                const rl_rect viewport = rl_state_manager_get_viewport_rect(manager);
                const float width = float(viewport.x1 - viewport.x0);
                const float height = float(viewport.y1 - viewport.y0);
                rl_state_manager_set_constant4(manager, k_viewport_constant, width > 0 ? 1.0f / width : 0.0f,
                                               height > 0 ? 1.0f / height : 0.0f, 1.0f, 1.0f);
            }
            rl_draw_primitives(rl_primitive_device_topology(type), 0, uint32_t(vertices));
        }
    }
    if (from_ring) {
        ring_outstanding.fetch_sub(reservations, std::memory_order_acq_rel);
        if (vertex_offset >= 0 && bytes <= capacity - vertex_offset) {
            ring_read.store(vertex_offset + int32_t(bytes), std::memory_order_release);
        }
    } else {
        immediate_fill = 0;
    }
}

const uint8_t* rl_generic_primitive_renderer::area_bytes(int32_t offset, bool from_ring) const
{
    const uint8_t* const area = from_ring ? ring_area : immediate_area;
    const int32_t capacity = from_ring ? ring_vertex_size : direct_upload_size;
    return area != nullptr && offset >= 0 && offset < capacity ? area + offset : nullptr;
}

rl_generic_primitive_renderer* rl_generic_primitive_renderer_create()
{
    return rl_singleton_create<rl_generic_primitive_renderer>(8);
}
