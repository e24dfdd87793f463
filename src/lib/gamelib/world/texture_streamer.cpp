#include "lib/gamelib/world/texture_streamer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/gamelib/world/texture_allocators.h"
#include "lib/gamelib/world/texture_heap.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/time/time_source.h"
#include "lib/render_lib_pc/rl_peg_texture.h"

namespace {

texture_streamer g_world_streamer;
texture_streamer g_test_level_streamer;

constexpr uint32_t WORLD_MIP_CATEGORY = 30;
constexpr uint32_t TEST_LEVEL_MIP_CATEGORY = 25;
constexpr const char* HIGH_CPU_EXTENSION = ".cvbh_pc";
constexpr const char* HIGH_GPU_EXTENSION = ".gvbh_pc";
// Names of the pair must fit the I/O layer's replaced-extension limit.
constexpr size_t HIGH_NAME_SIZE = 65;
constexpr uint16_t HIGH_READ_PRIORITY = 0x10;
constexpr uint64_t HIGH_CPU_ALIGNMENT = 8;
// The two top levels are what the pair adds to the resident chain.
constexpr uint32_t HIGH_LEVELS = 2;

peg_entry* entry_chain_next(const peg_entry* e)
{
    peg_entry* next = nullptr;
    std::memcpy(&next, e->runtime + PEG_RUNTIME_NEXT, sizeof next);
    return next;
}

const char* bitmap_name(uint32_t id)
{
    if (id >= static_cast<uint32_t>(bmpman_used_count())) {
        return nullptr;
    }
    return bmpman_slots()[id].name;
}

uint8_t current_mark(const texture_streamer* s)
{
    return static_cast<uint8_t>(s->frame & 0xFF);
}

void release_reads(texture_request* r, int32_t mode)
{
    if (r->cpu_read != nullptr) {
        io_request_release(r->cpu_read, mode);
        r->cpu_read = nullptr;
    }
    if (r->gpu_read != nullptr) {
        io_request_release(r->gpu_read, mode);
        r->gpu_read = nullptr;
    }
}

void free_blocks(texture_streamer* s, texture_request* r)
{
    if (r->cpu_block != nullptr && s->pool != nullptr) {
        s->pool->free(r->cpu_block);
    }
    r->cpu_block = nullptr;
    if (s->heap != nullptr && (r->gpu_block != nullptr || r->gpu_front != nullptr)) {
        gamelib_texture_heap_free(s->heap, r->gpu_front);
        gamelib_texture_heap_free(s->heap, r->gpu_block);
        s->gpu_in_use -= std::min(s->gpu_in_use, gamelib_texture_heap_block_size(r->gpu_size));
    }
    r->gpu_block = nullptr;
    r->gpu_front = nullptr;
}

bool read_in_progress(const io_request* read)
{
    return read != nullptr && io_request_status(read) == IO_STATUS_READING;
}

// Back to queued (a refused texture stays refused) with nothing held. A
// read being read is always waited for before its block is freed: the
// worker would otherwise write into memory given to another texture.
void unload(texture_streamer* s, texture_request* r, bool wait)
{
    if (s->disabled) {
        return;
    }
    if (r->state == TEXTURE_REQUEST_RESIDENT) {
        peg_file_withdraw(static_cast<peg_header*>(r->cpu_block), bitmap_name(r->id));
        if (r->resident_entry != nullptr) {
            r->resident_entry->data.pointer = r->resident_data;
        }
        r->resident_entry = nullptr;
        r->resident_data = nullptr;
    }
    if (r->cpu_read != nullptr || r->gpu_read != nullptr) {
        if (r->cpu_read != nullptr) {
            io_request_cancel(r->cpu_read);
        }
        if (r->gpu_read != nullptr) {
            io_request_cancel(r->gpu_read);
        }
        while (wait && (read_in_progress(r->cpu_read) || read_in_progress(r->gpu_read))) {
            time_source_sleep_ms(1);
        }
        release_reads(r, 2);
    }
    if (r->state != TEXTURE_REQUEST_REFUSED) {
        r->state = TEXTURE_REQUEST_QUEUED;
    }
    free_blocks(s, r);
    r->distance = TEXTURE_STREAMER_UNLOADED_DISTANCE;
}

void refuse(texture_streamer* s, texture_request* r, const char* why)
{
    debug_error(false, "always_on", "Texture streamer: %s of %s refused\n", why,
                bitmap_name(r->id) != nullptr ? bitmap_name(r->id) : "?");
    unload(s, r, true);
    r->state = TEXTURE_REQUEST_REFUSED;
}

// The table's arrays back to their allocator, when it frees and still holds
// them.
void give_back_table(texture_streamer* s)
{
    if (s->memory != nullptr && s->allocator != nullptr && s->allocator->supports_free() &&
        s->allocator->owns(s->memory)) {
        s->allocator->free(s->memory);
    }
    s->memory = nullptr;
    s->table.init(0, nullptr, nullptr, nullptr, nullptr);
}

struct rank_candidate {
    float distance;
    uint8_t state;
    uint32_t id;
    uint16_t index;
};

// Nearest first; at equal distances resident before loading before
// queued, then by id. A function object, so that the sort inlines it.
struct ranks_before {
    bool operator()(const rank_candidate& a, const rank_candidate& b) const
    {
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        if (a.state != b.state) {
            return a.state > b.state;
        }
        return a.id < b.id;
    }
};

uint64_t room_of(texture_streamer* s)
{
    return std::min(s->budget_bytes, gamelib_texture_heap_free_bytes(s->heap));
}

}  // namespace

