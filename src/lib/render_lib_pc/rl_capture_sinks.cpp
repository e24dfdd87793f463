#include "lib/render_lib_pc/rl_capture_sinks.h"

#include <numeric>

#include "lib/jolib/util/threads/rwlock.h"
#include "lib/jolib/util/time/os_timer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_compositor.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

constexpr int32_t k_capture_planes = 3;
constexpr uint32_t k_capture_color_format = RL_TARGET_FORMAT_RGBA8;  // format code 7
constexpr uint32_t k_capture_plane_format = RL_TARGET_FORMAT_R8;     // format code 5

struct rl_capture_record {
    rl_capture_sink* sink = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool yuv = false;
    uint64_t numerator = 1;
    uint64_t denominator = 1;
    uint64_t start = 0;
    gpu::Texture2D* slots[RL_CAPTURE_RING][k_capture_planes] = {};
    uint64_t stamps[RL_CAPTURE_RING] = {};
    // The colour target at the sink's size, then Y, U and V.
    rl_render_target_record targets[1 + k_capture_planes] = {};
    int32_t simple_technique = -1;
    int32_t yuv_technique = -1;
    int32_t component_mask = -1;
    uint32_t submitted = 0;
    uint32_t delivered = 0;
    bool removed = false;
    bool used = false;
    bool ready = false;  // set up: the per-frame walk may take it

    int32_t planes() const { return yuv ? k_capture_planes : 1; }
    // The target the ring copies plane p from.
    rl_render_target_record& plane_target(int32_t p) { return targets[yuv ? 1 + p : 0]; }
    int32_t plane_height(int32_t p) const { return yuv && p > 0 ? height / 2 : height; }
};

rwlock_mt g_capture_lock;
rl_capture_record g_captures[RL_CAPTURE_SINKS];
const os_timer_source* g_capture_timer = nullptr;

uint64_t capture_now()
{
    return g_capture_timer != nullptr ? g_capture_timer->counter(g_capture_timer->context) : os_timer_counter();
}

uint64_t capture_frequency()
{
    return g_capture_timer != nullptr ? g_capture_timer->frequency(g_capture_timer->context) : os_timer_frequency();
}

void capture_release(rl_capture_record* record)
{
    for (auto& slot : record->slots) {
        for (gpu::Texture2D*& texture : slot) {
            if (texture != nullptr) {
                texture->Release();
                texture = nullptr;
            }
        }
    }
    for (rl_render_target_record& target : record->targets) {
        rl_render_target_record_release(&target);
    }
    *record = rl_capture_record{};
}

gpu::Texture2D* capture_copy_texture(const rl_render_target_record& target)
{
    const rl_texture_record* const texture = rl_texture_from_handle(target.texture);
    gpu::Device* const device = rl_get_device();
    if (texture == nullptr || texture->texture == nullptr || device == nullptr) {
        return nullptr;
    }
    gpu::Texture2DDesc desc{};
    rl_read_back_texture_desc(&desc, uint32_t(target.width), uint32_t(target.height), texture->desc.format);
    gpu::Texture2D* copy = nullptr;
    return gpu::SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &copy)) ? copy : nullptr;
}

bool capture_init(rl_capture_record* record, rl_capture_sink* sink)
{
    const rl_capture_description description = sink->describe();
    record->sink = sink;
    record->width = description.width;
    record->height = description.height;
    record->yuv = description.format == RL_CAPTURE_YUV;
    if (description.width <= 0 || description.height <= 0 ||
        (description.format != RL_CAPTURE_RGBA && description.format != RL_CAPTURE_YUV)) {
        return false;
    }
    // The U and V planes are half the size: a YUV frame has even sides.
    if (record->yuv && (description.width % 2 != 0 || description.height % 2 != 0)) {
        return false;
    }
    rl_shader_library* const library = rl_shader_library::instance();
    if (library == nullptr) {
        return false;
    }
    record->simple_technique = rl_shader_library_find_technique(library, "rl_simple_texture");
    record->yuv_technique = rl_shader_library_find_technique(library, "rl_yuv_convert");
    if (record->simple_technique < 0 || record->yuv_technique < 0) {
        return false;
    }
    rl_find_material_parameter(&record->component_mask, record->yuv_technique, "component_mask", 0);
    bool made = rl_render_target_record_create(&record->targets[0], record->width, record->height,
                                               k_capture_color_format, 0, 1);
    if (record->yuv) {
        made = made && rl_render_target_record_create(&record->targets[1], record->width, record->height,
                                                      k_capture_plane_format, 0, 1);
        for (int32_t p = 2; p <= 3; ++p) {
            made = made && rl_render_target_record_create(&record->targets[p], record->width / 2, record->height / 2,
                                                          k_capture_plane_format, 0, 1);
        }
    }
    for (int32_t slot = 0; made && slot < RL_CAPTURE_RING; ++slot) {
        for (int32_t p = 0; made && p < record->planes(); ++p) {
            record->slots[slot][p] = capture_copy_texture(record->plane_target(p));
            made = record->slots[slot][p] != nullptr;
        }
    }
    if (!made) {
        return false;
    }
    const uint64_t time_base = description.time_base;
    const uint64_t frequency = capture_frequency();
    if (frequency != 0 && frequency != time_base && time_base != 0) {
        const uint64_t divisor = std::gcd(time_base, frequency);
        record->numerator = time_base / divisor;
        record->denominator = frequency / divisor;
    }
    return true;
}

