// Compression streams: data compressed into, and decompressed from, a
// sequence of self-describing LZ4 blocks. Each block is a 16-byte header
// (u64 magic, u32 compressed size, u32 decompressed size, little-endian)
// followed by the compressed bytes; blocks follow each other without
// padding, and each holds at most 32 MiB of decompressed data.
#pragma once

#include <cstdint>

class v_allocator;

constexpr uint64_t COMPRESS_BLOCK_MAGIC = 0x00BADBEE0FEEDBEEull;
constexpr uint64_t COMPRESS_HEADER_SIZE = 16;
constexpr uint64_t COMPRESS_CHUNK_MAX = 33554432;  // decompressed bytes per block
// Largest compressed size of a full chunk (LZ4's bound for 32 MiB): a block
// never needs more than this plus its header.
constexpr uint64_t COMPRESS_BLOCK_BOUND = 33686034;
// The compressor's output is capped here (the LZ4 API takes int sizes).
constexpr uint64_t COMPRESS_CAPACITY_MAX = 0x7E000000;

// Results of decompress.
enum compress_result : int32_t {
    COMPRESS_OK = 0,
    COMPRESS_BAD_DATA = 1,
    COMPRESS_TOO_SMALL = 2,
};

struct compress_block_header {
    uint64_t magic;
    uint32_t compressed_size;
    uint32_t decompressed_size;
};
static_assert(sizeof(compress_block_header) == COMPRESS_HEADER_SIZE);

// Reads a block header from 16 bytes.
compress_block_header compress_read_header(const void* bytes);

// Destination bytes enough to compress `size` bytes: per 32 MiB chunk, the
// LZ4 bound of the chunk and a header.
uint64_t compress_stream_bound(uint64_t size);

/// The interface. One object is used by one thread at a time.
class jolib_compress {
public:
    virtual ~jolib_compress() = default;
    // Prepares the compressor's state with memory from the allocator (the
    // general heap when null).
    virtual bool begin_compression(v_allocator* allocator) = 0;
    // Compresses the source into blocks; the bytes written (headers
    // included) and consumed. A null source compresses nothing.
    virtual bool compress(void* destination, uint64_t capacity, uint64_t* written, const void* source,
                          uint64_t source_size, uint64_t* consumed) = 0;
    virtual void end_compression() = 0;
    virtual bool begin_decompression() = 0;
    // Decompresses one block (header and data, `block_size` bytes available).
    virtual int32_t decompress(void* destination, uint64_t capacity, uint64_t* written, const void* block,
                               uint64_t block_size, uint64_t* consumed) = 0;
    virtual void end_decompression() = 0;
};

/// The LZ4 implementation: high compression at level 10.
class lz4_stream : public jolib_compress {
public:
    explicit lz4_stream(const char* name = nullptr);
    ~lz4_stream() override;
    lz4_stream(const lz4_stream&) = delete;
    lz4_stream& operator=(const lz4_stream&) = delete;

    bool begin_compression(v_allocator* allocator) override;
    bool compress(void* destination, uint64_t capacity, uint64_t* written, const void* source, uint64_t source_size,
                  uint64_t* consumed) override;
    void end_compression() override;
    bool begin_decompression() override { return true; }
    int32_t decompress(void* destination, uint64_t capacity, uint64_t* written, const void* block, uint64_t block_size,
                       uint64_t* consumed) override;
    void end_decompression() override {}

private:
    uint64_t m_mark = 0;
    void* m_state = nullptr;
    v_allocator* m_allocator = nullptr;
};