void texture_streamer_rank(texture_streamer* s)
{
    s->ranked_frame = s->frame;
    static std::vector<rank_candidate> candidates;
    candidates.clear();
    texture_request_table& t = s->table;
    // Records are never removed one by one (only all at once), so those in
    // use are the first request_count, taken in index order: a linear walk.
    for (uint16_t i = 0; i < s->request_count; ++i) {
        const texture_request& r = t.data[i];
        if (r.distance < s->distance_limit && r.frame == s->frame && r.state != TEXTURE_REQUEST_REFUSED) {
            candidates.push_back({r.distance, r.state, r.id, i});
        }
    }
    std::sort(candidates.begin(), candidates.end(), ranks_before{});
    const uint8_t mark = current_mark(s);
    uint64_t room = room_of(s);
    uint16_t selection[TEXTURE_STREAMER_ACTIVE_MAX];
    uint32_t selected = 0;
    for (const rank_candidate& c : candidates) {
        texture_request& r = t.data[c.index];
        const bool in_memory = r.state == TEXTURE_REQUEST_LOADING || r.state == TEXTURE_REQUEST_RESIDENT;
        if (selected < TEXTURE_STREAMER_ACTIVE_MAX &&
            (in_memory || gamelib_texture_heap_block_size(r.gpu_size) <= room)) {
            r.mark = mark;
            if (r.state != TEXTURE_REQUEST_RESIDENT) {
                room -= std::min(room, gamelib_texture_heap_block_size(r.gpu_size));
            }
            selection[selected++] = c.index;
        } else {
            r.mark = static_cast<uint8_t>(mark - 1);
        }
    }
    for (uint32_t i = 0; i < s->active_count; ++i) {
        texture_request& r = t.data[s->active[i]];
        if (r.mark != mark) {
            unload(s, &r, false);
        }
    }
    std::copy(selection, selection + selected, s->active);
    s->active_count = selected;
}