// Maps the planes of the frame in `slot` and hands them to the sink; false
// (with nothing mapped) when a plane is not ready.
bool capture_deliver(rl_capture_record* record, gpu::DeviceContext* context, uint32_t frame, bool wait)
{
    const uint32_t slot = frame % RL_CAPTURE_RING;
    rl_capture_plane planes[k_capture_planes] = {};
    int32_t mapped = 0;
    for (; mapped < record->planes(); ++mapped) {
        gpu::MappedSubresource m{};
        const uint32_t flags = wait ? 0 : gpu::D3D11_MAP_FLAG_DO_NOT_WAIT;
        if (gpu::FAILED(context->Map(record->slots[slot][mapped], 0, gpu::D3D11_MAP_READ, flags, &m))) {
            break;
        }
        planes[mapped] = {static_cast<const uint8_t*>(m.data), m.row_pitch,
                          m.row_pitch * uint32_t(record->plane_height(mapped))};
    }
    const bool ready = mapped == record->planes();
    if (ready) {
        record->sink->deliver_frame(record->stamps[slot], record->planes(), planes);
        ++record->delivered;
    }
    for (int32_t p = 0; p < mapped; ++p) {
        context->Unmap(record->slots[slot][p], 0);
    }
    return ready;
}

void capture_bind_target(rl_state_manager* manager, const rl_render_target_record& target)
{
    rl_target_binding binding = {};
    binding.colors[0] = rl_texture_get_rtv(target.texture);
    rl_state_manager_set_render_targets(manager, binding);
    manager->set_viewport({0, 0, target.width, target.height});
}

// This frame into the record's targets: the back buffer through the capture
// target into the colour target at the sink's size, then for YUV the three
// planes.
void capture_convert(rl_capture_record* record, rl_state_manager* manager, gpu::DeviceContext* context)
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const rl_generic_window_context* const window = renderer != nullptr ? renderer->main_window_context : nullptr;
    rl_generic_render_texture_manager* const textures = rl_render_texture_manager_get();
    const rl_texture_record* const capture = rl_render_texture_get(textures, RL_RENDER_TEXTURE_CAPTURE);
    const rl_texture_record* const color = rl_texture_from_handle(record->targets[0].texture);
    if (window == nullptr || window->back_buffer == nullptr || capture == nullptr || color == nullptr) {
        return;
    }
    const rl_target_binding saved_targets = rl_state_manager_get_targets(manager);
    const rl_rect saved_viewport = rl_state_manager_get_viewport_rect(manager);
    context->CopyResource(capture->texture, window->back_buffer);
    capture_bind_target(manager, record->targets[0]);
    if (record->width == window->width && record->height == window->height) {
        rl_compositor_full_screen_copy(RL_RENDER_TEXTURE_CAPTURE);
    } else {
        rl_compositor_scaled_copy(window->width, window->height, record->width, record->height,
                                  RL_RENDER_TEXTURE_CAPTURE, false);
    }
    if (record->yuv) {
        rl_shader_library* const library = rl_shader_library::instance();
        const rl_full_target_draw_scope scope(manager);
        static constexpr float k_masks[k_capture_planes][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        for (int32_t p = 0; p < k_capture_planes; ++p) {
            capture_bind_target(manager, record->targets[1 + p]);
            rl_shader_library_set_technique(library, record->yuv_technique, 0, -1);
            rl_state_manager_set_ps_texture(manager, 0, rl_texture_get_srv(record->targets[0].texture));
            if (record->component_mask >= 0) {
                rl_set_shader_constants(rl_state_manager_constants(manager), 0, record->component_mask, 1, k_masks[p],
                                        true);
            }
            rl_draw_primitives(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 3);
        }
        rl_state_manager_set_ps_texture(manager, 0, nullptr);
    }
    rl_state_manager_set_render_targets(manager, saved_targets);
    manager->set_viewport(saved_viewport);
}

