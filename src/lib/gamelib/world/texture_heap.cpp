#include "lib/gamelib/world/texture_heap.h"

#include "platform/os/os.h"

namespace {

using heap_guard = os_critical_section_scope;
using block_map = std::map<uint64_t, gamelib_texture_heap_block>;

void forget_free(gamelib_texture_heap* heap, const gamelib_texture_heap_block& block)
{
    auto [first, last] = heap->free_by_size.equal_range(block.size);
    for (auto it = first; it != last; ++it) {
        if (it->second == block.offset) {
            heap->free_by_size.erase(it);
            heap->free_total -= block.size;
            return;
        }
    }
}

void note_free(gamelib_texture_heap* heap, const gamelib_texture_heap_block& block)
{
    heap->free_by_size.emplace(block.size, block.offset);
    heap->free_total += block.size;
}

// Whether two neighbouring blocks may merge: both free, or both released
// in the same frame.
bool mergeable(const gamelib_texture_heap_block& a, const gamelib_texture_heap_block& b)
{
    if (a.state != b.state) {
        return false;
    }
    return a.state == TEXTURE_HEAP_FREE || (a.state == TEXTURE_HEAP_RELEASED && a.released_frame == b.released_frame);
}

// Merges the block at `it` with its mergeable neighbours; returns the
// surviving block. Free blocks are re-indexed by size.
block_map::iterator merge_neighbours(gamelib_texture_heap* heap, block_map::iterator it)
{
    const bool is_free = it->second.state == TEXTURE_HEAP_FREE;
    if (is_free) {
        forget_free(heap, it->second);
    }
    if (it != heap->blocks.begin()) {
        auto before = std::prev(it);
        if (mergeable(before->second, it->second)) {
            if (is_free) {
                forget_free(heap, before->second);
            }
            before->second.size += it->second.size;
            heap->blocks.erase(it);
            it = before;
        }
    }
    auto after = std::next(it);
    if (after != heap->blocks.end() && mergeable(it->second, after->second)) {
        if (is_free) {
            forget_free(heap, after->second);
        }
        it->second.size += after->second.size;
        heap->blocks.erase(after);
    }
    if (is_free) {
        note_free(heap, it->second);
    }
    return it;
}

}  // namespace

void gamelib_texture_heap_init(gamelib_texture_heap* heap)
{
    const heap_guard guard(heap->lock);
    heap->base = nullptr;
    heap->total = 0;
    heap->free_total = 0;
    heap->frame = 0;
    heap->compaction_wanted = false;
    heap->blocks.clear();
    heap->free_by_size.clear();
}

bool gamelib_texture_heap_setup(gamelib_texture_heap* heap, void* base, uint64_t size)
{
    if (base == nullptr || size == 0) {
        return false;
    }
    gamelib_texture_heap_init(heap);
    const heap_guard guard(heap->lock);
    heap->base = static_cast<uint8_t*>(base);
    heap->total = size;
    heap->blocks.emplace(0, gamelib_texture_heap_block{0, size, nullptr, 0, TEXTURE_HEAP_FREE});
    note_free(heap, heap->blocks.begin()->second);
    return true;
}

gamelib_texture_heap_block* gamelib_texture_heap_alloc(gamelib_texture_heap* heap, uint64_t size)
{
    const heap_guard guard(heap->lock);
    const uint64_t wanted = gamelib_texture_heap_block_size(size);
    if (heap->free_by_size.empty()) {
        heap->compaction_wanted = true;
        return nullptr;
    }
    const auto exact = heap->free_by_size.find(wanted);
    const auto chosen = exact != heap->free_by_size.end() ? exact : std::prev(heap->free_by_size.end());
    if (chosen->first < wanted) {
        heap->compaction_wanted = true;
        return nullptr;
    }
    const uint64_t offset = chosen->second;
    const uint64_t block_size = chosen->first;
    heap->free_by_size.erase(chosen);
    heap->free_total -= block_size;
    gamelib_texture_heap_block& block = heap->blocks.at(offset);
    if (block_size > wanted) {
        auto rest = heap->blocks.emplace(
            offset + wanted,
            gamelib_texture_heap_block{offset + wanted, block_size - wanted, nullptr, 0, TEXTURE_HEAP_FREE});
        note_free(heap, rest.first->second);
        block.size = wanted;
    }
    block.state = TEXTURE_HEAP_ALLOCATED;
    block.owner = nullptr;
    return &block;
}

