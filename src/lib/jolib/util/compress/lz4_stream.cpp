// The LZ4 compression stream.
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>

#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/heap.h"

namespace {
constexpr int LZ4_LEVEL = 10;
}

compress_block_header compress_read_header(const void* bytes)
{
    compress_block_header h;
    std::memcpy(&h, bytes, sizeof(h));
    return h;
}

uint64_t compress_stream_bound(uint64_t size)
{
    uint64_t total = 0;
    while (size > 0) {
        const uint64_t chunk = size < COMPRESS_CHUNK_MAX ? size : COMPRESS_CHUNK_MAX;
        total += COMPRESS_HEADER_SIZE + static_cast<uint64_t>(LZ4_compressBound(static_cast<int>(chunk)));
        size -= chunk;
    }
    return total;
}

lz4_stream::lz4_stream(const char*) {}

lz4_stream::~lz4_stream()
{
    end_compression();
}

bool lz4_stream::begin_compression(v_allocator* allocator)
{
    end_compression();
    const uint64_t bytes = static_cast<uint64_t>(LZ4_sizeofStateHC());
    m_allocator = allocator;
    if (allocator) {
        m_mark = allocator->set_mark();
        m_state = allocator->alloc(bytes, 8);
    } else {
        m_state = heap_alloc_locked(bytes, 8);
    }
    if (!m_state) {
        end_compression();
        return false;
    }
    std::memset(m_state, 0, bytes);
    return true;
}

void lz4_stream::end_compression()
{
    if (m_state) {
        if (m_allocator) {
            m_allocator->release_to(m_mark);
        } else {
            heap_free_locked(m_state);
        }
    }
    m_state = nullptr;
    m_allocator = nullptr;
    m_mark = 0;
}

bool lz4_stream::compress(void* destination, uint64_t capacity, uint64_t* written, const void* source,
                          uint64_t source_size, uint64_t* consumed)
{
    if (written) {
        *written = 0;
    }
    if (consumed) {
        *consumed = 0;
    }
    if (!source) {
        return true;
    }
    if (!m_state || (!destination && source_size > 0)) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    uint64_t out_used = 0;
    uint64_t in_used = 0;
    while (in_used < source_size) {
        const uint64_t chunk = source_size - in_used < COMPRESS_CHUNK_MAX ? source_size - in_used : COMPRESS_CHUNK_MAX;
        if (capacity < out_used + COMPRESS_HEADER_SIZE) {
            return false;
        }
        uint64_t room = capacity - out_used - COMPRESS_HEADER_SIZE;
        if (room > COMPRESS_CAPACITY_MAX) {
            room = COMPRESS_CAPACITY_MAX;
        }
        const int c = LZ4_compress_HC_extStateHC(m_state, reinterpret_cast<const char*>(in + in_used),
                                                 reinterpret_cast<char*>(out + out_used + COMPRESS_HEADER_SIZE),
                                                 static_cast<int>(chunk), static_cast<int>(room), LZ4_LEVEL);
        if (c < 1) {
            return false;
        }
        const compress_block_header h = {COMPRESS_BLOCK_MAGIC, static_cast<uint32_t>(c), static_cast<uint32_t>(chunk)};
        std::memcpy(out + out_used, &h, sizeof(h));
        out_used += COMPRESS_HEADER_SIZE + static_cast<uint64_t>(c);
        in_used += chunk;
    }
    if (written) {
        *written = out_used;
    }
    if (consumed) {
        *consumed = in_used;
    }
    return true;
}

int32_t lz4_stream::decompress(void* destination, uint64_t capacity, uint64_t* written, const void* block,
                               uint64_t block_size, uint64_t* consumed)
{
    if (!destination || !block || block_size < COMPRESS_HEADER_SIZE) {
        return COMPRESS_BAD_DATA;
    }
    const compress_block_header h = compress_read_header(block);
    // The compressed bytes must lie inside what the caller holds; a size the
    // LZ4 API cannot take is bad data, not a reason to read further.
    if (h.compressed_size > block_size - COMPRESS_HEADER_SIZE || h.compressed_size > COMPRESS_CAPACITY_MAX ||
        h.decompressed_size > COMPRESS_CHUNK_MAX) {
        return COMPRESS_BAD_DATA;
    }
    if (h.decompressed_size > capacity) {
        return COMPRESS_TOO_SMALL;
    }
    // The header's size bounds the output: a block never writes more than it
    // promised, whatever the capacity.
    const uint64_t limit = h.decompressed_size;
    const int got =
        LZ4_decompress_safe(static_cast<const char*>(block) + COMPRESS_HEADER_SIZE, static_cast<char*>(destination),
                            static_cast<int>(h.compressed_size), static_cast<int>(limit));
    if (got < 0) {
        return COMPRESS_BAD_DATA;
    }
    if (written) {
        *written = static_cast<uint64_t>(got);
    }
    if (consumed) {
        *consumed = COMPRESS_HEADER_SIZE + h.compressed_size;
    }
    return COMPRESS_OK;
}