namespace {

bool submit_read(io_request** out, const char* name, const char* extension, void* destination, uint32_t size)
{
    file_request request;
    file_request_init(&request);
    request.name = name;
    request.extension = extension;
    request.offset = 0;
    request.size = size;
    request.destination = destination;
    request.priority = HIGH_READ_PRIORITY;
    *out = file_request_submit(&request, false);
    return *out != nullptr;
}

void start_load(texture_streamer* s, texture_request* r, uint64_t* room)
{
    const char* const name = bitmap_name(r->id);
    if (name == nullptr || bitmap_resident_entry(static_cast<int32_t>(r->id)) == nullptr ||
        gamelib_texture_heap_block_size(r->gpu_size) > *room) {
        return;
    }
    gamelib_texture_heap_block* const gpu = gamelib_texture_heap_alloc(s->heap, r->gpu_size);
    if (gpu == nullptr) {
        return;
    }
    void* const cpu =
        s->pool->can_alloc(r->cpu_size, HIGH_CPU_ALIGNMENT) ? s->pool->alloc(r->cpu_size, HIGH_CPU_ALIGNMENT) : nullptr;
    if (cpu == nullptr) {
        gamelib_texture_heap_free(s->heap, gpu);
        return;
    }
    r->cpu_block = cpu;
    r->gpu_block = gpu;
    s->gpu_in_use += gamelib_texture_heap_block_size(r->gpu_size);
    if (!submit_read(&r->cpu_read, name, HIGH_CPU_EXTENSION, cpu, r->cpu_size) ||
        !submit_read(&r->gpu_read, name, HIGH_GPU_EXTENSION, gamelib_texture_heap_address_of(s->heap, gpu),
                     r->gpu_size)) {
        r->state = TEXTURE_REQUEST_LOADING;
        unload(s, r, true);
        return;
    }
    *room -= std::min(*room, gamelib_texture_heap_block_size(r->gpu_size));
    r->state = TEXTURE_REQUEST_LOADING;
    s->started_work = true;
}

// The loaded pair checked against the resident entry and swapped in.
void swap_in(texture_streamer* s, texture_request* r)
{
    peg_entry* const resident = bitmap_resident_entry(static_cast<int32_t>(r->id));
    if (resident == nullptr) {
        unload(s, r, true);
        return;
    }
    auto* const header = static_cast<peg_header*>(r->cpu_block);
    auto* const gpu = static_cast<uint8_t*>(gamelib_texture_heap_address_of(s->heap, r->gpu_block));
    if (!peg_header_fixup(header, r->cpu_size, gpu, r->gpu_size, true, bitmap_name(r->id))) {
        refuse(s, r, "the header");
        return;
    }
    if (header->group_count != 1 || header->entry_count != 1) {
        refuse(s, r, "a pair of more than one bitmap");
        return;
    }
    peg_entry* const full = peg_entries(header);
    const auto quarter = [](uint16_t side) { return side < 8 ? uint16_t{1} : static_cast<uint16_t>(side / 4); };
    if (quarter(full->width) != resident->width || quarter(full->height) != resident->height ||
        full->format != resident->format) {
        refuse(s, r, "a pair that is not the resident bitmap's");
        return;
    }
    // The resident chain follows the two top levels: both must lie inside
    // the loaded block, or the resident entry would point past it.
    const uint64_t top = rl_peg_format_mip_chain_size(full->format, full->width, full->height, HIGH_LEVELS);
    const uint64_t rest =
        rl_peg_format_mip_chain_size(resident->format, resident->width, resident->height, resident->mip_count);
    if (top == 0 || top >= r->gpu_size || rest > r->gpu_size - top) {
        refuse(s, r, "a short data file");
        return;
    }
    full->flags |= PEG_ENTRY_HAS_LOW_RES;
    r->resident_entry = resident;
    r->resident_data = resident->data.pointer;
    resident->data.pointer = gpu + top;
    peg_publish(header, false);
    gamelib_texture_heap_tie(s->heap, r->gpu_block, header);
    gamelib_texture_heap_block* const tail = gamelib_texture_heap_trim_front(s->heap, r->gpu_block, top);
    r->gpu_front = r->gpu_block;
    r->gpu_block = tail;
    r->state = TEXTURE_REQUEST_RESIDENT;
}

void step_loading(texture_streamer* s, texture_request* r)
{
    const int32_t a = io_request_status(r->cpu_read);
    const int32_t b = io_request_status(r->gpu_read);
    const auto pending = [](int32_t status) { return status == IO_STATUS_QUEUED || status == IO_STATUS_READING; };
    if (pending(a) || pending(b)) {
        s->started_work = true;
        return;
    }
    release_reads(r, 0);
    if (a == IO_STATUS_FAILED || b == IO_STATUS_FAILED || a == IO_STATUS_NONE || b == IO_STATUS_NONE) {
        refuse(s, r, "a failed read");
    } else if (a == IO_STATUS_CANCELLED || b == IO_STATUS_CANCELLED) {
        unload(s, r, true);
    } else {
        swap_in(s, r);
    }
}

}  // namespace

