#include "lib/render_lib/rl_batched_pass.h"

#include <algorithm>
#include <thread>

#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/render_lib/rl_collection_buffer.h"
#include "lib/render_lib/rl_generic_mesh_instance_stream.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer_metrics.h"

namespace {

// The process-wide arrays.
rl_batch_instance g_instances[RL_BATCHED_INSTANCES];
rl_batch_record g_records[RL_BATCHED_INSTANCES];
rl_batch g_batches[RL_BATCHED_BATCHES];
rl_batch_bucket g_buckets[RL_BATCHED_BUCKETS];
rl_renderable_instance* g_renderables[RL_BATCHED_RENDERABLES];
rl_batch_screen_entry g_screen_entries[RL_BATCHED_SCREEN_ENTRIES];
rl_batch_small_entry g_small_entries[RL_BATCHED_SMALL_ENTRIES];

// Grouping's scratch (slot 7 runs on one thread): a local table of batch
// indexes and, per instance, its batch and its place.
int32_t g_local_table[RL_BATCHED_BUCKETS];
int32_t g_owner[RL_BATCHED_INSTANCES];
int32_t g_place[RL_BATCHED_INSTANCES];
int32_t g_sorted[RL_BATCHED_BATCHES];
int32_t g_batch_place[RL_BATCHED_BATCHES];

template <class T>
std::atomic_ref<T> shared(T& value)
{
    return std::atomic_ref<T>(value);
}

// The stored hash never reads as one of the two bucket markers.
int32_t stored_hash(uint32_t hash)
{
    return int32_t(hash & 0x7FFFFFFFu);
}

int32_t clamped(const std::atomic<int32_t>& count, int32_t capacity)
{
    return std::min(count.load(std::memory_order_acquire), capacity);
}

bool bucket_holds(const rl_batch_bucket& b, uint32_t material, const rl_mesh_part* part, uint32_t extra)
{
    return b.material == material && b.part_record == part && b.extra == extra;
}

// Descending by (material, part, extra), unsigned.
bool batch_before(const rl_batch& a, const rl_batch& b)
{
    const auto pa = reinterpret_cast<uintptr_t>(a.part_record);
    const auto pb = reinterpret_cast<uintptr_t>(b.part_record);
    if (a.material != b.material) {
        return a.material > b.material;
    }
    if (pa != pb) {
        return pa > pb;
    }
    return a.extra > b.extra;
}

// Waits out a bucket another thread is writing.
int32_t settled_hash(rl_batch_bucket& b)
{
    int32_t k = shared(b.key_hash).load(std::memory_order_acquire);
    while (k == RL_BATCH_WRITING) {
        std::this_thread::yield();
        k = shared(b.key_hash).load(std::memory_order_acquire);
    }
    return k;
}

rl_batch* find_batch(rl_batch_bucket* buckets, uint32_t hash, uint32_t material, const rl_mesh_part* part,
                     uint32_t extra)
{
    const int32_t h = stored_hash(hash);
    for (uint32_t probe = 0; probe < uint32_t(RL_BATCHED_BUCKETS); ++probe) {
        rl_batch_bucket& b = buckets[(hash + probe) % uint32_t(RL_BATCHED_BUCKETS)];
        const int32_t k = settled_hash(b);
        if (k == RL_BATCH_EMPTY) {
            return nullptr;
        }
        if (k == h && bucket_holds(b, material, part, extra)) {
            return b.batch;
        }
    }
    return nullptr;
}

// Enters the batch under its key; answers the batch the table holds for the
// key afterwards (another thread's when it won), null when the table is
// full.
rl_batch* insert_batch(rl_batch_bucket* buckets, uint32_t hash, rl_batch* batch)
{
    const int32_t h = stored_hash(hash);
    for (uint32_t probe = 0; probe < uint32_t(RL_BATCHED_BUCKETS); ++probe) {
        rl_batch_bucket& b = buckets[(hash + probe) % uint32_t(RL_BATCHED_BUCKETS)];
        int32_t k = settled_hash(b);
        while (k == RL_BATCH_EMPTY) {
            if (shared(b.key_hash).compare_exchange_strong(k, RL_BATCH_WRITING, std::memory_order_acquire)) {
                b.batch = batch;
                b.part_record = batch->part_record;
                b.material = batch->material;
                b.extra = batch->extra;
                shared(b.key_hash).store(h, std::memory_order_release);
                return batch;
            }
            k = settled_hash(b);
        }
        if (k == h && bucket_holds(b, batch->material, batch->part_record, batch->extra)) {
            return b.batch;
        }
    }
    return nullptr;
}

void clear_buckets(rl_batch_bucket* buckets)
{
    for (int32_t i = 0; i < RL_BATCHED_BUCKETS; ++i) {
        buckets[i].key_hash = RL_BATCH_EMPTY;
        buckets[i].batch = nullptr;
    }
}

// Moves every element i to place[i] by swapping along the cycles; place
// ends as the identity.
template <class... Arrays>
void permute(int32_t* place, int32_t count, Arrays*... arrays)
{
    for (int32_t i = 0; i < count; ++i) {
        while (place[i] != i) {
            const int32_t j = place[i];
            (std::swap(arrays[i], arrays[j]), ...);
            std::swap(place[i], place[j]);
        }
    }
}

uint32_t hash_of(uint32_t material, const rl_mesh_part* part, uint32_t extra)
{
    return rl_batched_pass_key_hash(material, part, extra);
}

}  // namespace