void gamelib_texture_heap_free(gamelib_texture_heap* heap, gamelib_texture_heap_block* block)
{
    if (block == nullptr) {
        return;
    }
    const heap_guard guard(heap->lock);
    auto it = heap->blocks.find(block->offset);
    if (it == heap->blocks.end() || &it->second != block || block->state != TEXTURE_HEAP_ALLOCATED) {
        return;
    }
    if (block->owner != nullptr) {
        block->state = TEXTURE_HEAP_RELEASED;
        block->released_frame = heap->frame;
    } else {
        block->state = TEXTURE_HEAP_FREE;
    }
    block->owner = nullptr;
    merge_neighbours(heap, it);
}

void* gamelib_texture_heap_address_of(gamelib_texture_heap* heap, const gamelib_texture_heap_block* block)
{
    if (block == nullptr) {
        return nullptr;
    }
    const heap_guard guard(heap->lock);
    return heap->base + block->offset;
}

void gamelib_texture_heap_tie(gamelib_texture_heap* heap, gamelib_texture_heap_block* block, void* owner)
{
    if (block == nullptr) {
        return;
    }
    const heap_guard guard(heap->lock);
    if (block->state == TEXTURE_HEAP_ALLOCATED) {
        block->owner = owner;
    }
}

gamelib_texture_heap_block* gamelib_texture_heap_trim_front(gamelib_texture_heap* heap,
                                                            gamelib_texture_heap_block* block, uint64_t bytes)
{
    if (block == nullptr) {
        return nullptr;
    }
    const heap_guard guard(heap->lock);
    if (block->state != TEXTURE_HEAP_ALLOCATED || bytes == 0 || bytes >= block->size) {
        return nullptr;
    }
    const uint64_t rest_offset = block->offset + bytes;
    auto rest = heap->blocks.emplace(
        rest_offset, gamelib_texture_heap_block{rest_offset, block->size - bytes, nullptr, 0, TEXTURE_HEAP_ALLOCATED});
    block->size = bytes;
    return &rest.first->second;
}

void gamelib_texture_heap_new_frame(gamelib_texture_heap* heap, uint32_t frame)
{
    const heap_guard guard(heap->lock);
    heap->frame = frame;
    for (auto it = heap->blocks.begin(); it != heap->blocks.end();) {
        gamelib_texture_heap_block& block = it->second;
        if (block.state == TEXTURE_HEAP_RELEASED && frame - block.released_frame >= TEXTURE_HEAP_RELEASE_FRAMES) {
            block.state = TEXTURE_HEAP_FREE;
            note_free(heap, block);
            it = merge_neighbours(heap, it);
        }
        ++it;
    }
}

uint64_t gamelib_texture_heap_free_bytes(gamelib_texture_heap* heap)
{
    const heap_guard guard(heap->lock);
    return heap->free_total;
}

uint64_t gamelib_texture_heap_total(gamelib_texture_heap* heap)
{
    const heap_guard guard(heap->lock);
    return heap->total;
}

void* gamelib_texture_heap_base(gamelib_texture_heap* heap)
{
    const heap_guard guard(heap->lock);
    return heap->base;
}

bool gamelib_texture_heap_compaction_wanted(gamelib_texture_heap* heap)
{
    const heap_guard guard(heap->lock);
    return heap->compaction_wanted;
}