texture_streamer* texture_streamer_get()
{
    return &g_world_streamer;
}

texture_streamer* texture_streamer_test_level()
{
    return &g_test_level_streamer;
}

texture_streamer* texture_streamer_of_category(uint32_t category)
{
    if (category == WORLD_MIP_CATEGORY) {
        return &g_world_streamer;
    }
    return category == TEST_LEVEL_MIP_CATEGORY ? &g_test_level_streamer : nullptr;
}

void texture_streamer_setup(texture_streamer* s, uint32_t capacity, v_allocator* allocator, uint64_t budget_bytes)
{
    give_back_table(s);
    s->max_textures = capacity;
    s->allocator = allocator;
    s->budget_bytes = 0;
    s->request_count = 0;
    s->gpu_in_use = 0;
    s->active_count = 0;
    s->disabled = false;
    s->started_work = false;
    s->suspend_reasons = 0;
    s->table.init(0, nullptr, nullptr, nullptr, nullptr);
    if (capacity == 0 || capacity >= texture_request_table::none || allocator == nullptr) {
        return;
    }
    const uint64_t bytes = uint64_t{capacity} * (sizeof(texture_request) + sizeof(uint32_t) + 2 * sizeof(uint16_t));
    void* const memory = allocator->alloc(bytes, alignof(texture_request));
    if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
        return;
    }
    s->memory = memory;
    auto* const data = static_cast<texture_request*>(memory);
    auto* const keys = reinterpret_cast<uint32_t*>(data + capacity);
    auto* const links = reinterpret_cast<uint16_t*>(keys + capacity);
    s->table.init(capacity, keys, links, links + capacity, data);
    s->budget_bytes = budget_bytes;
}

void texture_streamer_init(uint32_t max_textures, uint64_t budget_bytes, v_allocator* allocator)
{
    texture_streamer_setup(&g_world_streamer, max_textures, allocator, budget_bytes);
}

void texture_streamer_tick(texture_streamer* s)
{
    if (s->budget_bytes == 0) {
        return;
    }
    ++s->frame;
    if (s->heap != nullptr) {
        gamelib_texture_heap_new_frame(s->heap, s->frame);
    }
}