uint32_t rl_batched_pass_key_hash(uint32_t material, const void* part, uint32_t extra)
{
    const auto p = uint64_t(reinterpret_cast<uintptr_t>(part));
    const uint32_t h =
        hash_uint_mix(material) ^ hash_uint_mix(uint32_t(p)) ^ hash_uint_mix(uint32_t(p >> 32)) ^ hash_uint_mix(extra);
    return h ^ (h >> 12);
}

const rl_mesh_part* rl_batched_pass_part(const rl_renderable_instance* instance, int32_t part)
{
    return instance != nullptr ? rl_mesh_part_at(instance->mesh, 0, part) : nullptr;
}

rl_batched_pass::rl_batched_pass()
    : instances(g_instances),
      records(g_records),
      batches(g_batches),
      buckets(g_buckets),
      renderables(g_renderables),
      screen_entries(g_screen_entries),
      small_entries(g_small_entries),
      stream(rl_generic_mesh_instance_stream_alloc())
{
    clear_buckets(buckets);
}

rl_batched_pass::~rl_batched_pass()
{
    if (stream != nullptr) {
        stream->release();
    }
}

void rl_batched_pass::begin()
{
    // The pass consumes the stream's records within the frame, so each
    // frame starts it over.
    if (stream != nullptr) {
        stream->init();
        stream->count = 0;
    }
    instance_count = 0;
    batch_count = 0;
    renderable_count = 0;
    screen_entry_count = 0;
    small_entry_count = 0;
    clear_buckets(buckets);
}

void rl_batched_pass::assign_ranges()
{
    const int32_t n = clamped(batch_count, RL_BATCHED_BATCHES);
    if (n == 0) {
        return;  // instances were added one by one: grouping settles them
    }
    std::sort(batches, batches + n, batch_before);
    clear_buckets(buckets);
    uint32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        rl_batch& b = batches[i];
        if (b.material == RL_BATCHED_DROPPED) {
            continue;
        }
        if (total + b.count > uint32_t(RL_BATCHED_INSTANCES)) {
            b.material = RL_BATCHED_DROPPED;
            rl_renderer_metrics_warn(RL_METRICS_INSTANCES_FULL);
            continue;
        }
        b.first = total;
        b.reserved = b.count;
        total += b.count;
        b.count = 0;
        insert_batch(buckets, hash_of(b.material, b.part_record, b.extra), &b);
    }
    instance_count = int32_t(total);
}

void rl_batched_pass::publish()
{
    const std::pair<std::atomic<int32_t>*, int32_t> counts[] = {
        {&instance_count, RL_BATCHED_INSTANCES},        {&batch_count, RL_BATCHED_BATCHES},
        {&renderable_count, RL_BATCHED_RENDERABLES},    {&screen_entry_count, RL_BATCHED_SCREEN_ENTRIES},
        {&small_entry_count, RL_BATCHED_SMALL_ENTRIES},
    };
    for (const auto& [count, capacity] : counts) {
        *count = clamped(*count, capacity);
    }
    if (stream != nullptr) {
        stream->end_frame(batch_count.load(std::memory_order_relaxed), 0, 0);
    }
}

