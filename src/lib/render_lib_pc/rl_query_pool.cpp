#include "lib/render_lib_pc/rl_query_pool.h"

#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/os/os.h"

namespace {

constexpr int32_t k_free_mark = -2;
constexpr uint64_t k_no_samples = ~0ull;

rl_gpu_query g_queries[RL_QUERY_POOL_SIZE];
rl_query_lists g_lists{-1, 0, -1, -1};
os_critical_section g_list_lock;
bool g_created = false;
int32_t g_read_delay = 0;
gpu::Query* g_occlusion = nullptr;

bool valid(int32_t index)
{
    return g_created && index >= 0 && index < RL_QUERY_POOL_SIZE;
}

// Stores the sample count when the data is there (fetched without
// flushing); S_FALSE while it is not, a failure when it never will be.
gpu::HRESULT fetch(gpu::DeviceContext* context, gpu::Query* query, int32_t* result)
{
    uint64_t samples = k_no_samples;
    if (context == nullptr || query == nullptr) {
        return gpu::E_FAIL;
    }
    const gpu::HRESULT hr = context->GetData(query, &samples, sizeof samples, gpu::D3D11_ASYNC_GETDATA_DONOTFLUSH);
    if (hr == gpu::S_OK) {
        *result = samples > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(samples);
    }
    return hr;
}

}  // namespace

bool rl_query_pool_create()
{
    if (g_created) {
        return true;
    }
    rl_profile_begin("RL: init d3d queries");
    gpu::Device* const device = rl_get_device();
    bool made = device != nullptr;
    for (int32_t i = 0; i < RL_QUERY_POOL_SIZE; ++i) {
        rl_gpu_query& q = g_queries[i];
        q = {-1, nullptr, 0, i + 1 < RL_QUERY_POOL_SIZE ? i + 1 : -1, k_free_mark};
        if (made) {
            made = gpu::SUCCEEDED(device->CreateQuery(gpu::QueryKind::occlusion, &q.query));
        }
    }
    g_lists = {0, RL_QUERY_POOL_SIZE, -1, -1};
    g_created = true;
    rl_profile_end();
    if (!made) {
        rl_query_pool_destroy();
    }
    return made;
}

void rl_query_pool_destroy()
{
    for (rl_gpu_query& q : g_queries) {
        if (q.query != nullptr) {
            q.query->Release();
            q.query = nullptr;
        }
    }
    if (g_occlusion != nullptr) {
        g_occlusion->Release();
        g_occlusion = nullptr;
    }
    g_lists = {-1, 0, -1, -1};
    g_created = false;
}

int32_t rl_query_alloc()
{
    os_critical_section_scope lock(g_list_lock);
    if (!g_created || g_lists.free_head < 0) {
        return RL_QUERY_NONE;
    }
    const int32_t index = g_lists.free_head;
    rl_gpu_query& q = g_queries[index];
    g_lists.free_head = q.next;
    --g_lists.free_count;
    q.next = -1;
    q.previous = g_lists.used_tail;
    if (g_lists.used_tail >= 0) {
        g_queries[g_lists.used_tail].next = index;
    } else {
        g_lists.used_head = index;
    }
    g_lists.used_tail = index;
    q.result = -1;
    q.delay = 0;
    return index;
}

void rl_query_free(int32_t index)
{
    os_critical_section_scope lock(g_list_lock);
    if (!valid(index) || g_queries[index].previous == k_free_mark) {
        return;
    }
    rl_gpu_query& q = g_queries[index];
    if (q.previous >= 0) {
        g_queries[q.previous].next = q.next;
    } else {
        g_lists.used_head = q.next;
    }
    if (q.next >= 0) {
        g_queries[q.next].previous = q.previous;
    } else {
        g_lists.used_tail = q.previous;
    }
    q.next = g_lists.free_head;
    q.previous = k_free_mark;
    g_lists.free_head = index;
    ++g_lists.free_count;
}

void rl_query_begin(int32_t index)
{
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (!valid(index) || context == nullptr) {
        return;
    }
    rl_gpu_query& q = g_queries[index];
    q.delay = g_read_delay;
    q.result = -1;
    context->Begin(q.query);
}

void rl_query_end(int32_t index)
{
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (valid(index) && context != nullptr) {
        context->End(g_queries[index].query);
    }
}

void rl_query_poll_all()
{
    gpu::DeviceContext* const context = rl_get_immediate_context();
    os_critical_section_scope lock(g_list_lock);
    if (!g_created) {
        return;
    }
    for (int32_t i = g_lists.used_head; i >= 0; i = g_queries[i].next) {
        rl_gpu_query& q = g_queries[i];
        if (q.result != -1) {
            continue;
        }
        if (q.delay < 1) {
            fetch(context, q.query, &q.result);
        } else {
            --q.delay;
        }
    }
}

int32_t rl_query_result(int32_t index, bool wait)
{
    if (!valid(index)) {
        return -1;
    }
    rl_gpu_query& q = g_queries[index];
    if (q.result != -1 || !wait) {
        return q.result;
    }
    gpu::DeviceContext* const context = rl_get_immediate_context();
    for (;;) {
        const gpu::HRESULT hr = fetch(context, q.query, &q.result);
        // A lost device never answers: the result stays unknown.
        if (hr == gpu::S_OK || gpu::FAILED(hr)) {
            return q.result;
        }
    }
}

void rl_query_set_read_delay(int32_t frames)
{
    g_read_delay = frames;
}

int32_t rl_query_read_delay()
{
    return g_read_delay;
}

const rl_gpu_query* rl_query_record(int32_t index)
{
    return index >= 0 && index < RL_QUERY_POOL_SIZE ? &g_queries[index] : nullptr;
}

rl_query_lists rl_query_pool_lists()
{
    os_critical_section_scope lock(g_list_lock);
    return g_lists;
}

void rl_occlusion_begin()
{
    gpu::DeviceContext* const context = rl_get_immediate_context();
    gpu::Device* const device = rl_get_device();
    if (context == nullptr || device == nullptr) {
        return;
    }
    if (g_occlusion == nullptr && gpu::FAILED(device->CreateQuery(gpu::QueryKind::occlusion, &g_occlusion))) {
        return;
    }
    context->Begin(g_occlusion);
}

void rl_occlusion_end()
{
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (context != nullptr && g_occlusion != nullptr) {
        context->End(g_occlusion);
    }
}