void texture_streamer_request(texture_streamer* s, uint32_t id, float distance)
{
    if (s->disabled || s->budget_bytes == 0 || (id & TEXTURE_STREAMER_ID_EXCLUDED) != 0) {
        return;
    }
    if (texture_request* const known = s->table.find_data(id)) {
        if (known->frame != s->frame || distance < known->distance) {
            known->frame = s->frame;
            known->distance = distance;
        }
        return;
    }
    const char* const name = bitmap_name(id);
    if (name == nullptr || bitmap_resident_entry(static_cast<int32_t>(id)) == nullptr) {
        return;
    }
    char cpu_path[HIGH_NAME_SIZE];
    char gpu_path[HIGH_NAME_SIZE];
    uint64_t cpu_size = 0;
    uint64_t gpu_size = 0;
    if (!path_set_extension(cpu_path, sizeof cpu_path, name, HIGH_CPU_EXTENSION) ||
        !path_set_extension(gpu_path, sizeof gpu_path, name, HIGH_GPU_EXTENSION) ||
        !cfile_find_size(&cpu_size, cpu_path) || !cfile_find_size(&gpu_size, gpu_path) || cpu_size == 0 ||
        gpu_size == 0 || cpu_size > UINT32_MAX || gpu_size > UINT32_MAX) {
        return;
    }
    texture_request r{};
    r.distance = distance;
    r.frame = s->frame;
    r.cpu_size = static_cast<uint32_t>(cpu_size);
    r.gpu_size = static_cast<uint32_t>(gpu_size);
    r.state = TEXTURE_REQUEST_QUEUED;
    r.mark = static_cast<uint8_t>(current_mark(s) - 1);
    r.id = id;
    if (s->table.add(id, r)) {
        ++s->request_count;
    }
}

bool texture_streamer_update(texture_streamer* s)
{
    s->started_work = false;
    if (s->pool == nullptr && s->pool_source != nullptr && !s->disabled && s->request_count != 0) {
        s->pool = s->pool_source->cpu_pool();
    }
    if (s->disabled || s->request_count == 0 || s->pool == nullptr || s->heap == nullptr) {
        return false;
    }
    if (s->ranked_frame != s->frame) {
        texture_streamer_rank(s);
    }
    uint64_t room = room_of(s);
    for (uint32_t i = 0; i < s->active_count; ++i) {
        texture_request& r = s->table.data[s->active[i]];
        if (r.state == TEXTURE_REQUEST_LOADING) {
            step_loading(s, &r);
        } else if (r.state == TEXTURE_REQUEST_QUEUED && s->suspend_reasons == 0) {
            start_load(s, &r, &room);
        }
    }
    return s->started_work;
}

bool texture_streamer_update()
{
    return texture_streamer_update(&g_world_streamer);
}

void texture_streamer_release_all(texture_streamer* s)
{
    for (uint32_t i = 0; i < s->active_count; ++i) {
        unload(s, &s->table.data[s->active[i]], true);
    }
    give_back_table(s);
    s->request_count = 0;
    s->active_count = 0;
    s->budget_bytes = 0;
    s->disabled = true;
}

void texture_streamer_release_all()
{
    texture_streamer_release_all(&g_world_streamer);
}

void texture_streamer_suspend(texture_streamer* s, uint32_t reason)
{
    const bool first = s->suspend_reasons == 0;
    s->suspend_reasons |= 1u << (reason & 31);
    if (!first) {
        return;
    }
    for (uint32_t i = 0; i < s->active_count; ++i) {
        texture_request& r = s->table.data[s->active[i]];
        if (r.state == TEXTURE_REQUEST_LOADING && io_request_status(r.cpu_read) == IO_STATUS_QUEUED &&
            io_request_status(r.gpu_read) == IO_STATUS_QUEUED) {
            io_request_cancel(r.cpu_read);
            io_request_cancel(r.gpu_read);
        }
    }
}

void texture_streamer_resume(texture_streamer* s, uint32_t reason)
{
    s->suspend_reasons &= ~(1u << (reason & 31));
}

texture_request* texture_streamer_find(texture_streamer* s, uint32_t id)
{
    return s->table.find_data(id);
}

peg_entry* bitmap_current_entry(int32_t index, bool animated)
{
    if (index < 0 || index >= bmpman_used_count()) {
        return nullptr;
    }
    const int32_t shown = animated ? bmpman_resolve(index) : index;
    return bmpman_slots()[shown].entry;
}

peg_entry* bitmap_resident_entry(int32_t index)
{
    for (peg_entry* e = bitmap_current_entry(index, true); e != nullptr; e = entry_chain_next(e)) {
        if ((e->flags & PEG_ENTRY_LOW_RES) != 0) {
            return e;
        }
    }
    return nullptr;
}
