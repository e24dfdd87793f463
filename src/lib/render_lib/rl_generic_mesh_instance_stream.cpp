#include "lib/render_lib/rl_generic_mesh_instance_stream.h"

#include <algorithm>
#include <cstring>

#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "platform/os/os.h"

namespace {

// The buffer every stream shares, and how many streams hold it: the last
// one to let go frees it, so a renderer started again makes it anew.
os_critical_section g_buffer_lock;
rl_packed_instance* g_buffer = nullptr;
int32_t g_holders = 0;

uint32_t color_byte(float c)
{
    return uint32_t(int32_t(c * 255.0f)) & 0xFFu;
}

}  // namespace

uint32_t rl_pack_instance_color(const float color[4])
{
    return color_byte(color[3]) << 24 | color_byte(color[0]) << 16 | color_byte(color[1]) << 8 | color_byte(color[2]);
}

rl_generic_mesh_instance_stream::~rl_generic_mesh_instance_stream()
{
    if (records == nullptr) {
        return;
    }
    const os_critical_section_scope lock(g_buffer_lock);
    if (--g_holders == 0) {
        rl_free(g_buffer);
        g_buffer = nullptr;
    }
}

bool rl_generic_mesh_instance_stream::init()
{
    if (records == nullptr) {
        const os_critical_section_scope lock(g_buffer_lock);
        if (g_buffer == nullptr) {
            g_buffer = static_cast<rl_packed_instance*>(
                rl_alloc_aligned(uint64_t(RL_MESH_INSTANCE_RECORDS) * sizeof(rl_packed_instance), 16));
        }
        if (g_buffer != nullptr) {
            records = g_buffer;
            ++g_holders;
        }
    }
    if (records == nullptr) {
        capacity = 0;
        count = 0;
        return false;
    }
    capacity = RL_MESH_INSTANCE_RECORDS;
    return true;
}

void rl_generic_mesh_instance_stream::pack(rl_packed_instance* out, const rl_instance_record& in) const
{
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t row = 0; row < 4; ++row) {
            out->columns[axis][row] = in.rows[row][axis];
        }
    }
    for (int32_t i = 0; i < 4; ++i) {
        out->colors[i] = rl_pack_instance_color(in.colors[i]);
    }
}

int32_t rl_generic_mesh_instance_stream::add(const rl_instance_record& record)
{
    const int32_t index = count.fetch_add(1, std::memory_order_relaxed);
    if (index >= capacity) {
        rl_renderer_metrics_warn(RL_METRICS_INSTANCE_STREAM_FULL);
        return -1;
    }
    pack(&records[index], record);
    return index;
}

int32_t rl_generic_mesh_instance_stream::add_single(const rl_instance_record& record)
{
    const int32_t index = count.load(std::memory_order_relaxed);
    count.store(index + 1, std::memory_order_relaxed);
    if (index >= capacity) {
        rl_renderer_metrics_warn(RL_METRICS_INSTANCE_STREAM_FULL);
        return -1;
    }
    pack(&records[index], record);
    return index;
}

int32_t rl_generic_mesh_instance_stream::add_packed(const rl_packed_instance* packed, int32_t n)
{
    if (n <= 0) {
        return -1;
    }
    const int32_t first = count.fetch_add(n, std::memory_order_relaxed);
    // The block must end before the capacity.
    if (int64_t(first) + n >= capacity) {
        rl_renderer_metrics_warn(RL_METRICS_INSTANCE_STREAM_FULL);
        return -1;
    }
    std::memcpy(&records[first], packed, size_t(n) * sizeof(rl_packed_instance));
    return first;
}

int32_t rl_generic_mesh_instance_stream::add_many(const rl_instance_record* many, int32_t n)
{
    int32_t first = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = add(many[i]);
        if (first < 0) {
            first = index;
        }
    }
    return first;
}

rl_generic_mesh_instance_stream* rl_generic_mesh_instance_stream_alloc()
{
    return rl_factory_create<rl_generic_mesh_instance_stream>(rl_generic_mesh_instance_stream::registration());
}