void rl_batched_pass::group_instances()
{
    // With counted batches the ranges are assigned and written already.
    if (batch_count.load(std::memory_order_acquire) != 0) {
        return;
    }
    const int32_t n = clamped(instance_count, RL_BATCHED_INSTANCES);
    const int32_t first_new = 0;
    int32_t next = first_new;
    std::fill(g_local_table, g_local_table + RL_BATCHED_BUCKETS, -1);
    bool warned = false;
    for (int32_t i = 0; i < n; ++i) {
        const rl_batch_record& r = records[i];
        g_owner[i] = -1;
        for (uint32_t probe = 0; probe < uint32_t(RL_BATCHED_BUCKETS); ++probe) {
            int32_t& slot = g_local_table[(r.key_hash + probe) % uint32_t(RL_BATCHED_BUCKETS)];
            if (slot == -1) {
                if (next >= RL_BATCHED_BATCHES) {
                    if (!warned) {
                        rl_renderer_metrics_warn(RL_METRICS_BATCHES_FULL);
                        warned = true;
                    }
                    break;  // only existing batches take instances now
                }
                slot = next++;
                batches[slot] = {r.instance, r.part, r.part_record, r.material, r.extra, 0, 0, 0};
            }
            const rl_batch& b = batches[slot];
            if (b.material == r.material && b.part_record == r.part_record && b.extra == r.extra) {
                g_owner[i] = slot;
                ++batches[slot].count;
                break;
            }
        }
    }
    // Descending by (material, part); then each batch's range in that order.
    const int32_t used = next - first_new;
    for (int32_t k = 0; k < used; ++k) {
        g_sorted[k] = first_new + k;
    }
    std::sort(g_sorted, g_sorted + used, [this](int32_t a, int32_t b) {
        const rl_batch& x = batches[a];
        const rl_batch& y = batches[b];
        if (x.material != y.material) {
            return x.material > y.material;
        }
        return reinterpret_cast<uintptr_t>(x.part_record) > reinterpret_cast<uintptr_t>(y.part_record);
    });
    uint32_t total = 0;
    for (int32_t k = 0; k < used; ++k) {
        rl_batch& b = batches[g_sorted[k]];
        b.first = total;
        b.reserved = b.count;
        total += b.count;
        b.count = 0;
    }
    // Instances left without a batch go behind every range.
    uint32_t left_over = total;
    for (int32_t i = 0; i < n; ++i) {
        g_place[i] =
            g_owner[i] >= 0 ? int32_t(batches[g_owner[i]].first + batches[g_owner[i]].count++) : int32_t(left_over++);
    }
    permute(g_place, n, instances, records);
    for (int32_t k = 0; k < used; ++k) {
        g_batch_place[g_sorted[k] - first_new] = k;
    }
    permute(g_batch_place, used, batches + first_new);
    batch_count = next;
    instance_count = int32_t(total);
}

void rl_batched_pass_add_batch(rl_batched_pass* pass, uint32_t material, rl_renderable_instance* instance, int32_t part,
                               uint32_t extra, uint32_t count)
{
    const rl_mesh_part* const record = rl_batched_pass_part(instance, part);
    if (material == RL_BATCHED_DROPPED || pass->hash_batching == 0 || record == nullptr) {
        return;
    }
    const uint32_t hash = hash_of(material, record, extra);
    rl_batch* batch = find_batch(pass->buckets, hash, material, record, extra);
    if (batch == nullptr) {
        const int32_t index = pass->batch_count.fetch_add(1, std::memory_order_acq_rel);
        if (index >= RL_BATCHED_BATCHES) {
            rl_renderer_metrics_warn(RL_METRICS_BATCHES_FULL);
            return;
        }
        rl_batch* const mine = &pass->batches[index];
        *mine = {instance, part, record, material, extra, 0, 0, 0};
        batch = insert_batch(pass->buckets, hash, mine);
        if (batch != mine) {
            // Another thread entered the key first: its batch takes the count.
            shared(mine->material).store(RL_BATCHED_DROPPED, std::memory_order_relaxed);
        }
        if (batch == nullptr) {
            return;
        }
    }
    shared(batch->count).fetch_add(count, std::memory_order_relaxed);
}