// One frame of a record; true once it is complete (removed and drained).
bool capture_step(rl_capture_record* record, rl_state_manager* manager, gpu::DeviceContext* context)
{
    while (record->delivered < record->submitted) {
        if (!capture_deliver(record, context, record->delivered, false)) {
            break;
        }
    }
    if (!record->removed) {
        if (record->submitted - record->delivered >= uint32_t(RL_CAPTURE_RING) &&
            !capture_deliver(record, context, record->delivered, true)) {
            return false;
        }
        capture_convert(record, manager, context);
        const uint32_t slot = record->submitted % RL_CAPTURE_RING;
        for (int32_t p = 0; p < record->planes(); ++p) {
            const rl_texture_record* const target = rl_texture_from_handle(record->plane_target(p).texture);
            if (target != nullptr && target->texture != nullptr) {
                context->CopyResource(record->slots[slot][p], target->texture);
            }
        }
        const uint64_t now = capture_now();
        if (record->submitted == 0) {
            record->start = now;
        }
        // 128 bits: long captures with odd time bases cannot overflow.
        const unsigned __int128 ticks = static_cast<unsigned __int128>(now - record->start) * record->numerator;
        record->stamps[slot] = static_cast<uint64_t>(ticks / record->denominator);
        ++record->submitted;
    }
    if (record->removed && record->delivered == record->submitted) {
        record->sink->finish(record->submitted);
        return true;
    }
    return false;
}

}  // namespace

bool rl_capture_sink_add(rl_capture_sink* sink)
{
    if (sink == nullptr) {
        return false;
    }
    rl_capture_record* record = nullptr;
    {
        g_capture_lock.lock_write();
        const rwlock_guard_release lock(&g_capture_lock, true);
        for (rl_capture_record& candidate : g_captures) {
            if (!candidate.used) {
                candidate.used = true;
                record = &candidate;
                break;
            }
        }
    }
    if (record == nullptr) {
        return false;
    }
    const bool made = capture_init(record, sink);
    g_capture_lock.lock_write();
    const rwlock_guard_release lock(&g_capture_lock, true);
    if (!made) {
        capture_release(record);
        return false;
    }
    record->ready = true;
    return true;
}

void rl_capture_sink_remove(rl_capture_sink* sink)
{
    g_capture_lock.lock_write();
    const rwlock_guard_release lock(&g_capture_lock, true);
    for (rl_capture_record& record : g_captures) {
        if (record.used && record.sink == sink) {
            record.removed = true;
        }
    }
}

void rl_capture_sinks_process()
{
    rl_state_manager* const manager = rl_get_state_manager();
    gpu::DeviceContext* const context = rl_state_manager_device_context(manager);
    if (manager == nullptr || context == nullptr) {
        return;
    }
    bool completed[RL_CAPTURE_SINKS] = {};
    bool any = false;
    {
        g_capture_lock.lock_read();
        const rwlock_guard_release lock(&g_capture_lock, false);
        for (int32_t i = 0; i < RL_CAPTURE_SINKS; ++i) {
            if (g_captures[i].ready) {
                completed[i] = capture_step(&g_captures[i], manager, context);
                any = any || completed[i];
            }
        }
    }
    if (any) {
        g_capture_lock.lock_write();
        const rwlock_guard_release lock(&g_capture_lock, true);
        for (int32_t i = 0; i < RL_CAPTURE_SINKS; ++i) {
            if (completed[i]) {
                capture_release(&g_captures[i]);
            }
        }
    }
}

void rl_capture_sinks_clear()
{
    g_capture_lock.lock_write();
    const rwlock_guard_release lock(&g_capture_lock, true);
    for (rl_capture_record& record : g_captures) {
        if (record.used) {
            capture_release(&record);
        }
    }
}

int32_t rl_capture_sinks_count()
{
    g_capture_lock.lock_read();
    const rwlock_guard_release lock(&g_capture_lock, false);
    int32_t count = 0;
    for (const rl_capture_record& record : g_captures) {
        count += record.used ? 1 : 0;
    }
    return count;
}

void rl_capture_sinks_set_timer(const os_timer_source* source)
{
    g_capture_timer = source;
}
