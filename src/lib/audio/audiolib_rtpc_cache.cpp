#include "lib/audio/audiolib_rtpc_cache.h"

#include <cmath>

#include "lib/jolib/util/containers/index_pool.h"
#include "platform/os/os.h"

namespace {

struct rtpc_entry {
    uint32_t id;
    float value;
    uint16_t next;  // chain of the bucket
};

struct rtpc_cache {
    os_critical_section lock;
    rtpc_entry entries[AUDIOLIB_RTPC_CACHE_SIZE];
    index_pool_node nodes[AUDIOLIB_RTPC_CACHE_SIZE];
    index_pool pool;
    uint16_t buckets[AUDIOLIB_RTPC_CACHE_SIZE];

    rtpc_cache() { reset(); }
    void reset()
    {
        pool.init(entries, nodes, AUDIOLIB_RTPC_CACHE_SIZE);
        for (uint16_t& head : buckets) {
            head = INDEX_POOL_NONE;
        }
    }
};

rtpc_cache g_cache;

}  // namespace

void audiolib_rtpc_cache_reset()
{
    os_critical_section_scope scope(g_cache.lock);
    g_cache.reset();
}

bool audiolib_global_rtpc_changed(uint32_t id, float value)
{
    os_critical_section_scope scope(g_cache.lock);
    uint16_t* head = &g_cache.buckets[audiolib_wwise_hash(id, AUDIOLIB_RTPC_CACHE_SIZE)];
    bool found = false;
    float old = 0.0f;
    for (uint16_t* link = head; *link != INDEX_POOL_NONE; link = &g_cache.entries[*link].next) {
        const uint16_t index = *link;
        if (g_cache.entries[index].id == id) {
            found = true;
            old = g_cache.entries[index].value;
            *link = g_cache.entries[index].next;
            g_cache.pool.release(index);
            break;
        }
    }
    const uint16_t index = g_cache.pool.take();
    if (index == INDEX_POOL_NONE) {
        return false;
    }
    g_cache.entries[index] = {id, value, *head};
    *head = index;
    return !found || std::fabs(old - value) > 0.001f;
}