rl_batch_instance* rl_batched_pass_add_instance(rl_batched_pass* pass, uint32_t material,
                                                rl_renderable_instance* instance, int32_t part, uint32_t extra)
{
    const rl_mesh_part* const record = rl_batched_pass_part(instance, part);
    if (record == nullptr) {
        return nullptr;
    }
    const rl_batch_record entry = {hash_of(material, record, extra), material, instance, part, extra, record};
    // A collecting thread queues the add in its own buffer.
    if (rl_collection_buffer* const buffer = rl_collection_buffer_current();
        buffer != nullptr && buffer->pass == pass) {
        return buffer->add_instance(entry);
    }
    const int32_t index = pass->instance_count.fetch_add(1, std::memory_order_acq_rel);
    if (index >= RL_BATCHED_INSTANCES) {
        rl_renderer_metrics_warn(RL_METRICS_INSTANCES_FULL);
        return nullptr;
    }
    pass->records[index] = entry;
    return &pass->instances[index];
}

rl_batch_instance* rl_batched_pass_reserve_instances(rl_batched_pass* pass, uint32_t material,
                                                     rl_renderable_instance* instance, int32_t part, uint32_t extra,
                                                     uint32_t count)
{
    const rl_mesh_part* const record = rl_batched_pass_part(instance, part);
    if (material == RL_BATCHED_DROPPED || record == nullptr) {
        return nullptr;
    }
    rl_batch* const batch = find_batch(pass->buckets, hash_of(material, record, extra), material, record, extra);
    if (batch == nullptr || shared(batch->material).load(std::memory_order_relaxed) == RL_BATCHED_DROPPED) {
        return nullptr;
    }
    const uint32_t written = shared(batch->count).fetch_add(count, std::memory_order_relaxed);
    // A writer past the range would overwrite the next batch's instances.
    if (written + count > batch->reserved) {
        return nullptr;
    }
    return &pass->instances[batch->first + written];
}

namespace {

// Takes up to `count` slots of a counted array; answers the first and how
// many fit (setting the overflow bit when not all did).
int32_t take_slots(std::atomic<int32_t>& counter, int32_t capacity, int32_t count, uint32_t overflow, int32_t* first)
{
    const int32_t at = counter.fetch_add(count, std::memory_order_acq_rel);
    const int32_t fit = std::clamp(capacity - at, 0, count);
    if (fit < count && overflow != 0) {
        rl_renderer_metrics_warn(overflow);
    }
    *first = at;
    return fit;
}

}  // namespace

int32_t rl_batched_pass_add_instances(rl_batched_pass* pass, const rl_batch_record* records,
                                      const rl_batch_instance* data, int32_t count)
{
    int32_t first = 0;
    const int32_t fit =
        take_slots(pass->instance_count, RL_BATCHED_INSTANCES, count, RL_METRICS_INSTANCES_FULL, &first);
    std::copy(records, records + fit, pass->records + first);
    std::copy(data, data + fit, pass->instances + first);
    return fit;
}

bool rl_batched_pass_add_renderable(rl_batched_pass* pass, rl_renderable_instance* renderable)
{
    int32_t first = 0;
    if (take_slots(pass->renderable_count, RL_BATCHED_RENDERABLES, 1, RL_METRICS_RENDERABLES_FULL, &first) == 0) {
        return false;
    }
    pass->renderables[first] = renderable;
    return true;
}

int32_t rl_batched_pass_add_screen_entries(rl_batched_pass* pass, const rl_batch_screen_entry* entries, int32_t count)
{
    int32_t first = 0;
    const int32_t fit =
        take_slots(pass->screen_entry_count, RL_BATCHED_SCREEN_ENTRIES, count, RL_METRICS_SCREEN_ENTRIES_FULL, &first);
    std::copy(entries, entries + fit, pass->screen_entries + first);
    return fit;
}

int32_t rl_batched_pass_add_small_entries(rl_batched_pass* pass, const rl_batch_small_entry* entries, int32_t count)
{
    int32_t first = 0;
    const int32_t fit = take_slots(pass->small_entry_count, RL_BATCHED_SMALL_ENTRIES, count, 0, &first);
    std::copy(entries, entries + fit, pass->small_entries + first);
    return fit;
}
